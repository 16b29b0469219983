// Loader::LoadImage: pictures fetched from files, file:// URLs and http,
// decoded on a worker and completed on the viewer thread.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestimg/image.h"
#include "kestk/host.h"
#include "kestk/image.h"
#include "kestk/world.h"
#include "kestloader/image_loader_event.h"
#include "kestloader/loader.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"

namespace {

using kcore::SmartPtr;
using kestk::BaseAsyncEvent;
using testsupport::TestHttpServer;

// An image load event that records its completion.
class ImageRecorder : public kestloader::ImageLoaderEvent {
 public:
  // Holds the image it reports on so that OnComplete can record whether pixels were already set
  // when it ran.
  explicit ImageRecorder(SmartPtr<kestk::Image> image)
      : image_(std::move(image)) {}

  int completions = 0;
  EventStatus status = kFailure;
  std::string error;
  bool had_pixels = false;  // when it completed
  // Records the thread OnComplete ran on, for comparison with the thread running the test and its
  // loop.
  std::thread::id thread;

 protected:
  ~ImageRecorder() override = default;
  void OnComplete(EventStatus s) override {
    ++completions;
    status = s;
    // The error text is copied here because the tests read it after completion.
    error = GetErrorText();
    had_pixels = static_cast<bool>(image_->GetImageData());
    thread = std::this_thread::get_id();
  }

 private:
  const SmartPtr<kestk::Image> image_;
};

// Counts entries whose names do not start with '.', which skips "." and ".."; a directory that
// cannot be opened counts as 0.
size_t CountFiles(const std::string& dir) {
  size_t count = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') ++count;
    }
    ::closedir(d);
  }
  return count;
}

// A PNG of `width` x `height` pixels of one colour.
std::string PngBytes(unsigned width, unsigned height) {
  kestimg::Frame frame;
  // 24 bits per pixel gives 3 bytes per pixel in a row; writing byte 3*x sets only the first
  // channel of pixel x.
  EXPECT_TRUE(frame.AllocDirect(width, height, 24));
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = frame.GetRow(y);
    for (unsigned x = 0; x < width; ++x) row[3 * x] = 200;  // red
  }
  std::string bytes;
  EXPECT_TRUE(kestimg::EncodePng(frame, 6, &bytes));
  return bytes;
}

