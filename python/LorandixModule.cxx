// The compiled part of the Python package `lorandix`: each function checks
// and copies its arrays while holding the interpreter lock, runs the
// library's job without it, and hands back new arrays, a warning to the
// logger "lorandix", or the job's error as an exception. The package's
// __init__.py adds the vtkPolyData and meshio forms and the documentation.

#include "AirwayJobs.h"
#include "ArrayMesh.h"
#include "EditJobs.h"
#include "FileJobs.h"
#include "JobSupport.h"
#include "MeshConversions.h"
#include "MessageSink.h"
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
  auto surface = vtkSmartPointer<vtkSurface>::New();
  surface->CreateFromPolyData(polyData);
  return surface;
}

// A setting Python gives as any integer, narrowed to the job's int only when
// it fits; one that does not is handed on as the nearest end, which the job's
// range then refuses with the value the caller gave.
int narrowed(long long value)
{
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
    std::numeric_limits<int>::max()));
}

// Runs a job without the interpreter lock.
template <class Job>
auto unlocked(Job job)
{
  py::gil_scoped_release released;
  return job();
}

py::tuple readMesh(const std::string& path)
{
  const SurfaceResult read = unlocked([&] { return readSurfaceJob({ path, false }); });
  raiseIfFailed(read);
  return arraysFromPolyData(read.surface);
}

void writeMesh(const py::object& points, const py::object& faces, const std::string& path)
{
  vtkSmartPointer<vtkPolyData> surface = polyDataFromArrays(points, faces);
  raiseIfFailed(unlocked([&] { return writeSurfaceJob(surface, { path }); }));
}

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

  void StageDone(const std::string& stage, double) override { this->Report.StageDone(stage); }
  void Progress(const std::string&, const std::string&) override {}

private:
  ProgressReport& Report;
};

py::tuple reconstruct(const py::object& points, const py::object& faces,
  std::optional<double> minEdge, const py::object& progress)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  ProgressReport report(progress,
    { "subdivision", "clustering", "triangulation", "non-manifold clean-up", "normals", "Poisson",
      "component filter", "decimation" });
  ReconstructionProgress observer(report);
  ReconJobSettings settings;
  settings.minimumEdgeLength = static_cast<float>(minEdge.value_or(0.0));
  settings.observer = &observer;
  const ClosedSurfaceResult result = unlocked([&] { return reconJob(input, settings); });
  report.RaisePending();
  raiseIfFailed(result);
  return arraysFromPolyData(result.surface);
}

// Turns the remesher's stage events into progress reports.
void onRemeshEvent(vtkObject*, unsigned long event, void* report, void* stage)
{
  if (event == remeshStageDoneEvent())
  {
    static_cast<ProgressReport*>(report)->StageDone(static_cast<const char*>(stage));
  }
}

py::tuple remesh(const py::object& points, const py::object& faces, long long vertices,
  bool quadric, double gradation, long long subsampling, bool forceManifold, bool boundaryFixing,
  long long relax, const py::object& progress)
{
  vtkSmartPointer<vtkSurface> input = surfaceOf(polyDataFromArrays(points, faces));
  RemeshJobSettings settings;
  settings.remeshing.vertices = narrowed(vertices);
  settings.remeshing.quadric = quadric;
  settings.remeshing.gradation = gradation;
  settings.remeshing.subsampling = narrowed(subsampling);
  settings.remeshing.forceManifold = forceManifold;
  settings.remeshing.boundaryFixing = boundaryFixing;
  settings.remeshing.relax = narrowed(relax);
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
  vtkNew<vtkCallbackCommand> events;
  events->SetClientData(&report);
  events->SetCallback(onRemeshEvent);
  const RebuildResult result = unlocked([&] { return remeshJob(input, settings, events); });
  report.RaisePending();
  raiseIfFailed(result);
  return arraysFromPolyData(result.surface);
}

py::tuple simplify(const py::object& points, const py::object& faces, long long vertices,
  const py::object& progress)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  ProgressReport report(progress, { "simplification" });
  const RebuildResult result = unlocked([&] {
    RebuildResult simplified = simplifyJob(surface, { "the surface", narrowed(vertices) });
    report.StageDone("simplification");
    return simplified;
  });
  report.RaisePending();
  raiseIfFailed(result);
  return arraysFromPolyData(result.surface);
}

py::tuple delaunay(const py::object& points, const py::object& faces, const py::object& progress)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  ProgressReport report(progress, { "edge flips" });
  const DelaunayResult result = unlocked([&] {
    DelaunayResult flipped = delaunayJob(surface);
    report.StageDone("edge flips");
    return flipped;
  });
  report.RaisePending();
  raiseIfFailed(result);
  return arraysFromPolyData(result.surface);
}

// Normals given by the caller, one finite triple per point.
void setNormals(vtkPolyData* surface, const py::object& normals)
{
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
    array->SetTuple(i, given.data(i, 0));
  }
  surface->GetPointData()->SetNormals(array);
}

void onPoissonProgress(vtkObject*, unsigned long, void* report, void* fraction)
{
  static_cast<ProgressReport*>(report)->Report("Poisson", *static_cast<double*>(fraction));
}

