/*
 * Exposes the batch jobs to Python as four module functions: batch runs every input on the
 * library's pool of threads, while batch_plan, batch_item and write_batch_summary let a caller
 * spread the same work over separate processes. Each function first turns the keyword dict into
 * job settings through jobSettings, which consumes the keys it knows and rejects any leftovers.
 * Each input's result comes back as a dict built by rowDict, and rowOfDict reads such dicts back
 * for the summary file, so the two must agree on keys. During batch, a RowReport is shared by
 * reference with the pool's row callback and holds any Python exception until the pool has
 * stopped.
 */
#include "BatchFunctions.h"

#include "BatchItemRun.h"
#include "BatchJob.h"
#include "BatchSummary.h"
#include "JobSupport.h"
#include "ProgressBar.h"

#include <pybind11/stl.h>

#include <cmath>
#include <exception>
#include <string>
#include <vector>

namespace lorandix
{
namespace python
{
namespace
{
// Moves one option from the dict into the setting. The key is popped only after a successful cast,
// so whatever is left in the dict afterwards was never recognised; a failing cast raises before
// the assignment, leaving the setting unchanged.
template <class T>
void take(py::dict& options, const char* key, T& setting)
{
  if (options.contains(key))
  {
    setting = options[key].cast<T>();
    options.attr("pop")(key);
  }
}

// The job and its options as batch() takes them by keyword: the names of the
// single jobs' keywords.
BatchJobSettings jobSettings(const std::string& job, const py::dict& given)
{
  BatchJobSettings settings;
  // batchTaskNamed fills settings.task on success; an unknown job name is refused before any
  // option is read.
  if (!batchTaskNamed(job, settings.task))
  {
    throw py::value_error("no job " + job + "; give one of " + batchTaskNames());
  }
  // Works on a copy so that popping the recognised keys leaves the caller's dict as it was.
  py::dict options(given.attr("copy")());
  RemeshSettings& remeshing = settings.remeshing;
  take(options, "vertices", remeshing.vertices);
  take(options, "quadric", remeshing.quadric);
  take(options, "gradation", remeshing.gradation);
  take(options, "subsampling", remeshing.subsampling);
  take(options, "force_manifold", remeshing.forceManifold);
  take(options, "boundary_fixing", remeshing.boundaryFixing);
  take(options, "relax", remeshing.relax);
  // The job-level vertex count follows the remeshing one, including its default when "vertices" is
  // not given.
  settings.vertices = remeshing.vertices;
  take(options, "min_edge", settings.minimumEdgeLength);
  take(options, "depth", settings.depth);
  take(options, "slices", settings.slices);
  take(options, "scale", settings.scale);
  take(options, "format", settings.format);
  std::string method = "band";
  take(options, "method", method);
  // "band" is the default; "tree" is a name profileMethodNamed accepts but batch() refuses, so it
  // raises the same ValueError as an unknown name.
  if (!profileMethodNamed(method, settings.method) || method == "tree")
  {
    throw py::value_error("method must be band, plane or perpendicular, not " + method);
  }
  // Any key still present was not consumed by a take() above; for example {"vertices": 5000,
  // "verts": 1} raises TypeError listing ['verts'].
  if (!options.empty())
  {
    throw py::type_error("batch() got unexpected options: " +
      py::str(py::list(options.attr("keys")())).cast<std::string>());
  }
  // Checks of the combined settings raise ValueError or JobError through raiseIfFailed.
  raiseIfFailed(settings.check());
  return settings;
}

py::object orNone(bool known, py::object value)
{
  return known ? value : py::none();
}

// The four measured figures become None when the row was not measured, and seconds is None for
// refused or skipped rows, which never ran. The task's extra figures follow under their own names.
py::dict rowDict(const BatchRow& row)
{
  py::dict dict;
  dict["file"] = row.file;
  dict["output"] = row.output;
  dict["status"] = batchStatusName(row.status);
  dict["message"] = row.message;
  dict["vertices"] = orNone(row.measured, py::int_(row.vertices));
  dict["faces"] = orNone(row.measured, py::int_(row.faces));
  dict["closed"] = orNone(row.measured, py::bool_(row.closed));
  dict["components"] = orNone(row.measured, py::int_(row.components));
  const bool ran = row.status != BatchStatus::Refused && row.status != BatchStatus::Skipped;
  dict["seconds"] = orNone(ran, py::float_(row.seconds));
  for (const auto& [name, value] : row.figures)
  {
    dict[py::str(name)] = value;
  }
  return dict;
}

// status starts at the row's default and is replaced only by a status whose name matches, so an
// unrecognised name keeps the default. A None "vertices" entry marks the whole measurement as
// absent, and faces, closed and components are then not read.
BatchRow rowOfDict(const py::dict& dict, BatchTask task)
{
  BatchRow row;
  row.file = dict["file"].cast<std::string>();
  row.message = dict["message"].cast<std::string>();
  const std::string status = dict["status"].cast<std::string>();
  for (const BatchStatus s :
    { BatchStatus::Ok, BatchStatus::Failed, BatchStatus::Refused, BatchStatus::Skipped })
  {
    row.status = status == batchStatusName(s) ? s : row.status;
  }
  row.measured = !dict["vertices"].is_none();
  if (row.measured)
  {
    row.vertices = dict["vertices"].cast<long long>();
    row.faces = dict["faces"].cast<long long>();
    row.closed = dict["closed"].cast<bool>();
    row.components = dict["components"].cast<long long>();
  }
  row.seconds = dict["seconds"].is_none() ? 0.0 : dict["seconds"].cast<double>();
  const std::vector<std::string> columns = batchColumns(task);
  // Columns past the Convert task's are the task's extra figures; with, say, 6 Convert columns and
  // 8 for the task, k takes 6 and 7. An absent key is skipped rather than raising.
  for (std::size_t k = batchColumns(BatchTask::Convert).size(); k < columns.size(); ++k)
  {
    const py::str key(columns[k]);
    if (dict.contains(key))
    {
      row.figures.emplace_back(columns[k], dict[key].cast<double>());
    }
  }
  return row;
}

// Reports each row to Python as it ends: to a tqdm bar for progress=True or to
// a callable progress(row, done, total). A Ctrl-C seen meanwhile, or an
// exception of the callable, cancels the rest of the batch and is raised
// again once the batch is over.
class RowReport
{
public:
  // A bool chooses the bar (True) or nothing (False) and is never called itself; any other value
  // must be None or callable.
  explicit RowReport(py::object progress)
    : Callable(std::move(progress))
    , Bar(py::none())
  {
    if (py::isinstance<py::bool_>(this->Callable))
    {
      this->Bar = this->Callable.cast<bool>() ? openProgressBar() : py::none();
      this->Callable = py::none();
    }
    if (!this->Callable.is_none() && !PyCallable_Check(this->Callable.ptr()))
    {
      throw py::type_error(
        "progress must be callable as progress(row, done, total), True for a bar, or None");
    }
  }

