#ifndef LORANDIX_H
#define LORANDIX_H

/**
 * Lorandix: surface-mesh processing for hosts that work on 3-D scans and
 * medical images. This header declares the functions that do whole jobs on a
 * surface given as a plain record (Tessarq) or as toolkit poly-data.
 *
 * Every function builds its objects afresh, keeps no state between calls and
 * hands results back only through its reference parameters. Output records
 * are overwritten entirely; output smart pointers receive new poly-data.
 *
 * Every function returns true when it did its job and false when it could
 * not: bad input (indices out of range, unconnected picks, unreadable files,
 * empty surfaces), or memory that ran out anywhere in the job. Nothing it
 * meets ends the process or throws into the host. A false result comes with
 * one error message, and the outputs are then left empty or equal to the
 * input, as each function states (after a failed allocation they hold no
 * result to use). Messages go through the sink of LorandixMessages.h, which
 * a host may replace; by default errors go to standard error.
 */

#include "LorandixMessages.h"
#include "Tessarq.h"
#include "lorandix_export.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

/**
 * Cuts a surface along a closed curve through the picked vertices.
 *
 * Consecutive picks are joined by shortest edge paths, the last back to the
 * first; the curve is oriented counter-clockwise seen from +Y and the region
 * on its left is cut out. The new border is smoothed identically in both
 * pieces. `enclosed` receives the cut-out piece, `rest` the largest component
 * of what remains.
 *
 * Picks outside the mesh, fewer than two distinct picks or consecutive picks
 * that the mesh does not connect leave `enclosed` empty and `rest` equal to
 * the input, with a message on standard error.
 */
LORANDIX_EXPORT bool extractMesh(Tessarq& record, std::vector<int> picked,
  Tessarq& enclosed, Tessarq& rest);

/**
 * Same cut as extractMesh on toolkit poly-data, with the pieces in the
 * opposite order: `rest` first, then `enclosed`. No component filtering.
 */
LORANDIX_EXPORT bool extractEyeandFace(vtkSmartPointer<vtkPolyData>& input,
  std::vector<int> picked, vtkSmartPointer<vtkPolyData>& rest,
  vtkSmartPointer<vtkPolyData>& enclosed);

/**
 * Deletes the listed vertices with their faces and returns the largest
 * remaining component. Indices outside the mesh are ignored; an index given
 * twice is deleted once.
 */
LORANDIX_EXPORT bool deleteVertex(Tessarq& record, std::vector<int> indices,
  Tessarq& result);

/**
 * Cross-section area of an airway surface (a tube along z, read from a mesh
 * file) at height `height` above its lowest vertex: the band of faces whose
 * centroids lie within 0.25 of that height is split into edge-connected
 * pieces, the first border of each is smoothed and its area projected onto
 * the xy plane; the areas are summed into `area`. The smoothed outline points
 * are appended to `outline.points` (its normals and faces are not touched).
 * An unreadable file or one without vertices gives "read error" (or a message
 * of its own) on standard error, area 0 and no points.
 */
LORANDIX_EXPORT bool computeAWROIArea(char* fileName, float height, float& area,
  Tessarq& outline);

/**
 * Profile of an airway surface read from a mesh file: the surface is cut into
 * `slices` equal slices between its lowest and highest vertex and the section
 * area at the middle of each is measured as computeAWROIArea does. Every vertex
 * gets the area of the last slice using it and its height inside that slice
 * (a fraction of the slice thickness in [0, 1]); both arrays are resized to
 * the vertex count, keeping entries the caller had. `largest` and `smallest`
 * receive the extreme slice areas, `volume` the enclosed volume (each opening of
 * an open surface closed by a fan from its centroid, so the volume does not
 * depend on where the surface lies) and `surface`
 * the surface with vertex normals. Bad input (unreadable file, no vertices,
 * fewer than 1 slice) gives a message, empty arrays and record, and zeros.
 */
LORANDIX_EXPORT bool getAirwayInfo(char* fileName, int slices, std::vector<float>& perVertexArea,
  std::vector<float>& perVertexHeight, float& largest, float& smallest, float& volume,
  Tessarq& surface);

/**
 * The profile of getAirwayInfo with every slice measured exactly: the area of
 * the section of the surface by the plane at the slice's middle height (all
 * the closed loops it cuts, holes taken away), so that it does not depend on
 * the size of the triangles. Same outputs and failures as getAirwayInfo.
 */
LORANDIX_EXPORT bool getAirwayPlaneInfo(char* fileName, int slices,
  std::vector<float>& perVertexArea, std::vector<float>& perVertexHeight, float& largest,
  float& smallest, float& volume, Tessarq& surface);

/**
 * Reconstructs a clean, closed, evenly sampled surface from a triangle
 * surface read from an STL file: the input is remeshed to 100000 evenly
 * spread vertices, faces around non-manifold edges are removed, point
 * normals computed, a watertight surface built by Poisson reconstruction
 * (depth 8), reduced to its largest component and rid of its shortest edges
 * by decimation: edges up to 0.8 (in the input's units) when the input's
 * bounding-box diagonal is 100 or more, up to 0.008 x the diagonal for
 * smaller inputs (the length used is printed). `record` receives the input as
 * read (with normals when the file has them), `output` the result. An
 * unreadable or empty file gives a message, an empty record and empty
 * poly-data. One reconstruction runs at a time in a process.
 */
LORANDIX_EXPORT bool meshRecon(char* fileName, Tessarq& record,
  vtkSmartPointer<vtkPolyData>& output);

/** The same reconstruction from poly-data, which is left unchanged. */
LORANDIX_EXPORT bool meshRecon(vtkSmartPointer<vtkPolyData>& input, Tessarq& record,
  vtkSmartPointer<vtkPolyData>& output);

