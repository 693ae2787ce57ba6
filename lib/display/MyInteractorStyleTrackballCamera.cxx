/*
 * Turns key presses in a RenderWindow into actions on that window, and passes every other key to
 * the toolkit's trackball style. OnChar takes the key from the interactor and, only when both a
 * window and its WindowKeyActions are set, offers it to HandleWindowKey. That tries the file keys,
 * then the display keys, then the remaining keys of the table, and each handler returns true when
 * it used the key. Every action reaches the window through the Actions object, so the style never
 * calls RenderWindow itself. Keys that ask a question read the answer through the prompt helpers
 * and change nothing when the answer is missing or invalid.
 */
#include "MyInteractorStyleTrackballCamera.h"

#include "Messages.h"
#include "WindowKeyActions.h"

#include <vtkActor.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkOBJExporter.h>
#include <vtkObjectFactory.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSTLWriter.h>
#include <vtkVRMLExporter.h>

#include <limits>
#include <sstream>

// Defines New() so that the toolkit's object factory may supply an override, and otherwise makes a
// plain instance.
vtkObjectFactoryNewMacro(MyInteractorStyleTrackballCamera);

namespace
{
// Works with any toolkit writer that takes SetInputData and SetFileName. With nothing displayed it
// prints an error naming the file and writes nothing.
template <typename Writer>
void writeDisplayedData(vtkPolyData* input, const char* fileName)
{
  if (!input)
  {
    lorandix::printError(std::string("Nothing is displayed: ") + fileName + " not written\n");
    return;
  }
  vtkNew<Writer> writer;
  writer->SetInputData(input);
  writer->SetFileName(fileName);
  writer->Write();
}

/** Asks a question and reads a whole number that fits in an int. */
bool askInteger(const std::string& prompt, int& value)
{
  lorandix::printMessage(prompt);
  long long answer = 0;
  // The answer is read as a long long so that a value outside int's range, such as 3000000000, is
  // refused instead of wrapped. On any refusal, value is left untouched.
  if (!lorandix::readIntegerAnswer(answer) || answer < std::numeric_limits<int>::min() ||
    answer > std::numeric_limits<int>::max())
  {
    lorandix::printError("Not a whole number: nothing changed\n");
    return false;
  }
  value = static_cast<int>(answer);
  return true;
}

// Reads one answer into word. On failure it prints an error and returns false, and the caller then
// does nothing.
bool askWord(const std::string& prompt, std::string& word)
{
  lorandix::printMessage(prompt);
  if (!lorandix::readAnswer(word))
  {
    lorandix::printError("No answer: nothing done\n");
    return false;
  }
  return true;
}
}

MyInteractorStyleTrackballCamera::~MyInteractorStyleTrackballCamera() = default;

void MyInteractorStyleTrackballCamera::OnChar()
{
  // Without an interactor the key is 0, which no handler matches, so it goes to the toolkit.
  const char key = this->Interactor ? this->Interactor->GetKeyCode() : 0;
  // The short-circuit keeps the handlers, which call through Actions without testing it, from
  // running before SetRenderWindow has given both a window and its actions.
  if (this->Window && this->Actions && this->HandleWindowKey(key))
  {
    return;
  }
  // Every key the window's table does not use reaches the toolkit's style here, after an empty
  // message.
  lorandix::printMessage("");
  this->Superclass::OnChar();
}

bool MyInteractorStyleTrackballCamera::HandleWindowKey(char key)
{
  // The three key sets do not overlap, so the order only decides which handler looks at a key
  // first.
  if (this->HandleFileKey(key) || this->HandleDisplayKey(key))
  {
    return true;
  }
  switch (key)
  {
    case '4':
      this->AskMagnificationFactor();
      return true;
    case '5':
      this->SaveCameraAsked();
      return true;
    case '6':
      this->LoadCameraAsked();
      return true;
    case 'E':
      this->AskInteractionsToSkip();
      return true;
    case 'v':
      this->PrintVertexAsked();
      return true;
    case 't':
      // The triangle's details come first, then the toolkit's own "t".
      this->PrintTriangleAsked();
      return false;
    default:
      return false;
  }
}

bool MyInteractorStyleTrackballCamera::HandleFileKey(char key)
{
  // The file names are fixed and relative, so each key overwrites, in the working directory, the
  // file it wrote before.
  RenderWindow* window = this->Window;
  switch (key)
  {
    case '0':
      writeDisplayedData<vtkPLYWriter>(this->Actions->GetInput(window), "mesh.ply");
      return true;
    case '7':
      writeDisplayedData<vtkPolyDataWriter>(this->Actions->GetInput(window), "mesh.vtk");
      return true;
    case '9':
      writeDisplayedData<vtkSTLWriter>(this->Actions->GetInput(window), "mesh.stl");
      return true;
    case '1':
      this->Actions->Capture(window, "Capture.jpg");
      return true;
    case '2':
      this->Actions->Capture(window, "Capture.eps");
      return true;
    case '3':
      this->Actions->Capture(window, "Capture.png");
      return true;
    case '8':
    {
      vtkNew<vtkOBJExporter> exporter;
      exporter->SetRenderWindow(this->Actions->GetvtkRenderWindow(window));
      // OBJ export takes a prefix, not a file name: the exporter adds its own extensions to
      // "mesh".
      exporter->SetFilePrefix("mesh");
      exporter->Write();
      return true;
    }
    case '_':
    {
      vtkNew<vtkVRMLExporter> exporter;
      exporter->SetRenderWindow(this->Actions->GetvtkRenderWindow(window));
      exporter->SetFileName("mesh.wrl");
      exporter->Write();
      return true;
    }
    default:
      return false;
  }
}

