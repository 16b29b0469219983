#ifndef TOOLS_WATERMARK_SERVE_STAMP_DEFINITION_STORE_H_
#define TOOLS_WATERMARK_SERVE_STAMP_DEFINITION_STORE_H_

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wmtool {

// One version of a definition as the service uses it: a copy of its bytes
// in a file of the service's own, which stays while a job uses it.
class DefinitionCopy {
 public:
  DefinitionCopy(std::string path, std::string base_folder)
      : path_(std::move(path)), base_folder_(std::move(base_folder)) {}
  // Removes the copy.
  ~DefinitionCopy();
  DefinitionCopy(const DefinitionCopy&) = delete;
  DefinitionCopy& operator=(const DefinitionCopy&) = delete;

  // The copy's path, to read the definition from.
  const std::string& path() const { return path_; }
  // The folder of the original, against which its references resolve,
  // ending in '/'.
  const std::string& base_folder() const { return base_folder_; }

 private:
  const std::string path_;
  const std::string base_folder_;
};

// The definitions of one folder, by name: NAME is the file NAME.ini in the
// folder, and a name is 1 to 64 of A-Z a-z 0-9 '_' '-', nothing else (no
// path, no "..", no URL). Each is read when first asked for, and read again
// when its file has changed since (its size, modification or change time,
// or inode), checked on every Find; a new version that cannot be used (it
// cannot be read, is too large, or draws nothing: not text, or no page
// section) leaves the version read before in use, and is logged once. Safe
// to use from any thread.
class DefinitionStore {
 public:
  // `folder` holds the definitions; `copies_folder`, a folder of the
  // service's own, gets the copies. `log` takes each line to log.
  DefinitionStore(std::string folder, std::string copies_folder,
                  std::function<void(const std::string& line)> log);

  // Whether `name` is a definition's name as above.
  static bool IsName(const std::string& name);

  // Reads every NAME.ini of the folder. Returns how many can be used; false
  // with a one-line reason in `error` when the folder cannot be read.
  [[nodiscard]] bool LoadAll(size_t* loaded, std::string* error);

  struct Found {
    // The version in use; null when there is none.
    std::shared_ptr<const DefinitionCopy> copy;
    // Why there is none: "" for no such definition, else why the file
    // cannot be used.
    std::string reason;
  };
  // The definition `name`, read again first when its file changed. Null
  // copy for a name that IsName refuses or no file names.
  Found Find(const std::string& name);

  // Definitions with a version in use.
  size_t Loaded() const;

 private:
  // What was seen of a file when it was last read.
  struct Seen {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool operator==(const Seen& other) const;
  };
  struct Entry {
    Seen seen;
    std::string bytes;  // of the version in use
    std::shared_ptr<const DefinitionCopy> copy;
    std::string broken;  // why the file as last seen is not used
  };

  // Reads `name` again into `entry` (under mu_).
  void Refresh(const std::string& name, const Seen& seen, Entry& entry);

  const std::string folder_;
  const std::string copies_folder_;
  const std::function<void(const std::string&)> log_;
  mutable std::mutex mu_;
  std::map<std::string, Entry> entries_;  // guarded by mu_
  unsigned long long versions_ = 0;       // guarded by mu_
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_DEFINITION_STORE_H_
