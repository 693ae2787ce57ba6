// Uses only the installed public headers, as a host application would.

#include <lorandix/AirwayJobs.h>
#include <lorandix/FileJobs.h>
#include <lorandix/Lorandix.h>
#include <lorandix/LorandixMessages.h>
#include <lorandix/ReconstructionJobs.h>
#include <lorandix/vtkSurface.h>

#include <vtkCellArray.h>
#include <vtkCylinderSource.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <iostream>
#include <string>

namespace
{
// A unit sphere through the reconstruction, with a small recipe so that it is
// quick: one closed surface facing outwards, about as large as the input.
bool reconstructsASphere()
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(1.0);
  sphere->SetThetaResolution(24);
  sphere->SetPhiResolution(24);
  sphere->Update();
  lorandix::ReconJobSettings settings;
  settings.name = "the sphere";
  settings.recipe.remeshedVertices = 2000;
  settings.recipe.depth = 6;
  const lorandix::ClosedSurfaceResult result = lorandix::reconJob(sphere->GetOutput(), settings);
  if (!result.ok())
  {
    std::cout << "recon: " << result.error << std::endl;
    return false;
  }
  double bounds[6];
  result.surface->GetBounds(bounds);
  return result.soundness.closed && result.soundness.facingOutwards &&
    result.soundness.components == 1 && result.following.follows &&
    std::abs(bounds[1] - 1.0) < 0.05 && std::abs(bounds[0] + 1.0) < 0.05;
}

// An open tube of radius 1 along z, 4 high, through the airway profile: each
// slice's section is the tube's cross-section, its two ends are openings.
bool profilesATube()
{
  vtkNew<vtkCylinderSource> cylinder;
  cylinder->SetRadius(1.0);
  cylinder->SetHeight(4.0);
  cylinder->SetResolution(64);
  cylinder->CappingOff();
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(cylinder->GetOutputPort());
  triangles->Update();
  // The cylinder stands along y; the profile measures along z.
  vtkPolyData* tube = triangles->GetOutput();
  for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i)
  {
    double p[3];
    tube->GetPoint(i, p);
    tube->GetPoints()->SetPoint(i, p[0], p[2], p[1]);
  }
  const lorandix::AirwayMesh mesh(tube);
  lorandix::ProfileJobSettings settings;
  settings.slices = 4;
  settings.method = lorandix::ProfileMethod::Plane;
  const lorandix::ProfileResult profile = lorandix::profileJob(mesh, settings);
  if (!profile.ok())
  {
    std::cout << "profile: " << profile.error << std::endl;
    return false;
  }
  // The tube's sections are regular 64-gons of radius 1.
  const double polygon = 32 * std::sin(3.14159265358979 / 32);
  bool areas = profile.areas.size() == 4;
  for (double area : profile.areas)
  {
    areas = areas && std::abs(area - polygon) < 1e-4 * polygon;
  }
  return areas && mesh.GetNumberOfPoints() == tube->GetNumberOfPoints() &&
    profile.mesh.ToPolyData()->GetNumberOfPolys() == mesh.GetNumberOfFaces() &&
    profile.openings == 2;
}
}

int main()
{
  Tessarq square;
  square.points = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
  square.faces = { { 0, 1, 2 }, { 0, 2, 3 } };
  Tessarq result;
  deleteVertex(square, { 3 }, result);
  vtkSmartPointer<vtkPolyData> nothing;
  vtkSmartPointer<vtkPolyData> rest;
  vtkSmartPointer<vtkPolyData> enclosed;
  extractEyeandFace(nothing, { 0, 1 }, rest, enclosed);
  vtkNew<vtkPoints> points;
  for (const auto& p : square.points)
  {
    points->InsertNextPoint(p[0], p[1], p[2]);
  }
  vtkNew<vtkCellArray> triangles;
  for (const auto& f : square.faces)
  {
    const vtkIdType ids[3] = { f[0], f[1], f[2] };
    triangles->InsertNextCell(3, ids);
  }
  vtkNew<vtkPolyData> polyData;
  polyData->SetPoints(points);
  polyData->SetPolys(triangles);
  vtkNew<vtkSurface> surface;
  surface->CreateFromPolyData(polyData);
  // The library's refusal reaches the host's own sink.
  std::string heard;
  setLorandixMessageSink([&heard](LorandixMessageLevel level, const std::string& text) {
    heard += lorandixMessageLevelName(level) + (": " + text);
  });
  Tessarq enclosedPiece;
  Tessarq restPiece;
  extractMesh(square, { 0, 99 }, enclosedPiece, restPiece);
  setLorandixMessageSink(LorandixMessageSink());
  // Jobs through the job layer, as the program and the Python module run
  // them: the figures of a surface, and a refusal with its message.
  const lorandix::InfoResult info = lorandix::infoJob(polyData);
  const lorandix::SurfaceResult missing = lorandix::readSurfaceJob({ "/no/such/mesh.off", false });
  const std::string report = lorandix::infoReport("square", info);
  const bool jobsOk = info.ok() && info.vertices == 4 && info.faces == 2 && info.edges == 5 &&
    info.boundaryLoops == 1 && report.rfind("square", 0) == 0 && !missing.ok() && missing.status == lorandix::JobStatus::Failed &&
    missing.error == "cannot read /no/such/mesh.off: no such file";
  const bool recon = reconstructsASphere();
  const bool airway = profilesATube();
  std::cout << "reconstruction " << (recon ? "ok" : "failed") << ", airway profile "
            << (airway ? "ok" : "failed") << std::endl;
  const bool ok = result.faces.size() == 1 && rest && enclosed && surface->GetNumberOfEdges() == 5 &&
    heard.rfind("error: cut: picked vertex 99", 0) == 0 && jobsOk && recon && airway;
  std::cout << (ok ? "host ok" : "host failed") << std::endl;
  return ok ? 0 : 1;
}
