#ifndef TESTS_SUPPORT_VIEWER_H_
#define TESTS_SUPPORT_VIEWER_H_

#include <functional>
#include <optional>
#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/host.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "support/temp_dir.h"

namespace testsupport {

// A viewer for one test: the platform's host (kestk/host.h; its world's
// viewer thread is the test's thread) with a loader of short timeouts, and
// a folder of its own for definition and image files (also the platform's
// temporary folder and the loader's download folder). Everything ends with
// the object.
class Viewer {
 public:
  explicit Viewer(long total_timeout_ms = 2000);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  const kcore::SmartPtr<kestk::World>& world() const { return host_->world(); }
  const kcore::SmartPtr<kestloader::Loader>& loader() const {
    return host_->loader();
  }
  const std::string& dir() const { return dir_.path(); }

  // Writes `content` to `name` in the folder; returns the path.
  std::string WriteFile(const std::string& name,
                        const std::string& content) const;
  // Writes a `w` x `h` PNG of one colour (R, G, B, A) to `name`.
  std::string WritePng(const std::string& name, unsigned w, unsigned h,
                       unsigned char r, unsigned char g, unsigned char b,
                       unsigned char a = 255) const;
  // The bytes of such a PNG.
  static std::string PngBytes(unsigned w, unsigned h, unsigned char r,
                              unsigned char g, unsigned char b,
                              unsigned char a = 255);

  // Runs the world's loop until `done` or `timeout_ms`; returns `done()`.
  bool RunUntil(const std::function<bool()>& done, unsigned timeout_ms = 5000);
  // Runs the loop for `ms` milliseconds.
  void RunFor(unsigned ms);

 private:
  TempDir dir_;
  std::optional<kestk::Host> host_;  // made once the folder is set up
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_VIEWER_H_
