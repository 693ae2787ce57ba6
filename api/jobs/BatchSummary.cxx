/*
 * Writes a batch's rows as CSV through an OutputFile: a header from batchColumns, then one line
 * per row with the eight columns every job has and, after them, the task's own figures. The count
 * of figure columns is the task's column count less that of Convert, which adds none. The file is
 * committed only after every row is written, and a failed commit becomes the outcome's failure.
 */
#include "BatchSummary.h"

#include "JobServices.h"

#include <iomanip>
#include <ostream>

namespace lorandix
{
// Recon, Remesh, Simplify, Poisson and Convert get only these eight columns; Info adds five and
// Airway four, in the order the rows' figures are written.
std::vector<std::string> batchColumns(BatchTask task)
{
  std::vector<std::string> columns = { "file", "status", "message", "vertices", "faces",
    "closed", "components", "seconds" };
  if (task == BatchTask::Info)
  {
    columns.insert(columns.end(),
      { "edges", "boundary_edges", "non_manifold_edges", "boundary_loops", "euler" });
  }
  else if (task == BatchTask::Airway)
  {
    columns.insert(columns.end(), { "volume", "largest_area", "smallest_area", "openings" });
  }
  return columns;
}

namespace
{
// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text)
{
  // Text free of commas, quotes and line breaks is written as it is; otherwise it is quoted with
  // inner quotes doubled, so a,b becomes "a,b" and say "hi" becomes "say ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string::npos)
  {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text)
  {
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + "\"";
}

void writeRow(std::ostream& out, const BatchRow& row, std::size_t figureColumns)
{
  out << csvField(row.file) << "," << batchStatusName(row.status) << "," << csvField(row.message);
  if (row.measured)
  {
    out << "," << row.vertices << "," << row.faces << "," << (row.closed ? "true" : "false")
        << "," << row.components;
  }
  else
  {
    // Four empty fields stand for vertices, faces, closed and components, so the later columns
    // keep their places.
    out << ",,,,";
  }
  out << ",";
  // A refused or skipped row leaves seconds empty; other rows give it with three decimals.
  if (row.status != BatchStatus::Refused && row.status != BatchStatus::Skipped)
  {
    out << std::fixed << std::setprecision(3) << row.seconds << std::defaultfloat;
  }
  // Figures are written in default notation with up to nine significant digits; this also holds
  // for the rows after this one.
  out << std::setprecision(9);
  for (std::size_t k = 0; k < figureColumns; ++k)
  {
    out << ",";
    // A row with fewer figures than columns leaves the rest empty; figures past the column count
    // are not written.
    if (k < row.figures.size())
    {
      out << row.figures[k].second;
    }
  }
  out << "\n";
}
}

JobOutcome writeBatchSummary(const std::string& fileName, BatchTask task,
  const std::vector<BatchRow>& rows)
{
  const std::vector<std::string> columns = batchColumns(task);
  OutputFile file(fileName);
  std::ostream& out = file.Stream();
  for (std::size_t k = 0; k < columns.size(); ++k)
  {
    out << (k ? "," : "") << columns[k];
  }
  out << "\n";
  for (const BatchRow& row : rows)
  {
    // For Info this is 13 - 8 = 5 figure columns, for Airway 12 - 8 = 4, and for the other tasks
    // 0.
    writeRow(out, row, columns.size() - batchColumns(BatchTask::Convert).size());
  }
  JobOutcome outcome;
  // Nothing is kept on failure, so the summary is either complete or absent.
  if (!file.Commit())
  {
    outcome.fail(file.FailureMessage());
  }
  return outcome;
}
}
