#include "vtkTag.h"

#include <vtkObjectFactory.h>
#include <vtkType.h>

vtkObjectFactoryNewMacro(vtkTag);

vtkTag::vtkTag()
  : Tags(vtkIntArray::New())
  , Generation(0)
{
}

vtkTag::~vtkTag()
{
  this->Tags->Delete();
}

void vtkTag::SetNumberOfItems(int numberOfItems)
{
  this->Tags->SetNumberOfValues(numberOfItems);
  this->ResetCounter();
}

void vtkTag::Reset()
{
  // Incrementing past the largest int would overflow; starting over from
  // generation 0 needs every slot below it, hence the full rewrite.
  if (this->Generation == VTK_INT_MAX)
  {
    this->ResetCounter();
    return;
  }
  ++this->Generation;
}

void vtkTag::ResetCounter()
{
  this->Tags->FillValue(-1);
  this->Generation = 0;
}
