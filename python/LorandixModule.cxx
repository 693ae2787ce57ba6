// The compiled part of the Python package `lorandix`: each function checks
// and copies its arrays while holding the interpreter lock, runs the
// library's job without it, and hands back new arrays. The package's
// __init__.py adds the vtkPolyData forms and the documentation.

#include "AirwayMeasures.h"
#include "AirwayTree.h"
#include "ArrayMesh.h"
#include "AxisTurns.h"
#include "JobSupport.h"
#include "Lorandix.h"
#include "MeshConversions.h"
#include "MeshReconstruction.h"
#include "SurfaceFiles.h"
#include "SurfaceJobs.h"
#include "vtkDelaunay.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkManifoldSimplification.h"
#include "vtkPoissonReconstruction.h"
#include "vtkSurface.h"

#include <OpenMesh/Core/System/omstream.hh>
#include <pybind11/stl.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>

#include <functional>
#include <optional>

namespace py = pybind11;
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

void requireFaces(vtkPolyData* surface, const char* job)
{
  if (surface->GetNumberOfPolys() == 0)
  {
    throw py::value_error(std::string(job) + ": the surface has no faces");
  }
}

void requireRange(long long value, long long low, long long high, const char* name)
{
  if (value < low || value > high)
  {
    throw py::value_error(std::string(name) + " must be between " + std::to_string(low) +
      " and " + std::to_string(high) + ", not " + std::to_string(value));
  }
}

// A mesh of the airway functions, with its lowest and highest vertex along z.
struct Airway
{
  TriMesh mesh;
  int highest = -1;
  int lowest = -1;
};

void loadAirway(const py::object& points, const py::object& faces, Airway& airway)
{
  lorandix::polyDataToTriMesh(polyDataFromArrays(points, faces), airway.mesh);
}

void findEnds(Airway& airway, const lorandix::ScopedErrorRecord& errors)
{
  if (!lorandix::findAirwayEnds(airway.mesh, "the surface", airway.highest, airway.lowest))
  {
    fail(errors, "no vertices to measure");
  }
}

// Runs a file job without the interpreter lock; raises the library's
// messages, or `failure` when it printed none, when the job returns false.
void runFileJob(const std::function<bool()>& job, const std::string& failure)
{
  lorandix::ScopedErrorRecord errors;
  bool done;
  {
    py::gil_scoped_release unlocked;
    done = job();
  }
  if (!done)
  {
    fail(errors, failure);
  }
}

py::tuple readMesh(const std::string& path)
{
  vtkNew<vtkSurface> surface;
  runFileJob([&] { return lorandix::readSurfaceFile(path, surface); },
    "cannot read '" + path + "'");
  return arraysFromPolyData(surface);
}

void writeMesh(const std::string& path, const py::object& points, const py::object& faces)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  runFileJob([&] { return lorandix::writeSurfaceFile(path, surface); },
    "cannot write '" + path + "'");
}

// The counts and shape of the topology, and the surface's property report.
py::dict infoOf(const lorandix::MeshTopology& topology, const vtkSurface::MeshProperties& report)
{
  py::dict info;
  info["vertices"] = topology.vertices;
  info["faces"] = topology.faces;
  info["edges"] = topology.edges;
  info["components"] = topology.components;
  info["boundary_loops"] = topology.boundaryLoops;
  info["euler"] = topology.euler;
  info["closed"] = topology.closed;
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

py::dict meshInfo(const py::object& points, const py::object& faces)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  return infoOf(lorandix::describeTopology(input), surfaceOf(input)->ComputeMeshProperties());
}

// Forwards the reconstruction's stage reports to the progress callable.
class ReconstructionProgress : public lorandix::ReconstructionObserver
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

// A closed surface built from the input must follow its faces.
void requireFollowing(vtkPolyData* input, vtkPolyData* result)
{
  const lorandix::InputFollowing following = lorandix::measureFollowing(input, result);
  if (!following.follows)
  {
    throw JobError(lorandix::describeNotFollowed(following, "the input", "the result"));
  }
}

