#ifndef LORANDIX_BATCHPLAN_H
#define LORANDIX_BATCHPLAN_H

// The inputs of a batch: the files named, the mesh files of the folders named
// and the paths listed in text files, each with the output the batch writes
// for it, or the reason it is refused before any job runs.

#include "BatchTask.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lorandix
{
/** An input and the output the batch writes for it. */
struct BatchItem
{
  std::string input;
  std::string output;
  /**
   * Why the input is refused before any job runs (missing, of no mesh
   * format, an output taken twice); empty when it runs.
   */
  std::string problem;
};

/** The inputs of a batch, in order, and where their outputs go. */
struct BatchPlan
{
  std::vector<BatchItem> items;
};

/**
 * Expands the inputs: a file of a format the library reads is itself, a
 * folder gives its mesh files (not those of its sub-folders), and any other
 * file lists paths, one a line (blank lines and lines starting with # left
 * out; relative paths are taken from the list's folder). The inputs come in
 * the order given, a folder's in the order of their names; an input named
 * twice runs once. Each output is the input's name with the job's extension
 * in `outputFolder`; of inputs that would write the same output all but the
 * first are refused, as are names that are neither mesh files nor folders.
 */
BatchPlan planBatch(const BatchJobSettings& settings, const std::vector<std::string>& inputs,
  const std::string& outputFolder);

/**
 * The places of the plan's items in the order to start them: the items
 * refused first (they end at once), then the largest input files first (ties
 * in the plan's order), so that the inputs a pool of workers takes last are
 * short and the workers end together.
 */
std::vector<std::size_t> largestFirst(const BatchPlan& plan);
}

#endif
