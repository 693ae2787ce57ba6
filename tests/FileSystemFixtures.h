#ifndef LORANDIX_TESTS_FILESYSTEMFIXTURES_H
#define LORANDIX_TESTS_FILESYSTEMFIXTURES_H

// Folders where writing fails: a small file system that fills up, and names
// that lead to the kernel's always-full device.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace fixtures
{
/**
 * A fresh folder holding a tmpfs of the given size while it lives. Mounting
 * needs root; without it `mounted` stays false and the caller skips.
 */
class SmallFileSystem
{
public:
  SmallFileSystem(const std::string& name, const std::string& size)
    : Folder(testing::TempDir() + "lorandix_" + name + "_" + std::to_string(::getpid()))
  {
    std::filesystem::create_directories(this->Folder);
    const std::string options = "size=" + size;
    this->mounted =
      ::geteuid() == 0 && ::mount("tmpfs", this->Folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem()
  {
    if (this->mounted)
    {
      ::umount2(this->Folder.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    std::filesystem::remove_all(this->Folder, ignored);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  std::string path(const std::string& name) const { return this->Folder + "/" + name; }

  /** The names in the folder, sorted: what a write left behind. */
  std::vector<std::string> entries() const
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(this->Folder))
    {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool mounted = false;

private:
  std::string Folder;
};
}

#endif