py::tuple reconstruct(const py::object& points, const py::object& faces,
  std::optional<double> minEdge, const py::object& progress)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  if (minEdge && !(*minEdge > 0))
  {
    throw py::value_error("min_edge: the length of the shortest edge kept must be positive");
  }
  ProgressReport report(progress,
    { "subdivision", "clustering", "triangulation", "non-manifold clean-up", "normals", "Poisson",
      "component filter", "decimation" });
  lorandix::ScopedErrorRecord errors;
  vtkSmartPointer<vtkPolyData> result;
  {
    py::gil_scoped_release unlocked;
    ReconstructionProgress observer(report);
    lorandix::ScopedReconstructionObserver observing(&observer);
    result = lorandix::reconstructSurface(input, static_cast<float>(minEdge.value_or(0.0)));
  }
  report.RaisePending();
  if (!result || result->GetNumberOfPolys() == 0)
  {
    fail(errors, "the reconstruction gave no surface");
  }
  if (!lorandix::describeTopology(result).closed)
  {
    throw JobError("the reconstruction gave a surface that is not closed");
  }
  requireFollowing(input, result);
  return arraysFromPolyData(result);
}

// Turns the remesher's stage events into progress reports.
void onRemeshEvent(vtkObject*, unsigned long event, void* report, void* stage)
{
  if (event == vtkIsotropicDiscreteRemeshing::StageDoneEvent)
  {
    static_cast<ProgressReport*>(report)->StageDone(static_cast<const char*>(stage));
  }
}

py::tuple remesh(const py::object& points, const py::object& faces, long long vertices,
  bool quadric, double gradation, long long subsampling, bool forceManifold, bool boundaryFixing,
  const py::object& progress)
{
  vtkSmartPointer<vtkSurface> input = surfaceOf(polyDataFromArrays(points, faces));
  requireFaces(input, "remesh");
  requireRange(vertices, 1, 10000000, "vertices");
  requireRange(subsampling, 1, 1000, "subsampling");
  if (!(gradation >= 0.0 && gradation <= 10.0))
  {
    throw py::value_error("gradation must be between 0 and 10, not " + std::to_string(gradation));
  }
  lorandix::RemeshSettings settings;
  settings.vertices = static_cast<int>(vertices);
  settings.quadric = quadric;
  settings.gradation = gradation;
  settings.subsampling = static_cast<int>(subsampling);
  settings.forceManifold = forceManifold;
  settings.boundaryFixing = boundaryFixing;
  std::vector<std::string> stages{ "subdivision", "density", "clustering", "triangulation" };
  if (forceManifold)
  {
    stages.push_back("manifold repair");
  }
  ProgressReport report(progress, stages);
  vtkNew<vtkCallbackCommand> events;
  events->SetClientData(&report);
  events->SetCallback(onRemeshEvent);
  lorandix::ScopedErrorRecord errors;
  vtkSmartPointer<vtkSurface> output;
  {
    py::gil_scoped_release unlocked;
    output = lorandix::remeshSurface(input, settings, events);
  }
  report.RaisePending();
  if (!output || output->GetNumberOfCells() == 0)
  {
    fail(errors, "the remeshing gave no surface");
  }
  // Repairing non-manifold vertices and following boundaries add vertices.
  if (!forceManifold && !boundaryFixing && output->GetNumberOfPoints() != vertices)
  {
    throw JobError("the remeshing gave " + std::to_string(output->GetNumberOfPoints()) +
      " vertices, not the " + std::to_string(vertices) + " asked");
  }
  return arraysFromPolyData(output);
}

