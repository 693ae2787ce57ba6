// The compiled part of the Python package `lorandix`: each function checks
// and copies its arrays while holding the interpreter lock, runs the
// library's job without it, and hands back new arrays, a warning to the
// logger "lorandix", or the job's error as an exception. The package's
// __init__.py adds the vtkPolyData and meshio forms and the documentation.

#include "AirwayJobs.h"
#include "ArrayMesh.h"
#include "BatchFunctions.h"
#include "EditJobs.h"
#include "FileJobs.h"
#include "JobMemory.h"
#include "JobSupport.h"
#include "MeshConversions.h"
#include "MessageSink.h"
#include "OpenMeshMessages.h"
#include "PointAttributes.h"
#include "PictureJobs.h"
#include "RebuildJobs.h"
#include "ReconstructionJobs.h"

#include <OpenMesh/Core/System/omstream.hh>
#include <pybind11/stl.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace py = pybind11;
using namespace lorandix;
using namespace lorandix::python;

namespace
{
// A surface over the poly-data, for the jobs of the surface classes.
vtkSmartPointer<vtkSurface> surfaceOf(vtkPolyData* polyData)
{
  // CreateFromPolyData builds the vtkSurface from the poly-data's points and cells.
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(polyData);
  return surface;
}

// A setting Python gives as any integer, narrowed to the job's int only when
// it fits; one that does not is handed on as the nearest end, which the job's
// range then refuses with the value the caller gave.
int narrowed(long long value)
{
  // For example, with a 32-bit int, 3000000000 becomes 2147483647 and -5 stays -5.
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
    std::numeric_limits<int>::max()));
}

// Runs a job without the interpreter lock.
template <class Job>
auto unlocked(Job job)
{
  // The lock is retaken when released goes out of scope, so the job must not touch Python objects;
  // each caller converts everything it needs before this point.
  py::gil_scoped_release released;
  return job();
}

py::tuple readMesh(const std::string& path)
{
  // The file is read without the lock; arraysFromPolyData then splits any larger polygons into
  // triangles.
  const SurfaceResult read = unlocked([&] { return readSurfaceJob({ path, false }); });
  raiseIfFailed(read);
  return arraysFromPolyData(read.surface);
}

void writeMesh(const py::object& points, const py::object& faces, const std::string& path)
{
  // The arrays are checked before the lock is released, so a bad shape raises ValueError without
  // running the job.
  vtkSmartPointer<vtkPolyData> surface = polyDataFromArrays(points, faces);
  raiseIfFailed(unlocked([&] { return writeSurfaceJob(surface, { path }); }));
}

// Merges the job's counts and the surface's property report into one dict. The triangle statistics
// keys appear only when the report has them, so callers cannot rely on those keys being present.
py::dict meshInfo(const py::object& points, const py::object& faces)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  const InfoResult result = unlocked([&] { return infoJob(input); });
  raiseIfFailed(result);
  const vtkSurface::MeshProperties& report = result.properties;
  py::dict info;
  info["vertices"] = result.vertices;
  info["faces"] = result.faces;
  info["edges"] = result.edges;
  info["components"] = result.components;
  info["boundary_loops"] = result.boundaryLoops;
  info["euler"] = result.euler;
  info["closed"] = result.closed;
  const double* b = report.Bounds;
  info["bounds"] = py::make_tuple(b[0], b[1], b[2], b[3], b[4], b[5]);
  info["non_manifold_edges"] = report.NonManifoldEdges;
  info["boundary_edges"] = report.BoundaryEdges;
  info["connected_components"] = report.ConnectedComponents;
  info["valence_entropy"] = report.ValenceEntropy;
  info["disconnected_vertices"] = report.DisconnectedVertices;
  info["irregular_vertex_percentage"] = report.IrregularVertexPercentage;
  if (report.HasTriangleStatistics)
  {
    info["angle_min"] = report.AngleMin;
    info["average_min_angle"] = report.AverageMinAngle;
    info["quality_min"] = report.QualityMin;
    info["quality_average"] = report.QualityAverage;
    info["percentage_below_30_degrees"] = report.PercentageBelow30Degrees;
  }
  return info;
}

