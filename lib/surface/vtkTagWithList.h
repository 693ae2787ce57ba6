#ifndef LORANDIX_VTKTAGWITHLIST_H
#define LORANDIX_VTKTAGWITHLIST_H

/**
 * vtkTagWithList: a vtkTag that also lists the items tagged since the last
 * Reset, in the order they were first tagged.
 *
 * An item enters the list when it is tagged while untagged, so tagging it
 * again lists it once, but tagging it again after UnTag lists it a second
 * time: UnTag does not remove an item from the list. Reset empties the list;
 * SetNumberOfItems does not, so call Reset after resizing a tag that was
 * already used.
 *
 * Tag and Reset hide those of vtkTag rather than override them: use the tag
 * through a vtkTagWithList pointer for the list to be kept.
 */

#include "lorandix_export.h"
#include "vtkTag.h"

#include <vtkIdList.h>

class LORANDIX_EXPORT vtkTagWithList : public vtkTag
{
public:
  static vtkTagWithList* New();
  vtkTypeMacro(vtkTagWithList, vtkTag);

  /** Tags the item, appending it to the list when it was not tagged yet. */
  void Tag(vtkIdType item)
  {
    if (!this->IsTagged(item))
    {
      this->TaggedItems->InsertNextId(item);
    }
    this->vtkTag::Tag(item);
  }

  /** Empties the list, then untags every item as vtkTag::Reset does. */
  void Reset();

  /** The items tagged since the last Reset, in tagging order (owned by the tag). */
  virtual vtkIdList* GetTaggedItems();

protected:
  vtkTagWithList();
  ~vtkTagWithList() override;

  vtkIdList* TaggedItems;

private:
  vtkTagWithList(const vtkTagWithList&) = delete;
  void operator=(const vtkTagWithList&) = delete;
};

#endif
