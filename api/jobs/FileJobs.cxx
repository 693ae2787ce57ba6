/*
 * Wraps the mesh file calls as jobs that report through a JobOutcome: a failed read or write fails
 * with "cannot read NAME" or "cannot write 'NAME'", and needFaces sends a file of points alone to
 * requireSurface. Writing warns about vertex arrays that the chosen format leaves out and refuses
 * an STL file without faces. infoJob combines the topology counts with a vtkSurface's property
 * report, and convertJob chains readSurfaceJob and writeSurfaceJob, taking the outcome of the
 * write.
 */
#include "FileJobs.h"

#include "JobServices.h"
#include "MeshFiles.h"
#include "MeshFormats.h"
#include "SurfaceFiles.h"

#include <vtkCellArray.h>
#include <vtkPointData.h>

#include <sstream>

namespace lorandix
{
vtkSmartPointer<vtkPolyData> activeFaces(vtkPolyData* polyData)
{
  vtkSurface* surface = vtkSurface::SafeDownCast(polyData);
  // Poly-data that is not a vtkSurface is returned as the same object, not copied.
  if (!surface)
  {
    return polyData;
  }
  vtkNew<vtkCellArray> faces;
  for (vtkIdType f = 0; f < surface->GetNumberOfCells(); ++f)
  {
    // Inactive faces are skipped; the points are still all kept, so the vertex indices in the new
    // faces stay valid.
    if (surface->IsFaceActive(f))
    {
      vtkIdType n;
      vtkIdType* vertices;
      surface->GetFaceVertices(f, n, vertices);
      faces->InsertNextCell(n, vertices);
    }
  }
  auto active = vtkSmartPointer<vtkPolyData>::New();
  // The new poly-data gets the surface's points and the active faces only; no point data such as
  // normals or colours is set on it.
  active->SetPoints(surface->GetPoints());
  active->SetPolys(faces);
  return active;
}

SurfaceResult readSurfaceJob(const ReadSettings& settings)
{
  SurfaceResult result;
  const JobErrors errors;
  auto surface = vtkSmartPointer<vtkSurface>::New();
  if (!readSurfaceFile(settings.fileName, surface))
  {
    errors.Fail(result, "cannot read " + settings.fileName);
    return result;
  }
  // Without needFaces a surface is kept even with no faces; with it, a surface without faces
  // leaves `surface` null and the refusal in the result.
  if (!settings.needFaces || requireSurface(result, settings.fileName, surface->GetNumberOfCells()))
  {
    result.surface = surface;
  }
  return result;
}

MeshResult readMeshJob(const ReadSettings& settings)
{
  MeshResult result;
  const JobErrors errors;
  if (!readPolyDataFile(settings.fileName, result.mesh))
  {
    errors.Fail(result, "cannot read " + settings.fileName);
    // A failed read leaves no partial poly-data in the result.
    result.mesh = nullptr;
  }
  else if (settings.needFaces)
  {
    // Unlike readSurfaceJob, the mesh is kept in the result even when requireSurface refuses it.
    requireSurface(result, settings.fileName, result.mesh->GetNumberOfCells());
  }
  return result;
}

RecordResult readRecordJob(const ReadSettings& settings)
{
  RecordResult result;
  const JobErrors errors;
  if (!readMeshFile(settings.fileName, result.record))
  {
    errors.Fail(result, "cannot read " + settings.fileName);
  }
  else if (settings.needFaces)
  {
    requireSurface(result, settings.fileName, static_cast<long long>(result.record.faces.size()));
  }
  return result;
}

namespace
{
// The surface itself when it is one, otherwise a surface built on it.
vtkSmartPointer<vtkSurface> asSurface(vtkPolyData* polyData)
{
  // SafeDownCast gives null for poly-data of another class, which is then built into a new
  // vtkSurface.
  vtkSmartPointer<vtkSurface> surface = vtkSurface::SafeDownCast(polyData);
  if (!surface)
  {
    surface = vtkSmartPointer<vtkSurface>::New();
    surface->CreateFromPolyData(polyData);
  }
  return surface;
}
}

namespace
{
// The colours of the points: their scalars when these are bytes of red,
// green, blue (and alpha).
bool isColourArray(vtkPointData* pointData, vtkAbstractArray* array)
{
  // Only the point scalars count as colours, and only as unsigned bytes with three or four
  // components.
  return array == pointData->GetScalars() && array->GetDataType() == VTK_UNSIGNED_CHAR &&
    (array->GetNumberOfComponents() == 3 || array->GetNumberOfComponents() == 4);
}

// The names of the vertex arrays, normals aside, that the file's format has
// no place for ("'RGB', 'side'"); empty when it keeps them all.
std::string arraysLeftOut(vtkPolyData* surface, const MeshFormatRow* row)
{
  vtkPointData* pointData = surface->GetPointData();
  std::string names;
  // The loop does not run for a name of no known format (null row) or for a format that carries
  // values, so the result is empty then.
  for (int a = 0; row && !row->carriesValues && a < pointData->GetNumberOfArrays(); ++a)
  {
    vtkAbstractArray* array = pointData->GetAbstractArray(a);
    const bool kept = row->carriesColours && isColourArray(pointData, array);
    // Normals and arrays without a name are never listed.
    if (!kept && array != pointData->GetNormals() && array->GetName())
    {
      names += (names.empty() ? "'" : ", '") + std::string(array->GetName()) + "'";
    }
  }
  return names;
}
}

JobOutcome writeSurfaceJob(vtkPolyData* surface, const WriteSettings& settings)
{
  JobOutcome outcome;
  const MeshFormatRow* row = meshFormatRowOfName(settings.fileName);
  const std::string leftOut = arraysLeftOut(surface, row);
  if (!leftOut.empty())
  {
    // The row is not null here, since only a listing loop that ran can make leftOut non-empty.
    outcome.warnings.push_back(settings.fileName +
      (row->carriesColours ? " keeps no vertex values besides colours: "
                           : " keeps no vertex colours or values: ") +
      leftOut + " left out (.ply, .vtp and .vtk files keep them)");
  }
  // An STL file holds nothing but triangles: points alone would give an empty file.
  if (hasExtension(settings.fileName, ".stl") &&
    !requireSurface(outcome, settings.surfaceName, surface->GetNumberOfCells()))
  {
    // The warning added above stays in the outcome with the refusal.
    return outcome;
  }
  const JobErrors errors;
  if (!writeSurfaceFile(settings.fileName, asSurface(surface)))
  {
    errors.Fail(outcome, "cannot write '" + settings.fileName + "'");
  }
  return outcome;
}

JobOutcome checkSurfaceOutput(const std::string& fileName)
{
  JobOutcome outcome;
  if (!isWritableMeshName(fileName))
  {
    outcome.refuse("cannot write " + fileName + ": use " + writableFilesInWords());
    return outcome;
  }
  // Both refusals come before any work is done, so a bad output name costs nothing.
  const std::string problem = OutputFile::WhyNotWritable(fileName);
  if (!problem.empty())
  {
    outcome.refuse("cannot write " + fileName + ": " + problem);
  }
  return outcome;
}

JobOutcome writeRecordJob(const Tessarq& record, const WriteSettings& settings)
{
  JobOutcome outcome;
  const JobErrors errors;
  if (!writeMeshFile(settings.fileName, record))
  {
    errors.Fail(outcome, "cannot write '" + settings.fileName + "'");
  }
  return outcome;
}

InfoResult infoJob(vtkPolyData* surface)
{
  InfoResult result;
  // Only the MeshTopology part of the result is assigned; its outcome part stays as constructed.
  static_cast<MeshTopology&>(result) = describeTopology(surface);
  // The report is measured on a new vtkSurface built from the input.
  vtkSmartPointer<vtkSurface> measured = vtkSmartPointer<vtkSurface>::New();
  measured->CreateFromPolyData(surface);
  result.properties = measured->ComputeMeshProperties();
  std::stringstream report;
  measured->GetMeshProperties(report);
  result.report = report.str();
  return result;
}

std::string infoReport(const std::string& fileName, const InfoResult& info)
{
  std::ostringstream report;
  report << fileName << "\n"
         << "  vertices:             " << info.vertices << "\n"
         << "  faces:                " << info.faces << "\n"
         << "  edges:                " << info.edges << "\n"
         << "  non-manifold edges:   " << info.nonManifoldEdges << "\n"
         << "  components:           " << info.components << "\n"
         << "  boundary loops:       " << info.boundaryLoops << "\n"
         << "  Euler characteristic: " << info.euler << "\n"
         << "  closed:               " << (info.closed ? "yes" : "no") << "\n"
         << info.report;
  return report.str();
}

ConvertResult convertJob(const ConvertSettings& settings)
{
  ConvertResult result;
  // needFaces is false, so a file of points alone is converted too, unless the output is an STL
  // file, which writeSurfaceJob refuses.
  SurfaceResult read = readSurfaceJob({ settings.in, false });
  if (!read.ok())
  {
    static_cast<JobOutcome&>(result) = read;
    return result;
  }
  // The counts and the surface are set before writing, so they are there even when the write
  // fails.
  result.vertices = read.surface->GetNumberOfPoints();
  result.faces = read.surface->GetNumberOfCells();
  result.surface = read.surface;
  // The input's name is the surfaceName, so a refusal names the file that was read.
  static_cast<JobOutcome&>(result) = writeSurfaceJob(read.surface, { settings.out, settings.in });
  return result;
}
}
