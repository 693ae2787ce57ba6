// Uses only the installed public headers, as a host application would.

#include <lorandix/FileJobs.h>
#include <lorandix/Lorandix.h>
#include <lorandix/LorandixMessages.h>
#include <lorandix/vtkSurface.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>

#include <iostream>
#include <string>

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
  const bool ok = result.faces.size() == 1 && rest && enclosed && surface->GetNumberOfEdges() == 5 &&
    heard.rfind("error: cut: picked vertex 99", 0) == 0 && jobsOk;
  std::cout << (ok ? "host ok" : "host failed") << std::endl;
  return ok ? 0 : 1;
}
