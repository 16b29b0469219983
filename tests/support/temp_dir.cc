/*
 * Manages a uniquely named scratch folder for tests. The constructor creates it with mkdtemp, the
 * destructor deletes it and all its contents, and the two helpers write a file into it or list its
 * names.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
  std::error_code error;
  std::string templ =
      (std::filesystem::temp_directory_path(error) / "wmtestXXXXXX").string();
  // Falls back to /tmp when the system temp directory cannot be found.
  if (error) templ = "/tmp/wmtestXXXXXX";
  // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty, which FolderTest checks.
  if (::mkdtemp(&templ[0]) != nullptr) path_ = templ;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // The error_code form keeps removal failures from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::WriteFile(const std::string& name,
                               const std::string& content) const {
  const std::string path = path_ + "/" + name;
  // Overwrites any file of that name; write errors are not reported.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
    names.push_back(entry.path().filename().string());
  // Sorted so results compare in a fixed order. A folder that cannot be read gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
