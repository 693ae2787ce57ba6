#ifndef LORANDIX_OUTPUTFILE_H
#define LORANDIX_OUTPUTFILE_H

// Every file the library writes is complete or absent. An OutputFile writes
// into a temporary file beside its target; Commit checks every write and the
// close, flushes the data to the disk and only then renames the temporary
// over the target. Until then an existing file of the target's name stays as
// it was, and a failure or an interrupt leaves nothing behind: the temporary
// is removed when the OutputFile goes away uncommitted.

#include <memory>
#include <ostream>
#include <string>

namespace lorandix
{
class OutputFile
{
public:
  /** Creates the temporary beside `target`; see IsOpen and Problem. */
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /** True while the temporary can be written. */
  bool IsOpen() const;

  /** The stream into the temporary (binary; the classic locale). */
  std::ostream& Stream();

  /**
   * Checks the writes, flushes and closes the temporary and renames it over
   * the target. False when anything failed, the run was interrupted or the
   * temporary could not be created; the temporary is then removed.
   */
  bool Commit();

  /**
   * Commit, and on failure its one line on standard error (printError). An
   * interrupted run fails without a line: the program states the interrupt.
   */
  bool Finish();

  /** Why the file could not be written, in words ("no space left on the device"). */
  const std::string& Problem() const { return this->Why; }

  /** The file this writes. */
  const std::string& Target() const { return this->TargetName; }

  /**
   * Where the bytes go until Commit: the temporary, or the device itself.
   * For a toolkit writer that can only write to a name; the caller checks
   * that writer's errors and reports them with Fail.
   */
  const std::string& WrittenPath() const
  {
    return this->TemporaryName.empty() ? this->ResolvedName : this->TemporaryName;
  }

  /**
   * "cannot write FILE: PROBLEM": the one line a failure prints, the same for
   * every writer.
   */
  std::string FailureMessage() const;

  /**
   * Why a file of that name could not be written, found before any work is
   * done for it: no name, a folder of that name, a missing folder or one that
   * cannot be written; empty when nothing stands in the way.
   */
  static std::string WhyNotWritable(const std::string& target);

  /** Records a failure found by the caller (a writer's own check); Commit then fails. */
  void Fail(const std::string& problem);

private:
  class Buffer;
  void Discard();

  std::string TargetName;
  /** The file replaced: the target, or the file a link of that name points to. */
  std::string ResolvedName;
  std::string TemporaryName;
  std::string Why;
  std::unique_ptr<Buffer> Data;
  std::unique_ptr<std::ostream> Out;
};

/** The cause of a failed system call in a user's words ("no space left on the device"). */
std::string describeFileError(int errorNumber);

/**
 * Removes every temporary file of the process's OutputFiles still open.
 * Safe to call from a signal handler: it only calls unlink.
 */
void removeOutputTemporaries();
}

#endif
