#ifndef LORANDIX_TOOLKITMESSAGESHELD_H
#define LORANDIX_TOOLKITMESSAGESHELD_H

#include <vtkObject.h>

namespace lorandix
{
/**
 * Holds back the toolkit's error and warning output while it lives, for a
 * step whose failure the library states in its own one line.
 */
class ToolkitMessagesHeld
{
public:
  ToolkitMessagesHeld()
    : Displayed(vtkObject::GetGlobalWarningDisplay())
  {
    vtkObject::GlobalWarningDisplayOff();
  }
  ~ToolkitMessagesHeld() { vtkObject::SetGlobalWarningDisplay(this->Displayed); }
  ToolkitMessagesHeld(const ToolkitMessagesHeld&) = delete;
  ToolkitMessagesHeld& operator=(const ToolkitMessagesHeld&) = delete;

private:
  const int Displayed;
};
}

#endif
