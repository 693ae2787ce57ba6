#include "vtkTagWithList.h"

#include <vtkObjectFactory.h>

vtkObjectFactoryNewMacro(vtkTagWithList);

vtkTagWithList::vtkTagWithList()
  : TaggedItems(vtkIdList::New())
{
}

vtkTagWithList::~vtkTagWithList()
{
  this->TaggedItems->Delete();
}

void vtkTagWithList::Reset()
{
  // Reset keeps the list's memory, so a new traversal does not reallocate it.
  this->TaggedItems->Reset();
  this->vtkTag::Reset();
}

vtkIdList* vtkTagWithList::GetTaggedItems()
{
  return this->TaggedItems;
}