std::string ReadFixture(const std::string& name) {
  // The fixture root comes from WM_TEST_DATA, or else the relative "tests/data". A missing file
  // reads as an empty string, which the caller checks.
  const char* root = std::getenv("WM_TEST_DATA");
  std::ifstream in(
      std::string(root != nullptr ? root : "tests/data") + "/images/" + name,
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

class ImageLoadTest : public ::testing::Test {
 protected:
  // The proxy variables are cleared once for the whole suite, so http requests to the local test
  // server are not routed elsewhere.
  static void SetUpTestSuite() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_FALSE(dir_.empty());
    // Downloads land in the temp folder, so a test can count what is left there afterwards.
    options_.download_folder = dir_;
    options_.connect_timeout_ms = 2000;
    options_.total_timeout_ms = 10000;
    // The host is built in place from options_; Restart rebuilds it so that changed options_ take
    // effect.
    host_.emplace(options_);
  }

  // Replaces the host by one whose loader has `options_`.
  void Restart() {
    // The old host is destroyed before the new one is made, so two hosts never exist at once.
    host_.reset();
    host_.emplace(options_);
  }

  void TearDown() override {
    // The host is torn down first, while the server is still running.
    host_.reset();
    server_.Stop();
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Loads `url` into a new image and runs the loop until the load has
  // completed (or 10 s passed).
  SmartPtr<ImageRecorder> Load(const std::string& url,
                               SmartPtr<kestk::Image>* image_out = nullptr,
                               const std::string& base = "") {
    SmartPtr<kestk::Image> image(new kestk::Image());
    image->SetURL(url);
    SmartPtr<ImageRecorder> event(new ImageRecorder(image));
    // LoadImage only reports whether the load was accepted; the event completes later from the
    // world loop, which RunUntil drives.
    EXPECT_TRUE(host_->loader()->LoadImage(image, event.Get(), base));
    EXPECT_TRUE(host_->world()->RunUntil([&] { return event->completions > 0; },
                                         10000));
    if (image_out != nullptr) *image_out = image;
    return event;
  }

  TestHttpServer server_;
  const testsupport::TempDir temp_;
  // A reference into temp_, declared just above, so it stays valid for the fixture's life.
  const std::string& dir_ = temp_.path();
  kestloader::LoaderOptions options_;
  std::optional<kestk::Host> host_;
};

TEST_F(ImageLoadTest, LoadsPicturesFromFilesFileUrlsAndHttp) {
  const std::string path = WriteFile("pic.png", PngBytes(7, 5));
  server_.SetBody("/pic.png", PngBytes(7, 5));
  struct Case {
    const char* name;
    std::string url;
    std::string base;
  };
  // The third row passes a bare file name, which is resolved against the base folder dir_.
  const Case kCases[] = {
      {"path", path, ""},
      {"file URL", "file://" + path, ""},
      {"relative to a base folder", "pic.png", dir_},
      {"http", server_.Url("/pic.png"), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SmartPtr<kestk::Image> image;
    SmartPtr<ImageRecorder> event = Load(c.url, &image, c.base);
    EXPECT_EQ(1, event->completions);
    EXPECT_EQ(BaseAsyncEvent::kSuccess, event->status) << event->error;
    EXPECT_TRUE(event->had_pixels);
    // Completion must come on the thread that runs the loop, which is the test's own thread.
    EXPECT_EQ(std::this_thread::get_id(), event->thread);
    const SmartPtr<kestimg::Image> pixels = image->GetImageData();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(7u, pixels->GetFrame(0)->GetWidth());
    EXPECT_EQ(5u, pixels->GetFrame(0)->GetHeight());
    // The picture is 7 x 5 at 3 bytes per pixel, so row 4 is the last row and byte 18 = 3 * 6 is
    // the first channel of the last pixel, which PngBytes set to 200.
    EXPECT_EQ(200, pixels->GetFrame(0)->GetRow(4)[18]);
  }
  // The download was removed once decoded: only the local picture is left.
  EXPECT_EQ(1u, CountFiles(dir_));
}

TEST_F(ImageLoadTest, FailuresCompleteWithAReasonAndLeaveNoPixels) {
  const std::string png = PngBytes(4, 4);
  // The first half of a valid PNG: a file that starts like a PNG but cannot be decoded.
  const std::string corrupt = png.substr(0, png.size() / 2);
  const std::string bad = WriteFile("bad.png", corrupt);
  server_.SetBody("/bad.png", corrupt);
  server_.SetBody("/text.png", "not a picture at all");
  struct Case {
    const char* name;
    std::string url;
    std::string in_error;
  };
  // in_error must appear in the error text. File and download failures name their path or URL, the
  // http failure its status, and the unsupported scheme its scheme.
  const Case kCases[] = {
      {"corrupt file", bad, bad},
      {"corrupt download", server_.Url("/bad.png"), server_.Url("/bad.png")},
      {"not a picture", server_.Url("/text.png"), "/text.png"},
      {"missing file", dir_ + "/none.png", "none.png"},
      {"http 404", server_.Url("/none.png"), "404"},
      {"no URL", "", "empty URL"},
      {"other scheme", "ftp://127.0.0.1/x.png", "ftp"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SmartPtr<kestk::Image> image(new kestk::Image());
    image->SetURL(c.url);
    // Pixels from before are not kept after a failed load.
    SmartPtr<kestimg::Image> old(new kestimg::Image());
    old->AddFrame()->AllocDirect(1, 1, 24);
    // A 1 x 1 picture set before loading; every case expects it gone after the failure.
    image->SetImageData(old);
    SmartPtr<ImageRecorder> event(new ImageRecorder(image));
    ASSERT_TRUE(host_->loader()->LoadImage(image, event.Get(), ""));
    ASSERT_TRUE(host_->world()->RunUntil([&] { return event->completions > 0; },
                                         10000));
    EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
    EXPECT_NE(std::string::npos, event->error.find(c.in_error)) << event->error;
    // Each error must fit on one line.
    EXPECT_EQ(std::string::npos, event->error.find('\n'));
    EXPECT_FALSE(event->had_pixels);
    EXPECT_TRUE(image->GetImageData().IsNull());
  }
}

TEST_F(ImageLoadTest, LoadsOfOneUrlShareOneDecodedPicture) {
  // 8192 x 8192 pixels: 192 MiB once decoded, however many use it.
  const std::string png = ReadFixture("black-8192.png");
  ASSERT_FALSE(png.empty());
  // The expected growth in frame bytes from one decode at 3 bytes per pixel. The checks below
  // require exactly one such growth however many images share the picture.
  constexpr uint64_t kPictureBytes = uint64_t{8192} * 8192 * 3;
  server_.SetBody("/big.png", png);
  const std::string path = WriteFile("big.png", png);
  for (const std::string& url : {server_.Url("/big.png"), path}) {
    SCOPED_TRACE(url);
    // The baseline is taken per URL, so the http pass and the file pass each measure from their
    // own starting point.
    const uint64_t before = kestimg::GetFrameBytesInUse();
    std::vector<SmartPtr<kestk::Image>> images;
    std::vector<SmartPtr<ImageRecorder>> events;
    // Eight at once: the first decodes, the others wait for it.
    for (int i = 0; i < 8; ++i) {
      images.emplace_back(new kestk::Image());
      images.back()->SetURL(url);
      events.emplace_back(new ImageRecorder(images.back()));
      ASSERT_TRUE(
          host_->loader()->LoadImage(images.back(), events.back().Get(), ""));
    }
    // Allows up to 60 s, longer than the other loads, for the large decode.
    ASSERT_TRUE(host_->world()->RunUntil(
        [&] {
          for (const auto& e : events)
            if (e->completions == 0) return false;
          return true;
        },
        60000));
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(BaseAsyncEvent::kSuccess, events[i]->status)
          << events[i]->error;
      // Every image holds the same kestimg::Image object, compared by pointer, not just equal
      // pixels.
      EXPECT_EQ(images[0]->GetImageData(), images[i]->GetImageData());
    }
    EXPECT_EQ(before + kPictureBytes, kestimg::GetFrameBytesInUse());
    // One more, later, shares it too.
    SmartPtr<kestk::Image> later;
    EXPECT_EQ(BaseAsyncEvent::kSuccess, Load(url, &later)->status);
    EXPECT_EQ(images[0]->GetImageData(), later->GetImageData());
    EXPECT_EQ(before + kPictureBytes, kestimg::GetFrameBytesInUse());
    // Freed with the last image that holds it.
    events.clear();  // they hold their images
    images.clear();
    // later still holds the shared picture, so its bytes stay in use until it is released.
    EXPECT_EQ(before + kPictureBytes, kestimg::GetFrameBytesInUse());
    later = nullptr;
    EXPECT_EQ(before, kestimg::GetFrameBytesInUse());
  }
  // Across the eight http loads and the later one, the server saw one request, so the other loads
  // reused the decoded picture without downloading again.
  EXPECT_EQ(1, server_.Requests("/big.png"));

  // A local file that changes is decoded again.
  const std::string small = WriteFile("pic.png", PngBytes(3, 3));
  SmartPtr<kestk::Image> first, second;
  Load(small, &first);
  // The same path is rewritten with a 4 x 4 picture between loads, so the second load must report
  // width 4, not the 3 of the first.
  WriteFile("pic.png", PngBytes(4, 4));
  Load(small, &second);
  ASSERT_TRUE(second->GetImageData());
  EXPECT_EQ(4u, second->GetImageData()->GetFrame(0)->GetWidth());
}

TEST_F(ImageLoadTest, LimitsFailLikeOtherFailuresAndNameTheLimit) {
  const std::string picture = WriteFile("pic.png", PngBytes(40, 30));
  struct Case {
    const char* name;
    uint64_t max_download_bytes;
    uint64_t max_image_pixels;
    uint64_t max_decoded_bytes_total_above_use;
    const char* in_error;
  };
  // The picture has 40 x 30 = 1200 pixels, or 3600 bytes at 3 per pixel. Each failing row sets one
  // limit a unit below that, or 10 bytes for the download. The last row meets every limit exactly,
  // so a limit equal to the need passes.
  const Case kCases[] = {
      {"file too large", 10, 1200, 3600, "(max_download_bytes)"},
      {"too many pixels", 1 << 20, 1199, 3600, "(max_image_pixels)"},
      {"too much memory", 1 << 20, 1200, 3599, "(max_decoded_bytes_total"},
      {"just within", 1 << 20, 1200, 3600, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    options_.max_download_bytes = c.max_download_bytes;
    options_.max_image_pixels = c.max_image_pixels;
    // The decoded-bytes limit counts all frame bytes in use, so it is set relative to what is in
    // use now.
    options_.max_decoded_bytes_total =
        kestimg::GetFrameBytesInUse() + c.max_decoded_bytes_total_above_use;
    // Options are read when the host is made, so each case rebuilds it.
    Restart();
    SmartPtr<kestk::Image> image;
    SmartPtr<ImageRecorder> event = Load(picture, &image);
    if (c.in_error == nullptr) {
      EXPECT_EQ(BaseAsyncEvent::kSuccess, event->status) << event->error;
      EXPECT_EQ("", image->GetLoadError());
      continue;
    }
    EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
    EXPECT_NE(std::string::npos, event->error.find(c.in_error)) << event->error;
    // On failure the image keeps the same text as the event's error.
    EXPECT_EQ(event->error, image->GetLoadError());
    EXPECT_TRUE(image->GetImageData().IsNull());
  }
}

TEST_F(ImageLoadTest, ACancelledLoadNeverCompletes) {
  TestHttpServer::Response hang;
  hang.hang = true;
  // The server is told to hang on /slow.png, so the load is still in flight when it is cancelled.
  server_.Set("/slow.png", hang);
  SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetURL(server_.Url("/slow.png"));
  SmartPtr<ImageRecorder> event(new ImageRecorder(image));
  ASSERT_TRUE(host_->loader()->LoadImage(image, event.Get(), ""));
  // Cancelling only after the server has seen the request makes sure the download has started.
  ASSERT_TRUE(server_.WaitForRequests("/slow.png", 1));
  EXPECT_TRUE(event->Cancel());
  // The worker notices within a poll interval and hands the event back.
  host_->world()->RunUntil([] { return false; }, 500);
  EXPECT_EQ(0, event->completions);
  EXPECT_TRUE(event->IsCancelled());
  // A finished or cancelled event is refused.
  EXPECT_FALSE(host_->loader()->LoadImage(image, event.Get(), ""));
}

TEST_F(ImageLoadTest, RefusesWhatCannotBeLoaded) {
  SmartPtr<kestk::Image> image(new kestk::Image());
  SmartPtr<ImageRecorder> event(new ImageRecorder(image));
  // A null image or a null event is refused at once and nothing is queued, so dispatching
  // afterwards completes nothing.
  EXPECT_FALSE(host_->loader()->LoadImage(nullptr, event.Get(), ""));
  EXPECT_FALSE(host_->loader()->LoadImage(image, nullptr, ""));
  host_->world()->DispatchPending();
  EXPECT_EQ(0, event->completions);
}

TEST_F(ImageLoadTest, LoadsAfterShutdownFailAtOnce) {
  // After the loader shuts down, LoadImage still accepts the load, as Load expects, but the event
  // completes with a failure that names the shutdown.
  host_->loader()->Shutdown();
  const std::string path = WriteFile("pic.png", PngBytes(2, 2));
  SmartPtr<kestk::Image> image;
  SmartPtr<ImageRecorder> event = Load(path, &image);
  EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
  EXPECT_NE(std::string::npos, event->error.find("shut down"));
  EXPECT_TRUE(image->GetImageData().IsNull());
}

}  // namespace