py::tuple poisson(const py::object& points, const py::object& faces, const py::object& normals,
  long long depth, const py::object& progress)
{
  vtkSmartPointer<vtkPolyData> input =
    faces.is_none() ? polyDataFromPoints(points) : polyDataFromArrays(points, faces);
  if (!normals.is_none())
  {
    setNormals(input, normals);
  }
  ProgressReport report(progress);
  vtkNew<vtkCallbackCommand> events;
  events->SetClientData(&report);
  events->SetCallback(onPoissonProgress);
  PoissonJobSettings settings;
  settings.depth = narrowed(depth);
  settings.progress = events;
  const PoissonResult result = unlocked([&] { return poissonJob(input, settings); });
  report.RaisePending();
  raiseIfFailed(result);
  return arraysFromPolyData(result.surface);
}

py::tuple cut(const py::object& points, const py::object& faces, const py::object& picks,
  const std::string& facing)
{
  const Tessarq surface = tessarqFromPolyData(polyDataFromArrays(points, faces));
  CutJobSettings settings;
  settings.picks = checkedIndices(picks, "picks");
  settings.facing = facing;
  const CutResult result = unlocked([&] { return cutJob(surface, settings); });
  raiseIfFailed(result);
  return py::make_tuple(arraysFromTessarq(result.piece), arraysFromTessarq(result.rest));
}

py::tuple deleteVertices(const py::object& points, const py::object& faces, const py::object& indices)
{
  const Tessarq surface = tessarqFromPolyData(polyDataFromArrays(points, faces));
  DeleteJobSettings settings;
  settings.vertices = checkedIndices(indices, "indices");
  const DeleteResult result = unlocked([&] { return deleteJob(surface, settings); });
  raiseIfFailed(result);
  return arraysFromTessarq(result.result);
}

TriMesh airwayOf(const py::object& points, const py::object& faces)
{
  TriMesh mesh;
  polyDataToTriMesh(polyDataFromArrays(points, faces), mesh);
  return mesh;
}

py::tuple airwaySection(
  const py::object& points, const py::object& faces, double height, double scale)
{
  const TriMesh mesh = airwayOf(points, faces);
  const SectionResult result = unlocked(
    [&] { return sectionJob(mesh, { "the surface", static_cast<float>(height), scale }); });
  raiseIfFailed(result);
  return py::make_tuple(result.area, pointArray(result.outline));
}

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
  if (!profileMethodNamed(method, settings.method))
  {
    throw py::value_error(
      "unknown method '" + method + "': use \"band\", \"plane\" or \"perpendicular\"");
  }
  settings.slices = narrowed(slices);
  settings.scale = scale;
  const TriMesh mesh = airwayOf(points, faces);
  ProgressReport report(progress, { "profile" });
  const ProfileResult profile = unlocked([&] {
    ProfileResult measured = profileJob(mesh, settings);
    report.StageDone("profile");
    return measured;
  });
  report.RaisePending();
  raiseIfFailed(profile);
  py::dict result;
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

void snapshot(const py::object& points, const py::object& faces, const std::string& path,
  std::pair<long long, long long> size, bool edges)
{
  vtkSmartPointer<vtkPolyData> surface = polyDataFromArrays(points, faces);
  SnapshotJobSettings settings;
  settings.image = path;
  settings.width = narrowed(size.first);
  settings.height = narrowed(size.second);
  settings.edges = edges;
  raiseIfFailed(snapshotJob(surface, settings));
}
}

PYBIND11_MODULE(_lorandix, module)
{
  // OpenMesh's progress log would interleave with the host's output; its errors stay.
  omlog().disable();
  py::register_exception<JobError>(module, "Error", PyExc_RuntimeError);
  installMessageSink();
  const py::object none = py::none();
  module.def("read", &readMesh, py::arg("path"));
  module.def("write", &writeMesh, py::arg("points"), py::arg("faces"), py::arg("path"));
  module.def("info", &meshInfo, py::arg("points"), py::arg("faces"));
  module.def("reconstruct", &reconstruct, py::arg("points"), py::arg("faces"),
    py::arg("min_edge") = std::optional<double>(), py::arg("progress") = none);
  module.def("remesh", &remesh, py::arg("points"), py::arg("faces"), py::arg("vertices"),
    py::arg("quadric") = false, py::arg("gradation") = 0.0, py::arg("subsampling") = 10,
    py::arg("force_manifold") = false, py::arg("boundary_fixing") = false, py::arg("relax") = 0,
    py::arg("progress") = none);
  module.def("simplify", &simplify, py::arg("points"), py::arg("faces"), py::arg("vertices"),
    py::arg("progress") = none);
  module.def("delaunay", &delaunay, py::arg("points"), py::arg("faces"), py::arg("progress") = none);
  module.def("poisson", &poisson, py::arg("points"), py::arg("faces") = none,
    py::arg("normals") = none, py::arg("depth") = 8, py::arg("progress") = none);
  module.def("cut", &cut, py::arg("points"), py::arg("faces"), py::arg("picks"),
    py::arg("facing") = "+y");
  module.def("delete_vertices", &deleteVertices, py::arg("points"), py::arg("faces"),
    py::arg("indices"));
  module.def("airway_section", &airwaySection, py::arg("points"), py::arg("faces"),
    py::arg("height"), py::arg("scale") = 1.0);
  module.def("airway_profile", &airwayProfile, py::arg("points"), py::arg("faces"),
    py::arg("slices"), py::arg("method") = "band", py::arg("scale") = 1.0,
    py::arg("progress") = none);
  module.def("snapshot", &snapshot, py::arg("points"), py::arg("faces"), py::arg("path"),
    py::arg("size") = std::make_pair(800LL, 800LL), py::arg("edges") = false);
}