/** The same reconstruction from poly-data, without the record. */
LORANDIX_EXPORT bool meshRecon(vtkSmartPointer<vtkPolyData>& input,
  vtkSmartPointer<vtkPolyData>& output);

/** The same reconstruction from an STL file to a binary STL file. */
LORANDIX_EXPORT bool meshRecon(char* inputFileName, char* outputFileName);

/** What a caller may choose of a reconstruction. */
struct ReconstructionSettings
{
  /**
   * The final decimation collapses edges up to this length, in the input's
   * units; 0 or less chooses it from the input's size as described above.
   */
  float minimumEdgeLength = 0;
};

/** The reconstruction from poly-data with the caller's settings. */
LORANDIX_EXPORT bool meshRecon(vtkSmartPointer<vtkPolyData>& input,
  vtkSmartPointer<vtkPolyData>& output, const ReconstructionSettings& settings);

/** The reconstruction from an STL file to a binary STL file with the caller's settings. */
LORANDIX_EXPORT bool meshRecon(char* inputFileName, char* outputFileName,
  const ReconstructionSettings& settings);

/**
 * The reconstruction of meshRecon on an STL file, writing its stages to the
 * current directory: "polyData_r.stl" (the input as read), "recon.stl" (the
 * Poisson reconstruction) and "decimate_final.stl" (the result). `record`
 * receives the input.
 */
LORANDIX_EXPORT bool testSTL(char* fileName, Tessarq& record);

/** What a caller may choose of an airway-tree measure. */
struct AirwayTreeSettings
{
  /**
   * Where the air enters: with `inletGiven` false the largest opening; with it
   * true the opening whose centroid lies nearest `inlet` or, on a closed
   * surface (which needs it), the vertex nearest `inlet`.
   */
  bool inletGiven = false;
  std::array<double, 3> inlet = { 0.0, 0.0, 0.0 };
  /**
   * Distance between sections along each branch's centre line, in the
   * surface's units; 0 or less (the default) takes a tenth of each branch's
   * mean diameter.
   */
  double step = 0.0;
};

/** One section across a branch, by the plane across its centre line. */
struct AirwayTreeSection
{
  int branch = 0;
  /** Distance along the branch's centre line from its start. */
  double arcLength = 0.0;
  /** Distance along the centre lines from the inlet. */
  double distanceFromInlet = 0.0;
  double area = 0.0;
  double perimeter = 0.0;
  /** 4 area / perimeter. */
  double hydraulicDiameter = 0.0;
  /** Area centroid of the section. */
  std::array<double, 3> centroid = { 0.0, 0.0, 0.0 };
  /** The centre-line point the plane passes through, and the plane's normal. */
  std::array<double, 3> centre = { 0.0, 0.0, 0.0 };
  std::array<double, 3> direction = { 0.0, 0.0, 1.0 };
  /** False when the plane's loop around the centre ran into an opening. */
  bool closed = true;
};

/** One branch of an airway tree: the inlet branch has generation 0 and parent -1. */
struct AirwayTreeBranch
{
  int id = 0;
  int parent = -1;
  int generation = 0;
  /** Length of the centre line between its two junction points (or inlet, outlet). */
  double length = 0.0;
  /** Distance along the centre lines from the inlet to the branch's start. */
  double startDistance = 0.0;
  double meanArea = 0.0;
  double smallestArea = 0.0;
  double largestArea = 0.0;
  /** Where the smallest section lies: arc length along the branch, and its centre. */
  double smallestAt = 0.0;
  std::array<double, 3> smallestCentre = { 0.0, 0.0, 0.0 };
  double meanHydraulicDiameter = 0.0;
  /** Angle in degrees between the parent's direction at its end and this branch's at its start. */
  double angleToParent = 0.0;
  /** The index of the outlet the branch ends in, -1 when it ends closed or in a junction. */
  int outlet = -1;
  /** The smoothed centre line from the start junction to the end. */
  std::vector<std::array<double, 3>> centreLine;
};

/** An opening of the surface: where air enters (the inlet) or leaves. */
struct AirwayTreeOpening
{
  std::array<double, 3> centroid = { 0.0, 0.0, 0.0 };
  /** Area the opening's border encloses. */
  double area = 0.0;
};

/** What an airway-tree measure found. */
struct AirwayTreeResult
{
  /** False when no tree was measured; `message` says why. */
  bool measured = false;
  std::string message;
  /** Approximations taken and things to know about the result, one sentence each. */
  std::vector<std::string> notes;
  /** The inlet opening (its centroid is the given point's nearest vertex on a closed surface). */
  AirwayTreeOpening inlet;
  std::vector<AirwayTreeOpening> outlets;
  /** Branches in order of generation; a parent comes before its children. */
  std::vector<AirwayTreeBranch> branches;
  /** Sections branch by branch, in order along each branch. */
  std::vector<AirwayTreeSection> sections;
  /** Per vertex: its branch (-1 for vertices the inlet does not reach) ... */
  std::vector<int> perVertexBranch;
  /** ... and the area of the section of its branch nearest to it (0 for none). */
  std::vector<float> perVertexArea;
};

/**
 * Measures an airway tree: finds the inlet and the outlets, splits the surface
 * into branches along the level sets of the distance over the surface from
 * the inlet, draws each branch's centre line through the centroids of its
 * level loops, and cuts sections across the centre lines. A surface that is
 * not a tree (a loop of branches that join again), a closed surface without a
 * given inlet or an empty one gives `measured` false and a message.
 */
LORANDIX_EXPORT bool airwayTree(const Tessarq& surface, const AirwayTreeSettings& settings,
  AirwayTreeResult& result);

#endif
