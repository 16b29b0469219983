/*
 * Builds a per-test host whose temporary folder and loader download folder are the object's own
 * folder, makes single-colour PNGs for tests, and drives the host's loop. The folder settings come
 * first, which is why the host sits in an optional that is filled only at the end of the
 * constructor.
 */
#include "support/viewer.h"

#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kplat/settings.h"

namespace testsupport {

Viewer::Viewer(long total_timeout_ms) {
  kplat::Settings::SetTempFolder(dir());
  kestloader::LoaderOptions options;
  options.connect_timeout_ms = 1000;
  options.total_timeout_ms = total_timeout_ms;
  options.download_folder = dir();
  host_.emplace(options);
}

Viewer::~Viewer() {
  // The host is shut down and the temporary folder setting cleared before members die; `host_` is
  // destroyed before `dir_`, so the folder outlives the host.
  host_->Shutdown();
  kplat::Settings::SetTempFolder("");
}

std::string Viewer::WriteFile(const std::string& name,
                              const std::string& content) const {
  return dir_.WriteFile(name, content);
}

std::string Viewer::PngBytes(unsigned w, unsigned h, unsigned char r,
                             unsigned char g, unsigned char b,
                             unsigned char a) {
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  // 32 bits per pixel: each pixel takes four bytes in R, G, B, A order, filled row by row below.
  frame->AllocDirect(w, h, 32);
  for (unsigned y = 0; y < h; ++y) {
    unsigned char* row = frame->GetRow(y);
    for (unsigned x = 0; x < w; ++x) {
      row[4 * x] = r;
      row[4 * x + 1] = g;
      row[4 * x + 2] = b;
      row[4 * x + 3] = a;
    }
  }
  std::string bytes;
  std::string error;
  // A failed encoding fails the current test, but the function still returns whatever is in
  // `bytes`.
  EXPECT_TRUE(kestimg::EncodePng(*frame, 1, &bytes, &error)) << error;
  return bytes;
}

std::string Viewer::WritePng(const std::string& name, unsigned w, unsigned h,
                             unsigned char r, unsigned char g, unsigned char b,
                             unsigned char a) const {
  return WriteFile(name, PngBytes(w, h, r, g, b, a));
}

bool Viewer::RunUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  return host_->RunUntil(done, timeout_ms);
}

void Viewer::RunFor(unsigned ms) {
  // A condition that never holds makes the loop run for all of `ms`.
  host_->RunUntil([] { return false; }, ms);
}

}  // namespace testsupport
