#ifndef LORANDIX_TESTS_PROGRAMFIXTURES_H
#define LORANDIX_TESTS_PROGRAMFIXTURES_H

// The lorandix program run as a separate process, for the suites that watch
// it while it runs (its output as it comes, signals sent to it).

#include "FileSystemFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures
{
struct Finished
{
  /** Exit status, or -1 when the program did not exit by itself. */
  int status;
  std::string output;
};

// The program started with its arguments, standard output and error going to
// a log file.
class Program
{
public:
  Program(const std::vector<std::string>& arguments, const std::string& log)
    : Log(log)
  {
    std::vector<std::string> words{ LORANDIX_CLI };
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Emptied before the start, so that no earlier run's log is taken for this one's.
    std::ofstream(log, std::ios::trunc).flush();
    this->Id = ::fork();
    if (this->Id == 0)
    {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      std::vector<char*> argv;
      for (std::string& word : words)
      {
        argv.push_back(word.data());
      }
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }

  /** True once the log holds the text. */
  bool waitForOutput(const std::string& text, std::chrono::seconds limit) const
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
      if (contentOf(this->Log).find(text) != std::string::npos)
      {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void signal(int signalNumber) const { ::kill(this->Id, signalNumber); }

  Finished wait() const
  {
    int status = 0;
    ::waitpid(this->Id, &status, 0);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentOf(this->Log) };
  }

private:
  std::string Log;
  pid_t Id = -1;
};

inline Finished run(const std::vector<std::string>& arguments, const std::string& log)
{
  return Program(arguments, log).wait();
}

}

#endif
