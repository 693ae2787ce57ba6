#ifndef LORANDIX_TESTS_FILESYSTEMFIXTURES_H
#define LORANDIX_TESTS_FILESYSTEMFIXTURES_H

// Folders where writing fails: a small file system that fills up, and names
// that lead to the kernel's always-full device.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

namespace fixtures
{
/** The bytes of the file; empty when there is none. */
inline std::string contentOf(const std::string& fileName)
{
  std::ifstream file(fileName, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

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

  /** Writes "earlier" into a file of the folder, for a write that must leave it so; its path. */
  std::string placeEarlierFile(const std::string& name) const
  {
    std::ofstream(this->path(name)) << "earlier";
    return this->path(name);
  }

  bool mounted = false;

private:
  std::string Folder;
};

/**
 * What a write of `name` onto the full file system must leave: one line of
 * errors naming the file and the cause, the earlier file as it was, and no
 * temporary beside it.
 */
inline void expectEarlierFileKept(
  const SmallFileSystem& disk, const std::string& name, const std::string& errors)
{
  const std::string target = disk.path(name);
  EXPECT_EQ(errors, "cannot write " + target + ": no space left on the device\n");
  EXPECT_EQ(contentOf(target), "earlier");
  EXPECT_EQ(disk.entries(), std::vector<std::string>{ name });
}
}

#endif
