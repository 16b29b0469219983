#ifndef KPLAT_SETTINGS_H_
#define KPLAT_SETTINGS_H_

#include <string>

namespace kplat {

// Process-wide settings of the platform that its user (the command-line
// viewer, a test) sets before use. Thread-safe.
class Settings {
 public:
  // The folder in which temporary files are made. Default: $TMPDIR when it
  // is set and not empty, else "/tmp".
  static void SetTempFolder(const std::string& folder);
  static std::string GetTempFolder();
};

}  // namespace kplat

#endif  // KPLAT_SETTINGS_H_
