#ifndef LORANDIX_PYTHON_BATCHFUNCTIONS_H
#define LORANDIX_PYTHON_BATCHFUNCTIONS_H

// The batch of the Python module: the whole batch on the library's pool of
// threads, and its parts for a cluster (the plan, one input's job, the
// summary), each input's row as a dict.

#include <pybind11/pybind11.h>

namespace lorandix
{
namespace python
{
/** Adds batch, batch_plan, batch_item and write_batch_summary to the module. */
void addBatchFunctions(pybind11::module_& module);
}
}

#endif