py::tuple simplify(const py::object& points, const py::object& faces, long long vertices,
  const py::object& progress)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  requireFaces(surface, "simplify");
  requireRange(vertices, 4, surface->GetNumberOfPoints(), "vertices");
  ProgressReport report(progress, { "simplification" });
  lorandix::ScopedErrorRecord errors;
  vtkNew<vtkManifoldSimplification> simplification;
  printToolkitErrors(simplification);
  {
    py::gil_scoped_release unlocked;
    simplification->SetInput(surface);
    simplification->SetNumberOfOutputVertices(static_cast<vtkIdType>(vertices));
    simplification->Simplify();
    report.StageDone("simplification");
  }
  report.RaisePending();
  if (!errors.Text().empty())
  {
    fail(errors, "the surface cannot be simplified");
  }
  vtkSmartPointer<vtkSurface> result;
  result.TakeReference(surface->CleanMemory());
  if (result->GetNumberOfPoints() != vertices)
  {
    throw JobError("the simplification stopped at " + std::to_string(result->GetNumberOfPoints()) +
      " vertices: collapsing more edges would pinch the surface or turn faces over");
  }
  return arraysFromPolyData(result);
}

py::tuple delaunay(const py::object& points, const py::object& faces, const py::object& progress)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  requireFaces(surface, "delaunay");
  ProgressReport report(progress, { "edge flips" });
  {
    py::gil_scoped_release unlocked;
    vtkNew<vtkDelaunay> flips;
    flips->SetInputData(surface);
    flips->DelaunayConform();
    report.StageDone("edge flips");
  }
  report.RaisePending();
  return arraysFromPolyData(surface);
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

// The points with the caller's normals, or with the area-weighted normals of
// the faces when only faces are given; with the faces when there are any.
vtkSmartPointer<vtkPolyData> orientedPoints(
  const py::object& points, const py::object& normals, const py::object& faces)
{
  if (faces.is_none())
  {
    if (normals.is_none())
    {
      throw py::value_error("poisson needs oriented points: give normals (one per point) or "
                            "the faces to take them from");
    }
    vtkSmartPointer<vtkPolyData> oriented = polyDataFromPoints(points);
    setNormals(oriented, normals);
    return oriented;
  }
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  if (normals.is_none())
  {
    lorandix::addAreaWeightedNormals(surface);
  }
  else
  {
    setNormals(surface, normals);
  }
  return surface;
}

void onPoissonProgress(vtkObject*, unsigned long, void* report, void* fraction)
{
  static_cast<ProgressReport*>(report)->Report("Poisson", *static_cast<double*>(fraction));
}

py::tuple poisson(const py::object& points, const py::object& normals, long long depth,
  const py::object& faces, const py::object& progress)
{
  vtkSmartPointer<vtkPolyData> oriented = orientedPoints(points, normals, faces);
  if (oriented->GetNumberOfPoints() == 0)
  {
    throw py::value_error("poisson: there are no points");
  }
  requireRange(depth, 1, 12, "depth");
  ProgressReport report(progress);
  vtkNew<vtkCallbackCommand> events;
  events->SetClientData(&report);
  events->SetCallback(onPoissonProgress);
  lorandix::ScopedErrorRecord errors;
  vtkNew<vtkPoissonReconstruction> reconstruction;
  printToolkitErrors(reconstruction);
  reconstruction->AddObserver(vtkCommand::ProgressEvent, events);
  reconstruction->SetDepth(static_cast<int>(depth));
  {
    py::gil_scoped_release unlocked;
    // Faces are sampled about once per finest cell, as the command-line program does.
    reconstruction->SetInputData(lorandix::poissonSamples(oriented, *reconstruction));
    reconstruction->Update();
  }
  report.RaisePending();
  if (reconstruction->GetOutput()->GetNumberOfPolys() == 0)
  {
    fail(errors, "the Poisson reconstruction gave no surface");
  }
  requireFollowing(oriented, reconstruction->GetOutput());
  return arraysFromPolyData(reconstruction->GetOutput());
}