// Forwards the reconstruction's stage reports to the progress callable.
class ReconstructionProgress : public ReconstructionObserver
{
public:
  explicit ReconstructionProgress(ProgressReport& report)
    : Report(report)
  {
  }

  // Only stage ends are forwarded, by name; the fraction passed in is ignored in favour of the
  // stage's place in ProgressReport's list. Text messages are dropped.
  void StageDone(const std::string& stage, double) override { this->Report.StageDone(stage); }
  void Progress(const std::string&, const std::string&) override {}

private:
  ProgressReport& Report;
};

// The stage names must match the ones the reconstruction reports for StageDone to move the
// fraction on; a name not in the list leaves it where it was.
py::tuple reconstruct(const py::object& points, const py::object& faces,
  std::optional<double> minEdge, const py::object& progress, const py::object& attributes)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  setPointAttributes(input, attributes);
  ProgressReport report(progress,
    { "subdivision", "clustering", "triangulation", "non-manifold clean-up", "normals", "Poisson",
      "component filter", "decimation" });
  ReconstructionProgress observer(report);
  ReconJobSettings settings;
  // A missing min_edge is passed on as 0.
  settings.minimumEdgeLength = static_cast<float>(minEdge.value_or(0.0));
  settings.observer = &observer;
  const ClosedSurfaceResult result = unlocked([&] { return reconJob(input, settings); });
  // An exception of the progress callable is raised before the job's own outcome is looked at.
  report.RaisePending();
  raiseIfFailed(result);
  return withAttributes(arraysFromPolyData(result.surface), result.surface, attributes);
}

// Turns the remesher's stage events into progress reports.
void onRemeshEvent(vtkObject*, unsigned long event, void* report, void* stage)
{
  // Runs on the remesher's side without the interpreter lock. The client data is the
  // ProgressReport set on the command and the call data is the stage name as a C string; other
  // events are ignored.
  if (event == remeshStageDoneEvent())
  {
    static_cast<ProgressReport*>(report)->StageDone(static_cast<const char*>(stage));
  }
}

// Integers are narrowed so that out-of-range values reach the job's own range checks rather than
// wrapping.
py::tuple remesh(const py::object& points, const py::object& faces, long long vertices,
  bool quadric, double gradation, long long subsampling, bool forceManifold, bool boundaryFixing,
  long long relax, double maxMemory, const py::object& progress, const py::object& attributes)
{
  vtkSmartPointer<vtkSurface> input = surfaceOf(polyDataFromArrays(points, faces));
  setPointAttributes(input, attributes);
  RemeshJobSettings settings;
  settings.maxMemory = maxMemory;
  settings.remeshing.vertices = narrowed(vertices);
  settings.remeshing.quadric = quadric;
  settings.remeshing.gradation = gradation;
  settings.remeshing.subsampling = narrowed(subsampling);
  settings.remeshing.forceManifold = forceManifold;
  settings.remeshing.boundaryFixing = boundaryFixing;
  settings.remeshing.relax = narrowed(relax);
  // The list mirrors the stages the remesher runs: manifold repair only with force_manifold,
  // relaxation only for relax > 0. With both, there are six stages, and finishing "density"
  // reports 2/6.
  std::vector<std::string> stages{ "subdivision", "density", "clustering", "triangulation" };
  if (forceManifold)
  {
    stages.push_back("manifold repair");
  }
  if (relax > 0)
  {
    stages.push_back("relaxation");
  }
  ProgressReport report(progress, stages);
  // events and report are locals that outlive remeshJob, the only user of the pointer stored as
  // client data.
  vtkNew<vtkCallbackCommand> events;
  events->SetClientData(&report);
  events->SetCallback(onRemeshEvent);
  const RebuildResult result = unlocked([&] { return remeshJob(input, settings, events); });
  report.RaisePending();
  raiseIfFailed(result);
  return withAttributes(arraysFromPolyData(result.surface), result.surface, attributes);
}

