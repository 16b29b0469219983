#ifndef TESTS_SUPPORT_VIEWER_H_
#define TESTS_SUPPORT_VIEWER_H_

#include <functional>
#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "support/temp_dir.h"

namespace testsupport {

// A viewer for one test: a world whose viewer thread is the test's thread,
// a loader with short timeouts, and a folder of its own for definition and
// image files (also the platform's temporary folder). Everything ends with
// the object.
class Viewer {
 public:
  explicit Viewer(long total_timeout_ms = 2000);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  const kcore::SmartPtr<kestk::World>& world() const { return world_; }
  const kcore::SmartPtr<kestloader::Loader>& loader() const { return loader_; }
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
  kcore::SmartPtr<kestk::World> world_;
  kcore::SmartPtr<kestloader::Loader> loader_;
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_VIEWER_H_
