#ifndef LORANDIX_PYTHON_PROGRESSBAR_H
#define LORANDIX_PYTHON_PROGRESSBAR_H

// The bar that `progress=True` shows while a job runs.

#include <pybind11/pybind11.h>

namespace lorandix
{
namespace python
{
/**
 * A tqdm progress bar on standard error, or None (with a warning record of
 * the logger "lorandix") when tqdm is not installed. Needs the interpreter
 * lock.
 */
pybind11::object openProgressBar();

/** progress(stage, fraction) moving the bar: the stage as its text, the fraction as its length. */
pybind11::object progressBarCallable(const pybind11::object& bar);

/** Closes the bar (nothing for None); needs the interpreter lock. */
void closeProgressBar(pybind11::object& bar);
}
}

#endif
