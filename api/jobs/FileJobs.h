#ifndef LORANDIX_FILEJOBS_H
#define LORANDIX_FILEJOBS_H

// Jobs on mesh files: reading a surface or a mesh record, writing, the
// report of a surface's counts and figures, and conversion between formats.

#include "JobRecord.h"
#include "SurfaceTopology.h"
#include "Tessarq.h"
#include "vtkSurface.h"

#include <vtkSmartPointer.h>

#include <cstddef>
#include <string>

namespace lorandix
{
/** A file to read. */
struct ReadSettings
{
  std::string fileName;
  /** Refuse a file of points alone, for a job that needs a surface. */
  bool needFaces = false;
};

/** A job's result that is a surface. */
struct SurfaceResult : JobOutcome
{
  vtkSmartPointer<vtkSurface> surface;
};

/**
 * The faces the poly-data holds now: a vtkSurface keeps deleted faces in
 * place, marked inactive, and they are left out; other poly-data is given
 * as it is.
 */
LORANDIX_EXPORT vtkSmartPointer<vtkPolyData> activeFaces(vtkPolyData* polyData);

/** Reads a surface: polygons triangulated, point normals kept; a file of points gives no faces. */
LORANDIX_EXPORT SurfaceResult readSurfaceJob(const ReadSettings& settings);

/** Poly-data of the file as it holds it: its own vertices and faces, also where they are not manifold. */
struct MeshResult : JobOutcome
{
  vtkSmartPointer<vtkPolyData> mesh;
};

/** Reads the file's points, triangles and point normals as they are. */
LORANDIX_EXPORT MeshResult readMeshJob(const ReadSettings& settings);

/** A mesh record read with the file's own vertex numbering. */
struct RecordResult : JobOutcome
{
  Tessarq record;
};

/** Reads a mesh record: vertices in file order, triangles, the file's vertex normals. */
LORANDIX_EXPORT RecordResult readRecordJob(const ReadSettings& settings);

/** A file to write. */
struct WriteSettings
{
  /** Its extension chooses the format: .vtk .vtp .ply .stl .obj .off .iv .smf. */
  std::string fileName;
  /** What the surface is called in messages. */
  std::string surfaceName = "the surface";
};

/**
 * Writes the surface by the extension of the name. A surface without faces
 * is refused for an STL file, which holds nothing but triangles. A warning
 * names the vertex arrays (colours, values, labels) a format without a place
 * for them leaves out.
 */
LORANDIX_EXPORT JobOutcome writeSurfaceJob(vtkPolyData* surface, const WriteSettings& settings);

/**
 * Refuses a surface file name that cannot be written, before the work for
 * it is done: an extension of no written format, or what
 * OutputFile::WhyNotWritable finds ("cannot write NAME: no such folder").
 */
LORANDIX_EXPORT JobOutcome checkSurfaceOutput(const std::string& fileName);

/** Writes a mesh record by the extension (binary STL and PLY, text OBJ and OFF, ...). */
LORANDIX_EXPORT JobOutcome writeRecordJob(const Tessarq& record, const WriteSettings& settings);

/**
 * Element counts and shape of a surface (counted on the faces as they are:
 * every point, separate fans kept at one vertex), and its property report.
 */
struct InfoResult : JobOutcome, MeshTopology
{
  /** The figures of the surface's property report (valences, angles, quality). */
  vtkSurface::MeshProperties properties;
  /** The property report as text. */
  std::string report;
};

/** Counts the surface's elements and measures its property report. */
LORANDIX_EXPORT InfoResult infoJob(vtkPolyData* surface);

/** The report of the file's counts, closedness and properties, headed by its name. */
LORANDIX_EXPORT std::string infoReport(const std::string& fileName, const InfoResult& info);

/** What a conversion did. */
struct ConvertResult : JobOutcome
{
  vtkIdType vertices = 0;
  vtkIdType faces = 0;
  /** The surface as read and written. */
  vtkSmartPointer<vtkSurface> surface;
};

/** A conversion from one file to another, the formats chosen by the extensions. */
struct ConvertSettings
{
  std::string in;
  std::string out;
};

/** Reads `in` and writes it to `out`. */
LORANDIX_EXPORT ConvertResult convertJob(const ConvertSettings& settings);
}

#endif
