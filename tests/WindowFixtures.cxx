/*
 * Makes each vtkRenderWindowInteractor created while a NonBlockingInteraction lives a
 * ReturningInteractor, whose Start only increments a shared counter. The constructor resets that
 * counter and registers an overriding factory. The destructor unregisters it and re-enables all
 * overrides of the interactor class.
 */
#include "WindowFixtures.h"

#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkVersion.h>

namespace
{
// Reset by each NonBlockingInteraction constructor and read by GetNumberOfLoops.
int loopsStarted = 0;

/** An interactor whose event loop ends as soon as it starts. */
class ReturningInteractor : public vtkRenderWindowInteractor
{
public:
  static ReturningInteractor* New();
  vtkTypeMacro(ReturningInteractor, vtkRenderWindowInteractor);

  // Skipping the base Start means no event loop runs, so a test that starts a window's interactor
  // returns at once.
  void Start() override { ++loopsStarted; }

protected:
  ReturningInteractor() = default;
};
vtkStandardNewMacro(ReturningInteractor);

vtkObject* createReturningInteractor()
{
  return ReturningInteractor::New();
}

class ReturningInteractorFactory : public vtkObjectFactory
{
public:
  static ReturningInteractorFactory* New();
  vtkTypeMacro(ReturningInteractorFactory, vtkObjectFactory);
  const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
  const char* GetDescription() override { return "interactors that do not wait"; }

protected:
  ReturningInteractorFactory()
  {
    this->RegisterOverride("vtkRenderWindowInteractor", "ReturningInteractor",
      "interactor that does not wait", 1, createReturningInteractor);
  }
};
vtkStandardNewMacro(ReturningInteractorFactory);

ReturningInteractorFactory* factory = nullptr;
}

namespace fixtures
{
NonBlockingInteraction::NonBlockingInteraction()
{
  loopsStarted = 0;
  factory = ReturningInteractorFactory::New();
  // The toolkit's own X interactor is registered first; switch it off so
  // that this factory's interactor is the one created.
  vtkObjectFactory::SetAllEnableFlags(0, "vtkRenderWindowInteractor");
  vtkObjectFactory::RegisterFactory(factory);
  // Re-enables just this override, because the earlier call switched off every registered override
  // of the class.
  vtkObjectFactory::SetAllEnableFlags(1, "vtkRenderWindowInteractor", "ReturningInteractor");
}

NonBlockingInteraction::~NonBlockingInteraction()
{
  vtkObjectFactory::UnRegisterFactory(factory);
  factory->Delete();
  factory = nullptr;
  // Undoes the blanket disable, so later code gets the toolkit's own interactor again.
  vtkObjectFactory::SetAllEnableFlags(1, "vtkRenderWindowInteractor");
}

int NonBlockingInteraction::GetNumberOfLoops() const
{
  return loopsStarted;
}
}
