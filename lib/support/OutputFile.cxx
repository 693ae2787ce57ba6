/*
 * Writes files through a temporary beside the target and tracks every live temporary in a
 * process-wide set guarded by a mutex. The constructor resolves links, then opens a device or pipe
 * directly or creates an exclusive temporary and registers it. Buffer is the streambuf behind
 * Stream: it collects bytes in a fixed array, writes them to the descriptor and keeps the first
 * errno. Commit closes the buffer, renames the temporary over the resolved target and syncs the
 * folder; any recorded problem routes to Discard, which unlinks and unregisters the temporary.
 */
#include "OutputFile.h"

#include "Cancellation.h"
#include "Messages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale>
#include <mutex>
#include <set>
#include <streambuf>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorandix
{
namespace
{
// The temporaries of the OutputFiles alive in the process.
std::mutex TemporariesLock;
// A function-local static, so the set exists before any OutputFile registers a name.
std::set<std::string>& temporaries()
{
  static std::set<std::string> names;
  return names;
}

void registerTemporary(const std::string& name)
{
  const std::lock_guard<std::mutex> lock(TemporariesLock);
  temporaries().insert(name);
}

void unregisterTemporary(const std::string& name)
{
  const std::lock_guard<std::mutex> lock(TemporariesLock);
  temporaries().erase(name);
}

// Examples: 'a/b' gives 'a', '/x' gives '/', and 'x' gives '.'.
std::string folderOf(const std::string& fileName)
{
  const std::string::size_type slash = fileName.find_last_of('/');
  if (slash == std::string::npos)
  {
    return ".";
  }
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string baseNameOf(const std::string& fileName)
{
  const std::string::size_type slash = fileName.find_last_of('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// A link is followed so that the file it names is replaced, not the link.
std::string resolvedTarget(const std::string& target)
{
  std::string name = target;
  // At most 40 links are followed, so a loop of links ends with the last name reached.
  for (int hops = 0; hops < 40; ++hops)
  {
    std::array<char, 4096> link{};
    // One byte is kept back because readlink does not terminate the text; a name that is no link
    // returns -1 and ends the walk.
    const ssize_t length = ::readlink(name.c_str(), link.data(), link.size() - 1);
    if (length <= 0)
    {
      return name;
    }
    const std::string pointed(link.data(), static_cast<std::size_t>(length));
    // A relative link is taken from the link's own folder: 'out/f' pointing to 'g' gives 'out/g'.
    name = pointed.front() == '/' ? pointed : folderOf(name) + "/" + pointed;
  }
  return name;
}

// Data reaches the disk only once the folder's entry of the renamed file has.
void syncFolder(const std::string& folder)
{
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0)
  {
    ::fsync(descriptor);
    ::close(descriptor);
  }
}
}

std::string describeFileError(int errorNumber)
{
  switch (errorNumber)
  {
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "the disk quota is exhausted";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOENT:
      return "no such folder";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EISDIR:
      return "it is a folder";
    case EROFS:
      return "the file system is read-only";
    case ENAMETOOLONG:
      return "the name is too long";
    case EFBIG:
      return "the file is too large";
    case EIO:
      return "an input/output error";
    default:
      // Any other code falls back to the C library's own text.
      return std::strerror(errorNumber);
  }
}

void removeOutputTemporaries()
{
  const std::lock_guard<std::mutex> lock(TemporariesLock);
  // Only unlinks; names stay in the set.
  for (const std::string& name : temporaries())
  {
    ::unlink(name.c_str());
  }
}

// A stream buffer over a file descriptor that keeps the first error of its
// writes, so that the cause of a failure can be told.
class OutputFile::Buffer : public std::streambuf
{
public:
  explicit Buffer(int descriptor)
    : Descriptor(descriptor)
  {
    // The whole 64 KiB array is the put area; overflow and sync drain it.
    this->setp(this->Bytes.data(), this->Bytes.data() + this->Bytes.size());
  }

  int Error() const { return this->FirstError; }

  /** Writes what is buffered, syncs the data to the disk if asked and closes. */
  bool Close(bool toDisk)
  {
    bool good = this->Drain();
    // EINVAL and EROFS mean the descriptor cannot be synced, such as a pipe, and are not counted
    // as failures.
    if (good && toDisk && ::fsync(this->Descriptor) != 0 && errno != EINVAL && errno != EROFS)
    {
      this->Keep(errno);
      good = false;
    }
    if (::close(this->Descriptor) != 0)
    {
      this->Keep(errno);
      good = false;
    }
    // Marks the descriptor closed so the destructor does not close it again.
    this->Descriptor = -1;
    return good;
  }

  ~Buffer() override
  {
    if (this->Descriptor >= 0)
    {
      ::close(this->Descriptor);
    }
  }

protected:
  int_type overflow(int_type c) override
  {
    // A full area is drained first; the incoming character then goes into the emptied array.
    if (!this->Drain())
    {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
      *this->pptr() = traits_type::to_char_type(c);
      this->pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return this->Drain() ? 0 : -1; }

private:
  bool Drain()
  {
    const char* next = this->pbase();
    // Partial writes are resumed from where they stopped, EINTR is retried, and a write of zero
    // bytes is recorded as ENOSPC.
    while (this->FirstError == 0 && next < this->pptr())
    {
      const ssize_t written =
        ::write(this->Descriptor, next, static_cast<std::size_t>(this->pptr() - next));
      if (written < 0 && errno == EINTR)
      {
        continue;
      }
      if (written <= 0)
      {
        this->Keep(written < 0 ? errno : ENOSPC);
        break;
      }
      next += written;
    }
    // The area is reset even after an error, so later bytes are buffered but never written, and
    // Drain keeps returning false.
    this->setp(this->Bytes.data(), this->Bytes.data() + this->Bytes.size());
    return this->FirstError == 0;
  }

  void Keep(int error)
  {
    // Only the first error is kept, since later ones are usually its consequences.
    if (this->FirstError == 0)
    {
      this->FirstError = error;
    }
  }

  int Descriptor;
  int FirstError = 0;
  std::array<char, 1 << 16> Bytes;
};

OutputFile::OutputFile(const std::string& target)
  : TargetName(target)
{
  // A set Why makes IsOpen false and Commit fail, even when a stream exists.
  if (target.empty())
  {
    this->Why = "no file name";
    return;
  }
  const std::string resolved = resolvedTarget(target);
  struct stat existing;
  const bool exists = ::stat(resolved.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode))
  {
    this->Why = describeFileError(EISDIR);
    return;
  }
  int descriptor = -1;
  if (exists && !S_ISREG(existing.st_mode))
  {
    // A device or a pipe (/dev/null, /dev/stdout) cannot be replaced: it is
    // written as it is.
    descriptor = ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC);
  }
  else
  {
    static std::atomic<unsigned> counter{ 0 };
    // Example: target 'out/mesh.vtk', process 42, counter 0 gives
    // 'out/.mesh.vtk.lorandix-42-0.tmp'. O_EXCL refuses an existing file of that name instead of
    // truncating it.
    this->TemporaryName = folderOf(resolved) + "/." + baseNameOf(resolved) + ".lorandix-" +
      std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    descriptor = ::open(this->TemporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0)
    {
      registerTemporary(this->TemporaryName);
      if (exists)
      {
        // The replaced file's permissions stay those of the file.
        ::fchmod(descriptor, existing.st_mode & 07777);
      }
    }
  }
  if (descriptor < 0)
  {
    // errno here still comes from the failed open.
    this->Why = describeFileError(errno);
    this->TemporaryName.clear();
    return;
  }
  this->Data = std::make_unique<Buffer>(descriptor);
  this->Out = std::make_unique<std::ostream>(this->Data.get());
  // The classic locale keeps numbers free of grouping and with a point as the decimal mark.
  this->Out->imbue(std::locale::classic());
  this->ResolvedName = resolved;
}

// Runs the constructor's checks for a directory or a device, then asks whether the folder can be
// written, without creating anything.
std::string OutputFile::WhyNotWritable(const std::string& target)
{
  if (target.empty())
  {
    return "no file name";
  }
  const std::string resolved = resolvedTarget(target);
  struct stat existing;
  if (::stat(resolved.c_str(), &existing) == 0)
  {
    if (S_ISDIR(existing.st_mode))
    {
      return describeFileError(EISDIR);
    }
    if (!S_ISREG(existing.st_mode))
    {
      return ::access(resolved.c_str(), W_OK) == 0 ? "" : describeFileError(errno);
    }
  }
  struct stat folder;
  if (::stat(folderOf(resolved).c_str(), &folder) != 0)
  {
    return describeFileError(errno);
  }
  if (!S_ISDIR(folder.st_mode))
  {
    return describeFileError(ENOTDIR);
  }
  return ::access(folderOf(resolved).c_str(), W_OK) == 0 ? "" : describeFileError(errno);
}

OutputFile::~OutputFile()
{
  this->Discard();
}

bool OutputFile::IsOpen() const
{
  return this->Out != nullptr && this->Why.empty();
}

std::ostream& OutputFile::Stream()
{
  if (!this->Out)
  {
    // Writes into a file that could not be created go nowhere; Commit fails.
    static thread_local std::ostream nowhere(nullptr);
    return nowhere;
  }
  return *this->Out;
}

void OutputFile::Fail(const std::string& problem)
{
  if (this->Why.empty())
  {
    this->Why = problem;
  }
}

bool OutputFile::Commit()
{
  if (!this->Out)
  {
    return false;
  }
  // Interruption is recorded first, but the temporary is still closed before it is discarded.
  if (cancellationRequested())
  {
    this->Fail("the run was interrupted");
  }
  this->Out->flush();
  const bool replaces = !this->TemporaryName.empty();
  // Only a temporary is synced to the disk; a device is just closed.
  const bool closed = this->Data->Close(replaces);
  if (!closed || this->Out->fail())
  {
    // EIO stands in for a stream failure that left no errno.
    this->Fail(describeFileError(this->Data->Error() != 0 ? this->Data->Error() : EIO));
  }
  // The stream refers to the buffer and is no longer usable after the close.
  this->Out.reset();
  // The rename happens only when nothing failed, so the target is untouched otherwise.
  if (this->Why.empty() && replaces &&
    std::rename(this->TemporaryName.c_str(), this->ResolvedName.c_str()) != 0)
  {
    this->Fail(describeFileError(errno));
  }
  if (!this->Why.empty())
  {
    this->Discard();
    return false;
  }
  if (replaces)
  {
    unregisterTemporary(this->TemporaryName);
    this->TemporaryName.clear();
    // The folder is synced so that the renamed entry reaches the disk as well.
    syncFolder(folderOf(this->ResolvedName));
  }
  return true;
}

bool OutputFile::Finish()
{
  if (this->Commit())
  {
    return true;
  }
  if (!cancellationRequested())
  {
    printError(this->FailureMessage() + "\n");
  }
  return false;
}

std::string OutputFile::FailureMessage() const
{
  return "cannot write " + this->TargetName + ": " + this->Why;
}

void OutputFile::Discard()
{
  // The stream goes before its buffer; destroying the buffer closes a descriptor still open.
  this->Out.reset();
  this->Data.reset();
  if (!this->TemporaryName.empty())
  {
    ::unlink(this->TemporaryName.c_str());
    unregisterTemporary(this->TemporaryName);
    this->TemporaryName.clear();
  }
}
}
