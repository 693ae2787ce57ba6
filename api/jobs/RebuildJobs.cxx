#include "RebuildJobs.h"

#include "JobServices.h"
#include "VertexAttributeTransfer.h"
#include "JobMemory.h"
#include "vtkDelaunay.h"
#include "vtkIsotropicDiscreteRemeshing.h"
#include "vtkManifoldSimplification.h"

#include <vtkTimerLog.h>

#include <sstream>

namespace lorandix
{
namespace
{
// Vertices that belong to at least one edge.
vtkIdType countConnectedVertices(vtkSurface* surface)
{
  return surface->ComputeMeshProperties().ConnectedVertices;
}

std::string propertyReport(vtkSurface* surface)
{
  std::stringstream report;
  surface->GetMeshProperties(report);
  return report.str();
}

// The settings in their ranges and a surface to work on; otherwise the job refused.
template <class Settings>
bool checkJob(RebuildResult& result, vtkSurface* input, const Settings& settings)
{
  static_cast<JobOutcome&>(result) = settings.check();
  return result.ok() && requireSurface(result, settings.name, input->GetNumberOfCells());
}

// The manifold repair may add at most this share of the vertices asked.
constexpr double MostShareTheRepairAdds = 0.01;

// The most vertices in faces a remeshing to `asked` vertices may give.
vtkIdType mostVerticesFor(int asked)
{
  return asked + static_cast<vtkIdType>(MostShareTheRepairAdds * asked);
}

// The count policy: the manifold repair may add vertices up to
// MostShareTheRepairAdds of the count asked (said in a warning); fewer
// vertices in faces than asked, or more than that, is a failure. The band
// boundary fixing closes holes with brings vertices of its own, as asked.
bool checkRemeshedCount(
  RebuildResult& result, vtkSurface* input, vtkSurface* output, const RemeshJobSettings& settings)
{
  const int asked = settings.remeshing.vertices;
  const vtkIdType connected = countConnectedVertices(output);
  if (connected < asked)
  {
    return result.fail("the remeshing of " + settings.name + " gave " +
      std::to_string(connected) + " vertices in faces for the " + std::to_string(asked) +
      " asked: " + std::to_string(asked - connected) +
      " clusters fell on pieces too small to carry a face of their own (it has " +
      std::to_string(countComponents(input)) + " pieces)");
  }
  if (connected > mostVerticesFor(asked) && !settings.remeshing.boundaryFixing)
  {
    return result.fail("the remeshing of " + settings.name + " gave " +
      std::to_string(connected) + " vertices for the " + std::to_string(asked) +
      " asked: the manifold repair splits clusters that wrap around thin parts and may add "
      "at most " + std::to_string(mostVerticesFor(asked) - asked) +
      " (1 %), also when clusters are taken back elsewhere; ask for more vertices");
  }
  if (connected > asked && settings.remeshing.boundaryFixing)
  {
    result.warnings.push_back("the boundary fixing added " + std::to_string(connected - asked) +
      " vertices to the " + std::to_string(asked) +
      " asked (on the input's boundaries, with any the manifold repair added)");
  }
  else if (connected > asked)
  {
    result.warnings.push_back("the manifold repair added " + std::to_string(connected - asked) +
      " vertices to the " + std::to_string(asked) + " asked");
  }
  return true;
}

// Peak memory of a remeshing per vertex of the surface it clusters (the
// subdivided input with its edges, rings, clusters and queues): the program's
// peaks on a sphere subdivided to 164,000 and 655,000 vertices were 380 and
// 400 bytes per vertex above its start; the estimate keeps room above them.
constexpr double RemeshBytesPerClusteredVertex = 600.0;

// The vertices the remesher clusters: the input's, subdivided (each face cut
// in four, a vertex added on each edge) until there are subsampling x
// vertices of them, as the remesher does.
double clusteredVertices(vtkSurface* input, const RemeshSettings& settings)
{
  const double needed = static_cast<double>(settings.vertices) * settings.subsampling;
  double vertices = static_cast<double>(input->GetNumberOfPoints());
  double edges = static_cast<double>(input->GetNumberOfEdges());
  double faces = static_cast<double>(input->GetNumberOfCells());
  for (int subdivisions = 0; vertices < needed && edges > 0 && subdivisions < 99; ++subdivisions)
  {
    vertices += edges;
    edges = 2.0 * edges + 3.0 * faces;
    faces *= 4.0;
  }
  return vertices;
}

// A large count in words: "850000", "12.4 million", "3.1e+04 billion".
std::string roughCount(double count)
{
  std::ostringstream text;
  text.precision(3);
  if (count < 1e6)
  {
    text << static_cast<long long>(count);
  }
  else if (count < 1e9)
  {
    text << count / 1e6 << " million";
  }
  else
  {
    text << count / 1e9 << " billion";
  }
  return text.str();
}

// Refuses a remeshing whose estimated need exceeds what the run may use.
bool remeshFits(RebuildResult& result, vtkSurface* input, const RemeshJobSettings& settings)
{
  const RemeshSettings& asked = settings.remeshing;
  const double clustered = clusteredVertices(input, asked);
  return checkMemoryNeed(result,
    "the remeshing of " + settings.name + " to " + std::to_string(asked.vertices) +
      " vertices (its surface subdivided to about " + roughCount(clustered) + " vertices)",
    remeshMemoryNeed(input, asked), settings.maxMemory,
    "ask fewer vertices, or a lower subsampling (" + std::to_string(asked.subsampling) +
      " input vertices per output vertex now)");
}

void recordInput(RebuildResult& result, vtkSurface* input)
{
  result.inputVertices = input->GetNumberOfPoints();
  result.inputFaces = input->GetNumberOfCells();
}

void recordOutput(RebuildResult& result, vtkSurface* output, vtkTimerLog* timer)
{
  timer->StopTimer();
  result.seconds = timer->GetElapsedTime();
  result.surface = output;
  result.report = propertyReport(output);
}
}

double remeshMemoryNeed(vtkSurface* input, const RemeshSettings& settings)
{
  return RemeshBytesPerClusteredVertex * clusteredVertices(input, settings);
}

JobOutcome RemeshJobSettings::check() const
{
  JobOutcome outcome;
  checkSetting(outcome, "vertices", this->remeshing.vertices, vertexRange) &&
    checkSetting(outcome, "gradation", this->remeshing.gradation, gradationRange) &&
    checkSetting(outcome, "subsampling", this->remeshing.subsampling, subsamplingRange) &&
    checkSetting(outcome, "relax", this->remeshing.relax, relaxRange) &&
    checkSetting(outcome, "max memory (megabytes)", this->maxMemory, memoryBudgetRange);
  return outcome;
}

JobOutcome SimplifyJobSettings::check() const
{
  JobOutcome outcome;
  checkSetting(outcome, "vertices", this->vertices, vertexRange);
  return outcome;
}

unsigned long remeshStageDoneEvent()
{
  return vtkIsotropicDiscreteRemeshing::StageDoneEvent;
}

RebuildResult remeshJob(vtkSurface* input, const RemeshJobSettings& settings, vtkCommand* observer)
{
  RebuildResult result;
  recordInput(result, input);
  if (!checkJob(result, input, settings) || !remeshFits(result, input, settings))
  {
    return result;
  }
  const JobErrors errors;
  const vtkSmartPointer<vtkPolyData> attributes = vertexAttributeSource(input);
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkSmartPointer<vtkSurface> output = remeshSurface(input, settings.remeshing, observer);
  if (!output || output->GetNumberOfCells() == 0)
  {
    errors.Fail(result, "the remeshing of " + settings.name + " gave no surface");
  }
  else if (checkRemeshedCount(result, input, output, settings))
  {
    result.warn(transferVertexAttributes(attributes, output));
    recordOutput(result, output, timer);
  }
  return result;
}

RebuildResult simplifyJob(vtkSurface* input, const SimplifyJobSettings& settings)
{
  RebuildResult result;
  recordInput(result, input);
  if (!checkJob(result, input, settings))
  {
    return result;
  }
  const vtkIdType before = countConnectedVertices(input);
  result.inputVertices = before;
  if (before < settings.vertices)
  {
    result.refuse(settings.name + " has " + std::to_string(before) +
      " vertices in its faces, fewer than the " + std::to_string(settings.vertices) +
      " asked; simplification only removes vertices");
    return result;
  }
  const JobErrors errors;
  const vtkSmartPointer<vtkPolyData> attributes = vertexAttributeSource(input);
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkManifoldSimplification> simplification;
  forwardToolkitErrors(simplification);
  simplification->SetInput(input);
  simplification->SetNumberOfOutputVertices(settings.vertices);
  simplification->Simplify();
  vtkSmartPointer<vtkSurface> output;
  output.TakeReference(input->CleanMemory());
  if (errors.Any())
  {
    errors.Fail(result, settings.name + " cannot be simplified");
  }
  else if (output->GetNumberOfPoints() != settings.vertices)
  {
    result.fail(settings.name + " stops at " + std::to_string(output->GetNumberOfPoints()) +
      " vertices, not the " + std::to_string(settings.vertices) +
      " asked: no further edge collapse keeps it manifold without turning a face over (a "
      "closed piece keeps at least 4 vertices, an open one 3)");
  }
  else
  {
    result.warn(transferVertexAttributes(attributes, output));
    recordOutput(result, output, timer);
  }
  return result;
}

DelaunayResult delaunayJob(vtkSurface* input, const std::string& name)
{
  DelaunayResult result;
  recordInput(result, input);
  if (!requireSurface(result, name, input->GetNumberOfCells()))
  {
    return result;
  }
  vtkNew<vtkTimerLog> timer;
  timer->StartTimer();
  vtkNew<vtkDelaunay> delaunay;
  delaunay->SetInputData(input);
  delaunay->DelaunayConform();
  result.flippedEdges = delaunay->GetNumberOfFlipedEdges();
  recordOutput(result, input, timer);
  return result;
}
}
