#include "tools/watermark/session/locate.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace wmtool {
namespace {

// The plug-in by its soname, which names it however it was found.
constexpr char kPluginName[] = WM_PLUGIN_SONAME;
constexpr char kExampleName[] = "confidential.ini";

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
  const std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash);
}

std::string PluginPath() {
  // The library is loaded already: RTLD_NOLOAD finds it by its name without
  // loading anything, and its link map gives the file it came from.
  void* handle = ::dlopen(kPluginName, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return std::string();
  std::string path;
  struct link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
      map->l_name != nullptr) {
    path = map->l_name;
  }
  ::dlclose(handle);
  return path;
}

std::string BundledExamplePath() {
  std::vector<std::string> candidates;
  const std::string folder = ExecutableFolder();
  if (!folder.empty()) {
    candidates.push_back(folder + "/../share/watermark/examples/" +
                         kExampleName);
  }
  candidates.push_back(std::string(WM_EXAMPLES_DIR) + "/" + kExampleName);
  for (const std::string& candidate : candidates) {
    if (IsRegularFile(candidate)) return candidate;
  }
  return std::string();
}

}  // namespace wmtool
