#ifndef LORANDIX_TESTS_POISSONFIXTURES_H
#define LORANDIX_TESTS_POISSONFIXTURES_H

// The state of the calling thread that the reconstruction filter sets up for
// a run of the Poisson engine, for tests that drive the engine's steps
// themselves.

#include "OctNode.h"

#include <gtest/gtest.h>

namespace fixtures
{
/**
 * Children from blocks of 4096 nodes and node data in index mode while the
 * test runs, as in a filter run; plain arrays again afterwards.
 */
class PoissonEngineRun : public ::testing::Test
{
protected:
  void SetUp() override
  {
    poisson::OctNode::SetAllocator(4096);
    poisson::OctNode::UseIndex = true;
  }
  void TearDown() override
  {
    poisson::OctNode::SetAllocator(0);
    poisson::OctNode::UseIndex = true;
  }
};
}

#endif
