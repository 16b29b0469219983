/*
 * Holds a process-wide temporary folder setting behind a mutex; the state is allocated once and
 * never freed.
 */
#include "kplat/settings.h"

#include <mutex>

#include "kplat/environment.h"

namespace kplat {
namespace {

struct SettingsState {
  std::mutex mu;
  std::string temp_folder;
};

SettingsState& State() {
  static SettingsState* const kState = new SettingsState();
  return *kState;
}

}  // namespace

void Settings::SetTempFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().temp_folder = folder;
}

std::string Settings::GetTempFolder() {
  {
    std::lock_guard<std::mutex> lock(State().mu);
    if (!State().temp_folder.empty()) return State().temp_folder;
  }
  // With no folder set, TMPDIR is used, and /tmp when that is empty too.
  std::string tmp = Environment::Get("TMPDIR");
  return tmp.empty() ? std::string("/tmp") : tmp;
}

}  // namespace kplat