py::tuple cut(
  const py::object& points, const py::object& faces, const py::object& picks, const std::string& facing)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  const std::vector<int> picked = checkedIndices(picks, input->GetNumberOfPoints(), "picks");
  if (!lorandix::isAxisName(facing))
  {
    throw py::value_error("facing must be one of +x, -x, +y, -y, +z, -z, not '" + facing + "'");
  }
  Tessarq surface = tessarqFromPolyData(input);
  Tessarq piece;
  Tessarq rest;
  lorandix::ScopedErrorRecord errors;
  {
    py::gil_scoped_release unlocked;
    lorandix::turnAxisToPlusY(surface, facing);
    extractMesh(surface, picked, piece, rest);
    lorandix::turnPlusYToAxis(piece, facing);
    lorandix::turnPlusYToAxis(rest, facing);
  }
  if (piece.faces.empty())
  {
    fail(errors, "nothing was cut out");
  }
  return py::make_tuple(arraysFromTessarq(piece), arraysFromTessarq(rest));
}

py::tuple deleteVertices(const py::object& points, const py::object& faces, const py::object& indices)
{
  vtkSmartPointer<vtkPolyData> input = polyDataFromArrays(points, faces);
  const std::vector<int> doomed = checkedIndices(indices, input->GetNumberOfPoints(), "indices");
  Tessarq surface = tessarqFromPolyData(input);
  Tessarq result;
  lorandix::ScopedErrorRecord errors;
  {
    py::gil_scoped_release unlocked;
    deleteVertex(surface, doomed, result);
  }
  if (result.faces.empty())
  {
    fail(errors, "no face remains once the vertices are deleted");
  }
  return arraysFromTessarq(result);
}

py::tuple airwaySection(const py::object& points, const py::object& faces, double height)
{
  Airway airway;
  loadAirway(points, faces, airway);
  lorandix::ScopedErrorRecord errors;
  findEnds(airway, errors);
  std::vector<std::array<float, 3>> outline;
  float area;
  {
    py::gil_scoped_release unlocked;
    area = lorandix::measureSectionAtHeight(
      airway.mesh, airway.lowest, static_cast<float>(height), outline);
  }
  return py::make_tuple(area, pointArray(outline));
}

py::dict airwayProfile(const py::object& points, const py::object& faces, long long slices,
  const std::string& method, const py::object& progress)
{
  if (method != "band" && method != "plane")
  {
    throw py::value_error("unknown method '" + method + "': use \"band\" or \"plane\"");
  }
  requireRange(slices, 1, 1000000, "slices");
  Airway airway;
  loadAirway(points, faces, airway);
  lorandix::ScopedErrorRecord errors;
  findEnds(airway, errors);
  ProgressReport report(progress, { "profile" });
  const int n = static_cast<int>(slices);
  std::vector<float> perVertexArea;
  std::vector<float> perVertexHeight;
  lorandix::AirwayProfile profile;
  float volume;
  {
    py::gil_scoped_release unlocked;
    // Openings are closed by fans from their centroids, so the volume of an
    // open airway does not depend on where the origin lies.
    int openings = 0;
    volume = lorandix::cappedVolume(airway.mesh, openings);
    profile = lorandix::measureAirwayProfile(airway.mesh, n, airway.highest, airway.lowest,
      perVertexArea, perVertexHeight,
      method == "plane" ? lorandix::SectionMethod::Plane : lorandix::SectionMethod::Band);
    report.StageDone("profile");
  }
  report.RaisePending();
  std::vector<float> heights;
  for (int j = 0; j < n; ++j)
  {
    heights.push_back(lorandix::sliceMiddle(j, profile.thickness));
  }
  py::dict result;
  result["heights"] = floatArray(heights);
  result["areas"] = floatArray(lorandix::sliceAreaTable(profile, n));
  result["per_vertex_area"] = floatArray(perVertexArea);
  result["per_vertex_height"] = floatArray(perVertexHeight);
  result["largest"] = profile.largest;
  result["smallest"] = profile.smallest;
  result["volume"] = volume;
  return result;
}

// A column of the sections' values as a float64 array.
template <typename Value>
py::array_t<double> sectionColumn(const std::vector<AirwayTreeSection>& sections, Value value)
{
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
  b["centre_line"] = positionArray(branch.centreLine);
  return b;
}