  ~RowReport()
  {
    // Closing the bar may raise in Python, and a destructor must not throw, so the error is
    // reported as unraisable instead.
    try
    {
      closeProgressBar(this->Bar);
    }
    catch (py::error_already_set& error)
    {
      error.discard_as_unraisable("lorandix progress bar");
    }
  }

  RowReport(const RowReport&) = delete;
  RowReport& operator=(const RowReport&) = delete;

  void RowDone(const BatchRow& row, std::size_t done, std::size_t total)
  {
    // Called from the batch's worker threads, which do not hold the interpreter lock, so the lock
    // is taken for the whole body.
    py::gil_scoped_acquire locked;
    try
    {
      // PyErr_CheckSignals runs a pending Ctrl-C handler here; the resulting KeyboardInterrupt is
      // caught below like an exception of the callable.
      if (PyErr_CheckSignals() != 0)
      {
        throw py::error_already_set();
      }
      if (!this->Bar.is_none())
      {
        // The bar's total is set from the count passed with each row, then the bar advances by
        // one.
        this->Bar.attr("total") = total;
        this->Bar.attr("update")(1);
      }
      // Once something is pending the callable is no longer called, while the bar keeps counting.
      if (!this->Callable.is_none() && !this->Pending)
      {
        this->Callable(rowDict(row), done, total);
      }
    }
    catch (...)
    {
      // Only the first exception is kept; later ones are dropped, though cancellation is requested
      // again each time.
      this->Pending = this->Pending ? this->Pending : std::current_exception();
      requestCancellation();
    }
  }