bool MyInteractorStyleTrackballCamera::HandleDisplayKey(char key)
{
  RenderWindow* window = this->Window;
  switch (key)
  {
    case '+':
      // Each press changes the edge line width by one. With no edges shown, the key does nothing.
      this->ChangeEdgesWidth(1);
      return true;
    case '-':
      this->ChangeEdgesWidth(-1);
      return true;
    case 'i':
    case 'I':
      this->Actions->SwitchDisplayIds(window);
      return true;
    case 'n':
    case 'N':
      this->Actions->EnableNormalMap(window);
      return true;
    case 'o':
    case 'O':
      this->Actions->SwitchOrientation(window);
      // Reversing the orientation does not render by itself, so this key renders afterwards.
      this->Actions->Render(window);
      return true;
    case 'x':
    case 'X':
      this->ToggleEdges();
      return true;
    case 'a':
      this->Actions->Render(window);
      return true;
    default:
      return false;
  }
}

void MyInteractorStyleTrackballCamera::ChangeEdgesWidth(double change)
{
  // No edges actor means nothing to widen. The width changes relative to its current value, e.g. 1
  // becomes 2 on '+', and any bound is left to the property.
  vtkActor* edges = this->Actions->GetEdgesActor(this->Window);
  if (!edges)
  {
    return;
  }
  edges->GetProperty()->SetLineWidth(edges->GetProperty()->GetLineWidth() + change);
  this->Actions->Render(this->Window);
}

void MyInteractorStyleTrackballCamera::ToggleEdges()
{
  // EdgesShown records only this style's own toggles and starts at 0, so the first press shows
  // edges. Edges added or removed by other calls are not reflected in it.
  this->EdgesShown = this->EdgesShown ? 0 : 1;
  if (this->EdgesShown)
  {
    this->Actions->DisplayInputEdges(this->Window);
  }
  else
  {
    // A null edge set makes the window remove its edges actor and add none.
    this->Actions->SetInputEdges(this->Window, nullptr);
  }
  this->Actions->Render(this->Window);
}

void MyInteractorStyleTrackballCamera::AskMagnificationFactor()
{
  int factor = 0;
  if (askInteger("Enter new magnification factor :", factor))
  {
    // The factor goes to the window unchanged; the window raises values below 1 to 1.
    this->Actions->SetCaptureMagnificationFactor(this->Window, factor);
  }
}

void MyInteractorStyleTrackballCamera::AskInteractionsToSkip()
{
  int count = 0;
  if (askInteger("Enter number of interactions to skip :", count))
  {
    // A count of 0 or below skips nothing, since the window only skips while its counter is
    // positive.
    this->Actions->SkipInteractions(this->Window, count);
  }
}

void MyInteractorStyleTrackballCamera::SaveCameraAsked()
{
  lorandix::printMessage("Save Camera (.view)\n");
  std::string name;
  if (askWord("Enter name  : ", name))
  {
    this->Actions->SaveCamera(this->Window, name.c_str());
  }
}

void MyInteractorStyleTrackballCamera::LoadCameraAsked()
{
  lorandix::printMessage("Load Camera\n");
  std::string name;
  if (!askWord("Enter name  : ", name))
  {
    return;
  }
  // The window renders whether or not loading worked; a failed load leaves the camera as it was.
  const int loaded = this->Actions->LoadCamera(this->Window, name.c_str());
  this->Actions->Render(this->Window);
  if (loaded)
  {
    lorandix::printMessage("Load " + name + "\t->\t[OK]\n");
  }
  else
  {
    lorandix::printMessage("Load" + name + "\t->\t[BUG]\n");
  }
}

void MyInteractorStyleTrackballCamera::PrintVertexAsked()
{
  int vertex = -1;
  if (!askInteger("Which Vertex do you want details from ? ", vertex))
  {
    return;
  }
  vtkPolyData* input = this->Actions->GetInput(this->Window);
  // Only existing point indices are accepted, e.g. 0 to 99 for 100 points. Negative answers are
  // refused too.
  if (!input || vertex < 0 || vertex >= input->GetNumberOfPoints())
  {
    lorandix::printError("No vertex " + std::to_string(vertex) + "\n");
    return;
  }
  double x[3];
  input->GetPoint(vertex, x);
  std::ostringstream line;
  line << "Coordinates : " << x[0] << " " << x[1] << " " << x[2] << "\n";
  lorandix::printMessage(line.str());
}

void MyInteractorStyleTrackballCamera::PrintTriangleAsked()
{
  int triangle = -1;
  if (!askInteger("Which triangle do you want details from? ", triangle))
  {
    return;
  }
  vtkPolyData* input = this->Actions->GetInput(this->Window);
  // The index runs over all cells of the data, of every cell kind, not only triangles.
  if (!input || triangle < 0 || triangle >= input->GetNumberOfCells())
  {
    lorandix::printError("No triangle " + std::to_string(triangle) + "\n");
    return;
  }
  vtkNew<vtkIdList> vertices;
  input->GetCellPoints(triangle, vertices);
  std::ostringstream line;
  line << "Vertices :";
  // At most three ids are printed, so a quad or a larger polygon shows only its first three
  // vertices.
  for (vtkIdType i = 0; i < vertices->GetNumberOfIds() && i < 3; ++i)
  {
    line << " " << vertices->GetId(i);
  }
  line << "\n";
  lorandix::printMessage(line.str());
}
