// Uses only the installed public header, as a host application would.

#include <lorandix/Lorandix.h>

#include <iostream>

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
  const bool ok = result.faces.size() == 1 && rest && enclosed;
  std::cout << (ok ? "host ok" : "host failed") << std::endl;
  return ok ? 0 : 1;
}