py::tuple simplify(const py::object& points, const py::object& faces, long long vertices,
  const py::object& progress, const py::object& attributes)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  setPointAttributes(surface, attributes);
  ProgressReport report(progress, { "simplification" });
  const RebuildResult result = unlocked([&] {
    // StageDone runs inside the lambda without the lock, and Report takes the lock itself. The
    // stage is reported done whatever the job's status.
    RebuildResult simplified = simplifyJob(surface, { "the surface", narrowed(vertices) });
    report.StageDone("simplification");
    return simplified;
  });
  report.RaisePending();
  raiseIfFailed(result);
  return withAttributes(arraysFromPolyData(result.surface), result.surface, attributes);
}

py::tuple delaunay(const py::object& points, const py::object& faces, const py::object& progress,
  const py::object& attributes)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  setPointAttributes(surface, attributes);
  ProgressReport report(progress, { "edge flips" });
  const DelaunayResult result = unlocked([&] {
    // As in simplify, the single stage is reported done after the job returns, whether or not it
    // succeeded.
    DelaunayResult flipped = delaunayJob(surface);
    report.StageDone("edge flips");
    return flipped;
  });
  report.RaisePending();
  raiseIfFailed(result);
  return withAttributes(arraysFromPolyData(result.surface), result.surface, attributes);
}

// Normals given by the caller, one finite triple per point.
void setNormals(vtkPolyData* surface, const py::object& normals)
{
  // Normals get the same checks as points (N x 3, finite values) and must also number one per
  // point: 10 normals for 12 points raises ValueError.
  const py::array_t<double> given = checkedPoints(normals, "normals");
  if (given.shape(0) != surface->GetNumberOfPoints())
  {
    throw py::value_error("normals: " + std::to_string(given.shape(0)) + " normals for " +
      std::to_string(surface->GetNumberOfPoints()) + " points");
  }
  vtkNew<vtkFloatArray> array;
  array->SetName("Normals");
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(given.shape(0));
  for (py::ssize_t i = 0; i < given.shape(0); ++i)
  {
    // data(i, 0) is the address of row i's first value; SetTuple reads three values from there and
    // stores them as floats.
    array->SetTuple(i, given.data(i, 0));
  }
  // The float array set here replaces any normals the point data already had.
  surface->GetPointData()->SetNormals(array);
}

void onPoissonProgress(vtkObject*, unsigned long, void* report, void* fraction)
{
  // The call data points to the engine's fraction; every report goes under the stage name
  // "Poisson".
  static_cast<ProgressReport*>(report)->Report("Poisson", *static_cast<double*>(fraction));
}

py::tuple poisson(const py::object& points, const py::object& faces, const py::object& normals,
  long long depth, double maxMemory, const py::object& progress, const py::object& attributes)
{
  // With faces=None the input is a point cloud; otherwise the faces are checked against the points
  // as for the other jobs.
  vtkSmartPointer<vtkPolyData> input =
    faces.is_none() ? polyDataFromPoints(points) : polyDataFromArrays(points, faces);
  setPointAttributes(input, attributes);
  if (!normals.is_none())
  {
    setNormals(input, normals);
  }
  // No stage list here, since this job's progress arrives as fractions through onPoissonProgress
  // rather than as stage ends.
  ProgressReport report(progress);
  vtkNew<vtkCallbackCommand> events;
  events->SetClientData(&report);
  events->SetCallback(onPoissonProgress);
  PoissonJobSettings settings;
  settings.depth = narrowed(depth);
  settings.maxMemory = maxMemory;
  settings.progress = events;
  const PoissonResult result = unlocked([&] { return poissonJob(input, settings); });
  report.RaisePending();
  raiseIfFailed(result);
  return withAttributes(arraysFromPolyData(result.surface), result.surface, attributes);
}

py::tuple cut(const py::object& points, const py::object& faces, const py::object& picks,
  const std::string& facing)
{
  // The arrays become a Tessarq record; picks only have to be whole numbers, and what they index
  // is left to cutJob to check.
  const Tessarq surface = tessarqFromPolyData(polyDataFromArrays(points, faces));
  CutJobSettings settings;
  settings.picks = checkedIndices(picks, "picks");
  settings.facing = facing;
  const CutResult result = unlocked([&] { return cutJob(surface, settings); });
  raiseIfFailed(result);
  // Two (points, faces) pairs: the piece first, then the rest.
  return py::make_tuple(arraysFromTessarq(result.piece), arraysFromTessarq(result.rest));
}