py::dict airwayTreeOf(const py::object& points, const py::object& faces, const py::object& inlet,
  double step)
{
  if (!(step >= 0.0))
  {
    throw py::value_error("step must be positive, or 0 for a tenth of each branch's diameter");
  }
  AirwayTreeSettings settings;
  settings.step = step;
  if (!inlet.is_none())
  {
    settings.inlet = inlet.cast<std::array<double, 3>>();
    settings.inletGiven = true;
  }
  Airway airway;
  loadAirway(points, faces, airway);
  AirwayTreeResult tree;
  {
    py::gil_scoped_release unlocked;
    tree = lorandix::measureAirwayTree(airway.mesh, settings);
  }
  if (!tree.measured)
  {
    throw JobError(tree.message);
  }
  const std::vector<AirwayTreeSection>& s = tree.sections;
  py::dict sections;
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
  result["per_vertex_branch"] = py::array_t<int>(static_cast<py::ssize_t>(tree.perVertexBranch.size()),
    tree.perVertexBranch.data());
  return result;
}

void snapshot(const py::object& points, const py::object& faces, const std::string& path,
  std::pair<long long, long long> size, bool edges)
{
  vtkSmartPointer<vtkSurface> surface = surfaceOf(polyDataFromArrays(points, faces));
  requireRange(size.first, 16, 8192, "the width");
  requireRange(size.second, 16, 8192, "the height");
  lorandix::ScopedErrorRecord errors;
  if (!lorandix::writeSnapshot(surface, path, static_cast<int>(size.first),
        static_cast<int>(size.second), edges))
  {
    fail(errors, "no snapshot was written to '" + path + "'");
  }
}
}

PYBIND11_MODULE(_lorandix, module)
{
  // OpenMesh's progress log would interleave with the host's output; its errors stay.
  omlog().disable();
  py::register_exception<JobError>(module, "Error", PyExc_RuntimeError);
  const py::object none = py::none();
  module.def("read", &readMesh, py::arg("path"));
  module.def("write", &writeMesh, py::arg("path"), py::arg("points"), py::arg("faces"));
  module.def("info", &meshInfo, py::arg("points"), py::arg("faces"));
  module.def("reconstruct", &reconstruct, py::arg("points"), py::arg("faces"),
    py::arg("min_edge") = std::optional<double>(), py::arg("progress") = none);
  module.def("remesh", &remesh, py::arg("points"), py::arg("faces"), py::arg("vertices"),
    py::arg("quadric") = false, py::arg("gradation") = 0.0, py::arg("subsampling") = 10,
    py::arg("force_manifold") = false, py::arg("boundary_fixing") = false,
    py::arg("progress") = none);
  module.def("simplify", &simplify, py::arg("points"), py::arg("faces"), py::arg("vertices"),
    py::arg("progress") = none);
  module.def("delaunay", &delaunay, py::arg("points"), py::arg("faces"), py::arg("progress") = none);
  module.def("poisson", &poisson, py::arg("points"), py::arg("normals") = none,
    py::arg("depth") = 8, py::arg("faces") = none, py::arg("progress") = none);
  module.def("cut", &cut, py::arg("points"), py::arg("faces"), py::arg("picks"),
    py::arg("facing") = "+y");
  module.def("delete_vertices", &deleteVertices, py::arg("points"), py::arg("faces"),
    py::arg("indices"));
  module.def("airway_section", &airwaySection, py::arg("points"), py::arg("faces"),
    py::arg("height"));
  module.def("airway_profile", &airwayProfile, py::arg("points"), py::arg("faces"),
    py::arg("slices"), py::arg("method") = "band", py::arg("progress") = none);
  module.def("airway_tree", &airwayTreeOf, py::arg("points"), py::arg("faces"), py::kw_only(),
    py::arg("inlet") = none, py::arg("step") = 0.0);
  module.def("snapshot", &snapshot, py::arg("points"), py::arg("faces"), py::arg("path"),
    py::arg("size") = std::make_pair(800LL, 800LL), py::arg("edges") = false);
}
