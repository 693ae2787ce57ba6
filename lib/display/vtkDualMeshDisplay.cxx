/*
 * Builds a display surface that cuts every active triangle of the input into six pieces, two per
 * corner, and gives each piece its corner's integer, so each vertex's value fills a region around
 * it in the owned window. SetInputData drops any built surface. Update builds one through
 * CreateDual only when none exists, then always runs ApplyColors, so new colours rewrite the cell
 * scalars without rebuilding. Input and colours are held through Register and UnRegister, while
 * the object owns both the window and the built surface.
 */
#include "vtkDualMeshDisplay.h"

#include "Messages.h"
#include "RenderWindow.h"
#include "vtkSurface.h"

#include <vtkCellData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>

#include <vector>

vtkObjectFactoryNewMacro(vtkDualMeshDisplay);

vtkDualMeshDisplay::vtkDualMeshDisplay()
  : DisplayWindow(RenderWindow::New())
  , Colors(nullptr)
  , Input(nullptr)
  , Output(nullptr)
{
}

vtkDualMeshDisplay::~vtkDualMeshDisplay()
{
  // SetInputData(nullptr) below also deletes the built surface besides releasing the input.
  this->DisplayWindow->Delete();
  this->SetColors(nullptr);
  this->SetInputData(nullptr);
}

void vtkDualMeshDisplay::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Input: " << this->Input << "\n";
  os << indent << "Colors: " << this->Colors << "\n";
  os << indent << "Output: " << this->Output << "\n";
}

void vtkDualMeshDisplay::SetInputData(vtkSurface* input)
{
  // Any call, even with the same input, deletes Output, so the next Update rebuilds the pieces.
  if (this->Input)
  {
    this->Input->UnRegister(this);
  }
  if (this->Output)
  {
    this->Output->Delete();
    this->Output = nullptr;
  }
  this->Input = input;
  if (input)
  {
    input->Register(this);
  }
}

void vtkDualMeshDisplay::SetColors(vtkIntArray* colors)
{
  if (this->Colors)
  {
    this->Colors->UnRegister(this);
  }
  this->Colors = colors;
  if (colors)
  {
    colors->Register(this);
  }
}

// Null when no input is set, because Update returns before building anything.
vtkSurface* vtkDualMeshDisplay::GetOutput()
{
  this->Update();
  return this->Output;
}

void vtkDualMeshDisplay::Update()
{
  if (!this->Input)
  {
    return;
  }
  if (!this->Output)
  {
    this->CreateDual();
  }
  // Runs on every Update, so colours changed in place show after the next call.
  this->ApplyColors();
}