py::tuple deleteVertices(const py::object& points, const py::object& faces, const py::object& indices)
{
  const Tessarq surface = tessarqFromPolyData(polyDataFromArrays(points, faces));
  DeleteJobSettings settings;
  // As in cut, the indices are checked only for being whole numbers; deleteJob decides whether
  // they name vertices.
  settings.vertices = checkedIndices(indices, "indices");
  const DeleteResult result = unlocked([&] { return deleteJob(surface, settings); });
  raiseIfFailed(result);
  return arraysFromTessarq(result.result);
}

AirwayMesh airwayOf(const py::object& points, const py::object& faces)
{
  return AirwayMesh(polyDataFromArrays(points, faces));
}

py::tuple airwaySection(
  const py::object& points, const py::object& faces, double height, double scale)
{
  const AirwayMesh mesh = airwayOf(points, faces);
  // height is passed to the job as a float; the result is the section's area and its outline as an
  // N x 3 array.
  const SectionResult result = unlocked(
    [&] { return sectionJob(mesh, { "the surface", static_cast<float>(height), scale }); });
  raiseIfFailed(result);
  return py::make_tuple(result.area, pointArray(result.outline));
}

// A one-dimensional float64 copy of the values; an empty vector gives an array of length 0.
py::array_t<double> doubleArray(const std::vector<double>& values)
{
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

py::dict airwayProfile(const py::object& points, const py::object& faces, long long slices,
  const std::string& method, double scale, const py::object& progress)
{
  ProfileJobSettings settings;
  // The method is checked before any array is converted, so a bad name raises without touching the
  // points.
  if (!profileMethodNamed(method, settings.method))
  {
    throw py::value_error(
      "unknown method '" + method + "': use \"band\", \"plane\" or \"perpendicular\"");
  }
  settings.slices = narrowed(slices);
  settings.scale = scale;
  const AirwayMesh mesh = airwayOf(points, faces);
  ProgressReport report(progress, { "profile" });
  const ProfileResult profile = unlocked([&] {
    ProfileResult measured = profileJob(mesh, settings);
    report.StageDone("profile");
    return measured;
  });
  report.RaisePending();
  raiseIfFailed(profile);
  py::dict result;
  // Positions are keyed arc_lengths for perpendicular slices and heights otherwise. Only
  // perpendicular slices add centroids, which are narrowed to float and then widened again by
  // pointArray.
  const bool across = settings.method == ProfileMethod::Perpendicular;
  result[across ? "arc_lengths" : "heights"] = doubleArray(profile.positions);
  result["areas"] = doubleArray(profile.areas);
  if (across)
  {
    std::vector<std::array<float, 3>> centroids;
    for (const auto& c : profile.centroids)
    {
      centroids.push_back({ static_cast<float>(c[0]), static_cast<float>(c[1]),
        static_cast<float>(c[2]) });
    }
    result["centroids"] = pointArray(centroids);
  }
  result["per_vertex_area"] = floatArray(profile.perVertexArea);
  result["per_vertex_height"] = floatArray(profile.perVertexHeight);
  result["largest"] = profile.largest;
  result["smallest"] = profile.smallest;
  result["volume"] = profile.volume;
  return result;
}

// A column of the sections' values as a float64 array.
template <typename Value>
py::array_t<double> sectionColumn(const std::vector<AirwayTreeSection>& sections, Value value)
{
  // value maps one section to a number, which is stored as a double; the branch column goes
  // through it the same way as the areas.
  py::array_t<double> column(static_cast<py::ssize_t>(sections.size()));
  auto out = column.mutable_unchecked<1>();
  for (std::size_t k = 0; k < sections.size(); ++k)
  {
    out(static_cast<py::ssize_t>(k)) = value(sections[k]);
  }
  return column;
}

// N x 3 float64 array of the positions.
py::array_t<double> positionArray(const std::vector<std::array<double, 3>>& positions)
{
  // Each position becomes one row, so k positions give a k x 3 array, and an empty list gives 0 x
  // 3.
  py::array_t<double> array({ static_cast<py::ssize_t>(positions.size()), py::ssize_t(3) });
  auto out = array.mutable_unchecked<2>();
  for (std::size_t k = 0; k < positions.size(); ++k)
  {
    for (py::ssize_t a = 0; a < 3; ++a)
    {
      out(static_cast<py::ssize_t>(k), a) = positions[k][a];
    }
  }
  return array;
}

py::dict branchDict(const AirwayTreeBranch& branch)
{
  py::dict b;
  b["id"] = branch.id;
  b["parent"] = branch.parent;
  b["generation"] = branch.generation;
  b["length"] = branch.length;
  b["start_distance"] = branch.startDistance;
  b["mean_area"] = branch.meanArea;
  b["smallest_area"] = branch.smallestArea;
  b["largest_area"] = branch.largestArea;
  b["smallest_at"] = branch.smallestAt;
  b["smallest_centre"] = branch.smallestCentre;
  b["mean_hydraulic_diameter"] = branch.meanHydraulicDiameter;
  b["angle_to_parent"] = branch.angleToParent;
  b["outlet"] = branch.outlet;
  // The centre line becomes an N x 3 array; the other fields go through pybind11's default
  // conversions.
  b["centre_line"] = positionArray(branch.centreLine);
  return b;
}

py::dict airwayTreeOf(const py::object& points, const py::object& faces, const py::object& inlet,
  double step, double scale)
{
  TreeJobSettings settings;
  settings.scale = scale;
  settings.tree.step = step;
  if (!inlet.is_none())
  {
    // inlet must convert to three numbers; a failed cast raises before any work is done.
    settings.tree.inlet = inlet.cast<std::array<double, 3>>();
    settings.tree.inletGiven = true;
  }
  const AirwayMesh mesh = airwayOf(points, faces);
  const TreeResult measured = unlocked([&] { return airwayTreeJob(mesh, settings); });
  raiseIfFailed(measured);
  const AirwayTreeResult& tree = measured.tree;
  const std::vector<AirwayTreeSection>& s = tree.sections;
  py::dict sections;
  // Sections come back column-wise: each key holds one float64 array with an entry per section, so
  // entry k of every column describes the same section.
  sections["branch"] = sectionColumn(s, [](const AirwayTreeSection& x) { return x.branch; });
  sections["arc_length"] = sectionColumn(s, [](const AirwayTreeSection& x) { return x.arcLength; });
  sections["distance_from_inlet"] =
    sectionColumn(s, [](const AirwayTreeSection& x) { return x.distanceFromInlet; });
  sections["area"] = sectionColumn(s, [](const AirwayTreeSection& x) { return x.area; });
  sections["perimeter"] = sectionColumn(s, [](const AirwayTreeSection& x) { return x.perimeter; });
  sections["hydraulic_diameter"] =
    sectionColumn(s, [](const AirwayTreeSection& x) { return x.hydraulicDiameter; });
  std::vector<std::array<double, 3>> centroids;
  std::vector<std::array<double, 3>> centres;
  for (const AirwayTreeSection& section : s)
  {
    centroids.push_back(section.centroid);
    centres.push_back(section.centre);
  }
  sections["centroid"] = positionArray(centroids);
  sections["centre"] = positionArray(centres);
  py::list branches;
  for (const AirwayTreeBranch& branch : tree.branches)
  {
    branches.append(branchDict(branch));
  }
  std::vector<std::array<double, 3>> outlets;
  for (const AirwayTreeOpening& outlet : tree.outlets)
  {
    outlets.push_back(outlet.centroid);
  }
  py::dict result;
  result["branches"] = branches;
  result["sections"] = sections;
  result["inlet"] = tree.inlet.centroid;
  result["outlets"] = positionArray(outlets);
  result["notes"] = tree.notes;
  result["per_vertex_area"] = floatArray(tree.perVertexArea);
  // per_vertex_branch is copied into a new int array from the vector's data.
  result["per_vertex_branch"] = py::array_t<int>(static_cast<py::ssize_t>(tree.perVertexBranch.size()),
    tree.perVertexBranch.data());
  return result;
}

void snapshot(const py::object& points, const py::object& faces, const std::string& path,
  std::pair<long long, long long> size, bool edges)
{
  vtkSmartPointer<vtkPolyData> surface = polyDataFromArrays(points, faces);
  SnapshotJobSettings settings;
  settings.image = path;
  // size is (width, height), and each value is narrowed the same way as the job counts.
  settings.width = narrowed(size.first);
  settings.height = narrowed(size.second);
  settings.edges = edges;
  // Unlike the other jobs, the snapshot runs with the interpreter lock held.
  raiseIfFailed(snapshotJob(surface, settings));
}
}

