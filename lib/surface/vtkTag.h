#ifndef LORANDIX_VTKTAG_H
#define LORANDIX_VTKTAG_H

/**
 * vtkTag: a set of markers over the items 0 .. n-1 that is cleared in
 * constant time.
 *
 * A local traversal of a surface (a ring or distance neighbourhood) marks the
 * vertices and faces it has visited. Restarting such a traversal for every
 * element of a large surface must not cost a pass over all markers, so the
 * tag keeps a generation number instead of booleans: tagging an item writes
 * the current generation into its slot, an item is tagged when its slot holds
 * the current generation, and Reset untags everything by moving to the next
 * generation. Only when the generation reaches the largest int does Reset
 * rewrite all slots, once every 2^31 - 1 resets.
 *
 * SetNumberOfItems must be called before any other operation. Item ids must
 * lie in [0, n); they are not checked.
 */

#include "lorandix_export.h"

#include <vtkIntArray.h>
#include <vtkObject.h>

class LORANDIX_EXPORT vtkTag : public vtkObject
{
public:
  static vtkTag* New();
  vtkTypeMacro(vtkTag, vtkObject);

  /**
   * Makes room for n items, all untagged, and restarts the generation count
   * at 0. Items tagged before are forgotten.
   */
  void SetNumberOfItems(int numberOfItems);

  /** Untags every item in constant time (except once every 2^31 - 1 calls). */
  void Reset();

  /** Tags the item in the current generation. */
  void Tag(vtkIdType item) { this->Tags->SetValue(item, this->Generation); }

  /** Untags the item without touching the others. */
  void UnTag(vtkIdType item) { this->Tags->SetValue(item, this->Generation - 1); }

  /** True when the item was tagged since the last Reset. */
  bool IsTagged(vtkIdType item) { return this->Tags->GetValue(item) == this->Generation; }

protected:
  vtkTag();
  ~vtkTag() override;

  /** Untags every item by rewriting all slots, and restarts the generation at 0. */
  void ResetCounter();

  // Per item, the generation in which it was last tagged (-1: never).
  vtkIntArray* Tags;
  // Items whose slot holds this value are tagged.
  int Generation;

private:
  vtkTag(const vtkTag&) = delete;
  void operator=(const vtkTag&) = delete;
};

#endif
