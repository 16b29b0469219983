#ifndef TESTS_SUPPORT_TEMP_DIR_H_
#define TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

namespace testsupport {

// A folder of one test's own: made with mkdtemp in the system's temporary
// folder, and removed with everything in it when the object dies.
class TempDir {
 public:
  // `path()` is empty when the folder could not be made.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to `name` in the folder; returns the file's path.
  std::string WriteFile(const std::string& name,
                        const std::string& content) const;
  // The names of the entries of the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_TEMP_DIR_H_
