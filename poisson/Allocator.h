#ifndef LORANDIX_POISSON_ALLOCATOR_H
#define LORANDIX_POISSON_ALLOCATOR_H

/**
 * Allocator: hands out runs of default-constructed elements from blocks of a
 * fixed size, so that a tree or a matrix built and thrown away as a whole costs
 * one allocation per block instead of one per node or row.
 *
 * Elements are never given back one by one: Reset releases every block,
 * RollBack re-initialises the elements and hands out the same blocks again.
 * A request that cannot be met (larger than a block, or a block that cannot be
 * allocated) prints its message to standard error and returns null, leaving
 * the allocator as it was, so the caller can give up its run and the
 * allocator still serves the next one.
 *
 * A limit on the number of blocks (0, the default, means none) makes block
 * creation past it fail like exhausted memory; it bounds the memory of a run
 * and lets the failure path be exercised.
 */

#include "Messages.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace poisson
{
template <class T>
class Allocator
{
public:
  Allocator() = default;
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  /** Releases every block; block size, block index and remaining count become 0. */
  void reset()
  {
    this->Blocks.clear();
    this->BlockSize = 0;
    this->Index = 0;
    this->Remains = 0;
  }

  /** Resets, then prepares to hand out elements from blocks of blockSize. */
  void set(int blockSize)
  {
    this->reset();
    this->BlockSize = blockSize;
    this->Index = -1;
    this->Remains = 0;
  }

  /**
   * Re-initialises every element of every block and hands elements out again
   * from the first block, keeping the blocks.
   */
  void rollBack()
  {
    for (std::unique_ptr<T[]>& block : this->Blocks)
    {
      for (int i = 0; i < this->BlockSize; ++i)
      {
        block[i] = T();
      }
    }
    this->Index = this->Blocks.empty() ? -1 : 0;
    this->Remains = this->Blocks.empty() ? 0 : this->BlockSize;
  }

  /**
   * The next `count` consecutive elements, moving to the next block (created
   * when needed) when the current one has fewer left. Null when count exceeds
   * the block size or a block cannot be created.
   */
  T* newElements(int count = 1)
  {
    if (count > this->BlockSize)
    {
      lorandix::printError("Allocator Error, elements bigger than block-size: " +
        std::to_string(count) + ">" + std::to_string(this->BlockSize) + "\n");
      return nullptr;
    }
    if (count > this->Remains)
    {
      if (this->Index == static_cast<int>(this->Blocks.size()) - 1 && !this->addBlock())
      {
        lorandix::printError("Failed to allocate memory\n");
        return nullptr;
      }
      ++this->Index;
      this->Remains = this->BlockSize;
    }
    T* elements = &this->Blocks[this->Index][this->BlockSize - this->Remains];
    this->Remains -= count;
    return elements;
  }

  int blockSize() const { return this->BlockSize; }
  int blockCount() const { return static_cast<int>(this->Blocks.size()); }
  /** Index of the block elements are handed out from (-1 before the first). */
  int blockIndex() const { return this->Index; }
  int remaining() const { return this->Remains; }

  /** Largest number of blocks that may exist (0: unlimited). */
  void setMaximumBlockCount(int count) { this->MaximumBlockCount = count; }

private:
  /** Appends a block of default-constructed elements; false when that fails. */
  bool addBlock()
  {
    if (this->MaximumBlockCount > 0 && this->blockCount() >= this->MaximumBlockCount)
    {
      return false;
    }
    try
    {
      std::unique_ptr<T[]> block(new T[this->BlockSize]);
      this->Blocks.push_back(std::move(block));
    }
    catch (const std::bad_alloc&)
    {
      return false;
    }
    return true;
  }

  std::vector<std::unique_ptr<T[]>> Blocks;
  int BlockSize = 0;
  int Index = 0;
  int Remains = 0;
  int MaximumBlockCount = 0;
};
}

#endif
