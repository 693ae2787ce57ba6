/*
 * Shows job progress as a tqdm bar on standard error. openProgressBar creates the bar, or returns
 * None when tqdm cannot be imported; progressBarCallable wraps it in a callable taking a stage and
 * a fraction; closeProgressBar closes it and resets the caller's handle.
 */
#include "ProgressBar.h"

#include <cmath>
#include <string>

namespace py = pybind11;

namespace lorandix
{
namespace python
{
namespace
{
// The bar counts hundredths of the job.
constexpr int BarSteps = 100;
}

py::object openProgressBar()
{
  py::object tqdm;
  try
  {
    tqdm = py::module_::import("tqdm").attr("tqdm");
  }
  catch (py::error_already_set& missing)
  {
    // Only an ImportError means tqdm is absent; any other failure while importing propagates.
    if (!missing.matches(PyExc_ImportError))
    {
      throw;
    }
    py::module_::import("logging").attr("getLogger")("lorandix").attr("warning")(
      "progress=True shows a bar with tqdm, which is not installed (Debian: python3-tqdm)");
    return py::none();
  }
  return tqdm(py::arg("total") = BarSteps, py::arg("file") = py::module_::import("sys").attr("stderr"),
    py::arg("bar_format") = "{desc}: {percentage:3.0f}%|{bar}| {elapsed}", py::arg("desc") = "lorandix");
}

py::object progressBarCallable(const py::object& bar)
{
  return py::cpp_function([bar](const std::string& stage, double fraction) {
    bar.attr("set_description_str")(stage, py::arg("refresh") = false);
    // The fraction is clamped to [0, 1], then scaled: 0.456 gives lround(45.6) = 46, -0.2 gives 0
    // and 1.3 gives 100.
    bar.attr("n") = static_cast<int>(std::lround(BarSteps * std::fmin(std::fmax(fraction, 0.0), 1.0)));
    bar.attr("refresh")();
  });
}

void closeProgressBar(py::object& bar)
{
  if (!bar.is_none())
  {
    bar.attr("close")();
    // Once the handle is None, a second close does nothing.
    bar = py::none();
  }
}
}
}