void vtkDualMeshDisplay::CreateDual()
{
  vtkSurface* input = this->Input;
  const vtkIdType numberOfVertices = input->GetNumberOfPoints();
  const vtkIdType numberOfEdges = input->GetNumberOfEdges();
  const vtkIdType numberOfFaces = input->GetNumberOfCells();
  this->Output = vtkSurface::New();
  vtkSurface* output = this->Output;
  // The counts are V+E+F vertices, 6F faces and 3F+E. A lone triangle gives 7, 6 and 6.
  output->Init(static_cast<int>(numberOfVertices + numberOfEdges + numberOfFaces),
    static_cast<int>(6 * numberOfFaces), static_cast<int>(3 * numberOfFaces + numberOfEdges));
  // Pieces follow the orientation of their face, even on a surface whose
  // faces disagree.
  output->SetOrientationOff();
  // The window gets the surface while it is still empty; the vertices and faces are added
  // afterwards, and the final Modified marks the change.
  this->DisplayWindow->SetInputData(output);

  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    output->AddVertex(input->GetPoint(v));
  }
  // Deleted edges and faces get no vertex, so with every element active the
  // midpoint of edge e is vertex V + e and the centroid of face f is V + E + f.
  std::vector<vtkIdType> midpoint(numberOfEdges, -1);
  for (vtkIdType e = 0; e < numberOfEdges; ++e)
  {
    if (input->IsEdgeActive(e))
    {
      vtkIdType a;
      vtkIdType b;
      input->GetEdgeVertices(e, a, b);
      double x[3];
      for (int i = 0; i < 3; ++i)
      {
        // With a at (0,0,0) and b at (2,0,0), the midpoint is (1,0,0).
        x[i] = 0.5 * (input->GetPoint(a)[i] + input->GetPoint(b)[i]);
      }
      midpoint[e] = output->AddVertex(x);
    }
  }
  std::vector<vtkIdType> centroid(numberOfFaces, -1);
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    if (input->IsFaceActive(f))
    {
      vtkIdType p[3];
      input->GetFaceVertices(f, p[0], p[1], p[2]);
      double x[3] = { 0, 0, 0 };
      for (vtkIdType corner : p)
      {
        for (int i = 0; i < 3; ++i)
        {
          x[i] += input->GetPoint(corner)[i] / 3.0;
        }
      }
      centroid[f] = output->AddVertex(x);
    }
  }
  for (vtkIdType f = 0; f < numberOfFaces; ++f)
  {
    if (centroid[f] < 0)
    {
      continue;
    }
    vtkIdType p0;
    vtkIdType p1;
    vtkIdType p2;
    input->GetFaceVertices(f, p0, p1, p2);
    // IsEdge's result serves as the edge index into midpoint. The edges of an active face are
    // active, so their midpoints exist.
    const vtkIdType m01 = midpoint[input->IsEdge(p0, p1)];
    const vtkIdType m12 = midpoint[input->IsEdge(p1, p2)];
    const vtkIdType m20 = midpoint[input->IsEdge(p2, p0)];
    const vtkIdType g = centroid[f];
    // The two pieces at each corner keep the face's winding, and the corner order p0, p1, p2 is
    // the order ApplyColors relies on.
    output->AddFace(p0, m01, g);
    output->AddFace(p0, g, m20);
    output->AddFace(p1, m12, g);
    output->AddFace(p1, g, m01);
    output->AddFace(p2, g, m12);
    output->AddFace(p2, m20, g);
  }
  output->Modified();
}

void vtkDualMeshDisplay::ApplyColors()
{
  if (!this->Colors)
  {
    return;
  }
  vtkSurface* input = this->Input;
  // A shorter array would be read past its end, so the display keeps its previous colours instead.
  if (this->Colors->GetNumberOfTuples() < input->GetNumberOfPoints())
  {
    lorandix::printError("vtkDualMeshDisplay: " +
      std::to_string(this->Colors->GetNumberOfTuples()) + " colours for " +
      std::to_string(input->GetNumberOfPoints()) + " vertices, the display is not coloured\n");
    return;
  }
  vtkSurface* output = this->Output;
  auto* pieces = vtkIntArray::SafeDownCast(output->GetCellData()->GetScalars());
  // An existing integer array of the right length is reused; anything else is replaced by a new
  // one.
  if (!pieces || pieces->GetNumberOfTuples() != output->GetNumberOfCells())
  {
    vtkNew<vtkIntArray> created;
    created->SetNumberOfValues(output->GetNumberOfCells());
    output->GetCellData()->SetScalars(created);
    pieces = created;
  }
  // Walks the pieces in CreateDual's order, six per active face with deleted faces skipped in
  // both. A face (4, 7, 9) with colours 1, 2, 3 gives 1, 1, 2, 2, 3, 3.
  vtkIdType piece = 0;
  for (vtkIdType f = 0; f < input->GetNumberOfCells(); ++f)
  {
    if (!input->IsFaceActive(f))
    {
      continue;
    }
    vtkIdType p[3];
    input->GetFaceVertices(f, p[0], p[1], p[2]);
    for (vtkIdType corner : p)
    {
      const int color = this->Colors->GetValue(corner);
      pieces->SetValue(piece++, color);
      pieces->SetValue(piece++, color);
    }
  }
  pieces->Modified();
}