PYBIND11_MODULE(_lorandix, module)
{
  // OpenMesh's errors reach the logging module through the sink; its progress
  // log would interleave with the host's output.
  lorandix::routeOpenMeshMessages();
  omlog().disable();
  // Error derives from RuntimeError. The static reference is reachable from the translator lambda
  // below, which captures nothing.
  static py::exception<JobError>& error =
    py::register_exception<JobError>(module, "Error", PyExc_RuntimeError);
  // A job whose allocation failed is that job's error, not the interpreter's
  // MemoryError: what it had allocated went with the unwinding.
  py::register_exception_translator([](std::exception_ptr raised) {
    try
    {
      // A null exception_ptr is left alone. Any exception other than bad_alloc escapes this catch
      // and goes on to pybind11's other translators.
      if (raised)
      {
        std::rethrow_exception(raised);
      }
    }
    catch (const std::bad_alloc&)
    {
      // Raises lorandix.Error with the library's out-of-memory message instead of a MemoryError.
      error(outOfMemoryMessage("the job").c_str());
    }
  });
  installMessageSink();
  // One None object, reused as the default for every optional argument below.
  const py::object none = py::none();
  module.def("read", &readMesh, py::arg("path"));
  module.def("write", &writeMesh, py::arg("points"), py::arg("faces"), py::arg("path"));
  module.def("info", &meshInfo, py::arg("points"), py::arg("faces"));
  // min_edge defaults to an empty optional, which reconstruct passes on as 0.
  module.def("reconstruct", &reconstruct, py::arg("points"), py::arg("faces"),
    py::arg("min_edge") = std::optional<double>(), py::arg("progress") = none,
    py::arg("attributes") = none);
  module.def("remesh", &remesh, py::arg("points"), py::arg("faces"), py::arg("vertices"),
    py::arg("quadric") = false, py::arg("gradation") = 0.0, py::arg("subsampling") = 10,
    py::arg("force_manifold") = false, py::arg("boundary_fixing") = false, py::arg("relax") = 0,
    py::arg("max_memory") = 0.0, py::arg("progress") = none, py::arg("attributes") = none);
  module.def("simplify", &simplify, py::arg("points"), py::arg("faces"), py::arg("vertices"),
    py::arg("progress") = none, py::arg("attributes") = none);
  module.def("delaunay", &delaunay, py::arg("points"), py::arg("faces"), py::arg("progress") = none,
    py::arg("attributes") = none);
  // poisson is the only function whose faces are optional.
  module.def("poisson", &poisson, py::arg("points"), py::arg("faces") = none,
    py::arg("normals") = none, py::arg("depth") = 8, py::arg("max_memory") = 0.0,
    py::arg("progress") = none, py::arg("attributes") = none);
  module.def("cut", &cut, py::arg("points"), py::arg("faces"), py::arg("picks"),
    py::arg("facing") = "+y");
  module.def("delete_vertices", &deleteVertices, py::arg("points"), py::arg("faces"),
    py::arg("indices"));
  module.def("airway_section", &airwaySection, py::arg("points"), py::arg("faces"),
    py::arg("height"), py::arg("scale") = 1.0);
  module.def("airway_profile", &airwayProfile, py::arg("points"), py::arg("faces"),
    py::arg("slices"), py::arg("method") = "band", py::arg("scale") = 1.0,
    py::arg("progress") = none);
  // kw_only makes inlet, step and scale keyword-only arguments.
  module.def("airway_tree", &airwayTreeOf, py::arg("points"), py::arg("faces"), py::kw_only(),
    py::arg("inlet") = none, py::arg("step") = 0.0, py::arg("scale") = 1.0);
  module.def("snapshot", &snapshot, py::arg("points"), py::arg("faces"), py::arg("path"),
    py::arg("size") = std::make_pair(800LL, 800LL), py::arg("edges") = false);
  // Adds the four batch functions last, after the shared exception and translator are registered.
  addBatchFunctions(module);
}