  /** Raises what stopped the batch; needs the interpreter lock. */
  void RaisePending()
  {
    if (this->Pending)
    {
      // Clears the cancellation that RowDone requested before rethrowing.
      clearCancellation();
      std::rethrow_exception(this->Pending);
    }
  }

private:
  py::object Callable;
  py::object Bar;
  std::exception_ptr Pending;
};

// The row callback captures report by reference, which holds because report is a local of this
// frame and batchJob returns before it goes out of scope. The lock is released for the whole batch
// so that worker threads can take it in RowDone. A pending exception takes precedence over the
// result; after that, only a refused batch raises, and failed items stay in their rows.
py::list runBatch(const std::string& job, const std::vector<std::string>& inputs,
  const std::string& outputFolder, int workers, bool force, const py::dict& options,
  const py::object& progress)
{
  BatchSettings settings;
  settings.job = jobSettings(job, options);
  settings.inputs = inputs;
  settings.outputFolder = outputFolder;
  settings.workers = workers;
  settings.force = force;
  RowReport report(progress);
  settings.rowDone = [&report](const BatchRow& row, std::size_t done, std::size_t total) {
    report.RowDone(row, done, total);
  };
  BatchResult result;
  {
    py::gil_scoped_release released;
    result = batchJob(settings);
  }
  report.RaisePending();
  if (result.status == JobStatus::Refused)
  {
    raiseIfFailed(result);
  }
  py::list rows;
  for (const BatchRow& row : result.rows)
  {
    rows.append(rowDict(row));
  }
  return rows;
}

// The plan's items as (input, output, problem) and the order to start them in.
py::tuple planOf(const std::string& job, const std::vector<std::string>& inputs,
  const std::string& outputFolder, const py::dict& options)
{
  // largestFirst gives the order in which to start the plan's items.
  const BatchPlan plan = planBatch(jobSettings(job, options), inputs, outputFolder);
  py::list items;
  for (const BatchItem& item : plan.items)
  {
    items.append(py::make_tuple(item.input, item.output, item.problem));
  }
  return py::make_tuple(items, largestFirst(plan));
}

// Runs one item as batch() would, with the lock released only for the job. The item's outcome is
// returned in the row's status rather than raised.
py::dict runItem(const std::string& job, const std::string& input, const std::string& output,
  const std::string& problem, bool force, const py::dict& options)
{
  const BatchJobSettings settings = jobSettings(job, options);
  const BatchItem item{ input, output, problem };
  BatchRow row;
  {
    py::gil_scoped_release released;
    row = runBatchItem(settings, item, force);
  }
  return rowDict(row);
}

// The job name decides which extra figure columns rowOfDict reads back from each dict before the
// summary is written.
void writeSummary(const std::string& job, const py::list& rows, const std::string& fileName)
{
  BatchTask task;
  if (!batchTaskNamed(job, task))
  {
    throw py::value_error("no job " + job + "; give one of " + batchTaskNames());
  }
  std::vector<BatchRow> summary;
  for (const py::handle row : rows)
  {
    summary.push_back(rowOfDict(row.cast<py::dict>(), task));
  }
  raiseIfFailed(writeBatchSummary(fileName, task, summary));
}
}

void addBatchFunctions(py::module_& module)
{
  module.def("batch", &runBatch, py::arg("job"), py::arg("inputs"), py::arg("out_dir"),
    py::arg("workers"), py::arg("force"), py::arg("options"), py::arg("progress"));
  module.def("batch_plan", &planOf, py::arg("job"), py::arg("inputs"), py::arg("out_dir"),
    py::arg("options"));
  module.def("batch_item", &runItem, py::arg("job"), py::arg("input"), py::arg("output"),
    py::arg("problem"), py::arg("force"), py::arg("options"));
  module.def("write_batch_summary", &writeSummary, py::arg("job"), py::arg("rows"),
    py::arg("path"));
}
}
}
