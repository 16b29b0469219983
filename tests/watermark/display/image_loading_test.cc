// Loading the images of a page through the viewer's loader, the
// transparency override, and resolving image references for the document
// view.

#include <locale.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/image.h"
#include "support/ini_text.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"
#include "support/trace_capture.h"
#include "support/viewer.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/display/wm_markup.h"
#include "watermark/inifile/ini_file.h"

namespace {

using watermark::WMData;
using watermark::WMDataImagePrimitive;
using watermark::WMDataPage;

// Name of the environment variable that forces a transparency onto every loaded image.
constexpr char kOverride[] = "KEST_WATERMARK_OVERRIDE_TRANSPARENCY";

// An image of two 24-bit frames, the first 3 x 2 pixels of (10, 20, 30).
kcore::SmartPtr<kestk::Image> TwoFrames() {
  kcore::SmartPtr<kestimg::Image> data(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> first = data->AddFrame();
  first->AllocDirect(3, 2, 24);
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned x = 0; x < 3; ++x) {
      unsigned char* p = first->GetRow(y) + 3 * x;
      p[0] = 10, p[1] = 20, p[2] = 30;
    }
  }
  data->AddFrame()->AllocDirect(1, 1, 24);
  kcore::SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetImageData(data);
  return image;
}

// For the numeric cases, the expected alpha bytes fit 255 × (1 − value) truncated. For example,
// 0.25 gives 191.25, which becomes 191, and 1 gives 0. Text with a valid leading number, such as
// "0.5x", uses that number. Text that is not a number, or a value out of range, gives full
// opacity. When the variable is unset, the loaded image object is kept as it is.
TEST(TransparencyOverride, AlphaFromTheEnvironment) {
  struct Case {
    const char* value;  // null: unset
    int alpha;          // -1: the bitmap is left as loaded
  };
  const Case kCases[] = {{nullptr, -1}, {"", 153},    {"0.25", 191},
                         {"1", 0},      {"abc", 255}, {"0.5x", 127},
                         {"-3", 255},   {"nan", 255}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value == nullptr ? "<unset>" : c.value);
    if (c.value == nullptr) {
      unsetenv(kOverride);
    } else {
      setenv(kOverride, c.value, 1);
    }
    // A fresh image is built for each case, because applying the override replaces the image data.
    const kcore::SmartPtr<kestk::Image> image = TwoFrames();
    const kcore::SmartPtr<kestimg::Image> loaded = image->GetImageData();
    WMDataImagePrimitive primitive;
    primitive.OnImageLoaded(image);
    EXPECT_FALSE(primitive.IsLoading());
    const kcore::SmartPtr<kestimg::Image> now =
        primitive.GetBitmap()->GetImageData();
    if (c.alpha < 0) {
      // With no override, the bitmap must be the very same image data that was loaded, not a
      // converted copy.
      EXPECT_EQ(loaded.Get(), now.Get());
      continue;
    }
    ASSERT_EQ(1u, now->GetNumFrames());  // only the first frame survives
    const kcore::SmartPtr<kestimg::Frame> frame = now->GetFrame(0);
    ASSERT_EQ(32u, frame->GetBitsPerPixel());
    ASSERT_EQ(3u, frame->GetWidth());
    // The last pixel of the second row, 4 bytes per pixel once the frame has been converted to 32
    // bits.
    const unsigned char* p = frame->GetRow(1) + 4 * 2;
    EXPECT_EQ(10, p[0]);
    EXPECT_EQ(20, p[1]);
    EXPECT_EQ(30, p[2]);
    EXPECT_EQ(c.alpha, p[3]);
  }
  unsetenv(kOverride);
}

// Switches the process to a locale whose decimal separator is a comma, as
// a host may with setlocale(LC_ALL, ""), for as long as it lives: an
// installed one, or one compiled into a folder of its own with localedef.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
      if (Use(name)) return;
    }
    if (dir_.path().empty()) return;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + dir_.path() +
                                "/de_DE.UTF-8' >/dev/null 2>&1";
    // A failed localedef leaves ok_ false, and the test that uses this class then skips itself.
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", dir_.path().c_str(), 1);
    // If the compiled locale still does not give a comma, LOCPATH is removed again so later tests
    // do not look in this folder.
    if (!Use("de_DE.UTF-8")) unsetenv("LOCPATH");
  }
  ~CommaDecimalLocale() {
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool ok() const { return ok_; }

 private:
  bool Use(const char* name) {
    // The locale name alone is not enough: the locale must also give a comma as its decimal
    // separator.
    ok_ = setlocale(LC_ALL, name) != nullptr &&
          std::strcmp(localeconv()->decimal_point, ",") == 0;
    if (!ok_) setlocale(LC_ALL, "C");
    return ok_;
  }
  testsupport::TempDir dir_;
  bool ok_ = false;
};

// If "0.25" were parsed with the comma separator, it would not give the same alpha byte, 191, as
// in the C locale.
TEST(TransparencyOverride, ReadsTheSameNumberInEveryLocale) {
  CommaDecimalLocale locale;
  if (!locale.ok())
    GTEST_SKIP() << "no comma-decimal locale is installed and localedef "
                    "could not make one (Debian package locales)";
  setenv(kOverride, "0.25", 1);
  const kcore::SmartPtr<kestk::Image> image = TwoFrames();
  WMDataImagePrimitive primitive;
  primitive.OnImageLoaded(image);
  // The override is read during OnImageLoaded, so it can be unset before the checks.
  unsetenv(kOverride);
  const kcore::SmartPtr<kestimg::Frame> frame =
      primitive.GetBitmap()->GetImageData()->GetFrame(0);
  EXPECT_EQ(191, frame->GetRow(0)[3]);
}

TEST(TransparencyOverride, TransparentPixelsStayTransparent) {
  kcore::SmartPtr<kestimg::Image> data(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> frame = data->AddFrame();
  frame->AllocDirect(3, 1, 32);
  const unsigned char alphas[3] = {0, 128, 255};
  for (unsigned x = 0; x < 3; ++x) {
    unsigned char* p = frame->GetRow(0) + 4 * x;
    p[0] = p[1] = p[2] = 90;  // the colour under a transparent corner
    p[3] = alphas[x];
  }
  kcore::SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetImageData(data);
  // Existing alpha is scaled by the override's byte rather than replaced. For example, 128 × 127 /
  // 255 ≈ 63.7, which becomes 64, and fully transparent pixels stay at 0.
  watermark::SetImageTransparency(image, 0.5f);  // alpha byte 127
  const unsigned char* row = image->GetImageData()->GetFrame(0)->GetRow(0);
  EXPECT_EQ(0, row[3]);
  EXPECT_EQ(64, row[7]);
  EXPECT_EQ(127, row[11]);
}

TEST(TransparencyOverride, ImagesWithoutPixelsAreLeftAlone) {
  kcore::SmartPtr<kestk::Image> empty(new kestk::Image());
  watermark::SetImageTransparency(empty, 0.5f);
  EXPECT_FALSE(empty->GetImageData());
  // A null image must also be accepted without effect.
  watermark::SetImageTransparency(nullptr, 0.5f);
}

// The base folder is the viewer's folder, so relative image names in the INI text resolve to the
// PNGs that the tests write there.
class PageLoading : public ::testing::Test {
 protected:
  PageLoading() : view_(new kestk::DrawingView()) {
    view_->SetScene(new kestk::DrawingScene());
    viewer_.world()->GetPreferences()->SetBaseFolder(viewer_.dir());
  }
  // The view is closed explicitly, so its markups and scene are released before the viewer goes
  // away.
  ~PageLoading() override { view_->Close(); }

  kcore::SmartPtr<WMData> Data(const std::string& text) {
    watermark::IniFile ini = testsupport::IniFromText(text);
    return kcore::SmartPtr<WMData>(
        new WMData(&ini, viewer_.world()->GetPreferences()));
  }
  // Shows `data` in the view through a markup.
  kcore::SmartPtr<watermark::WMMarkup> Show(kcore::SmartPtr<WMData> data) {
    kcore::SmartPtr<kestk::View> view(view_);
    kcore::SmartPtr<watermark::WMMarkup> m(new watermark::WMMarkup(data, view));
    view_->AddMarkup(kcore::SmartPtr<kestk::Markup>(m));
    return m;
  }

  testsupport::Viewer viewer_;
  kcore::SmartPtr<kestk::DrawingView> view_;
};

// Three loads run asynchronously, one of them for a missing file. The markup must report once,
// only after the last load has finished, and a failed load still counts as finished.
TEST_F(PageLoading, TheMarkupHearsWhenTheLastImageHasLoaded) {
  viewer_.WritePng("a.png", 4, 4, 255, 0, 0);
  viewer_.WritePng("b.png", 8, 2, 0, 0, 255);
  kcore::SmartPtr<WMData> data = Data(
      "[drawing]\nnumimage=3\nimage1=a.png\nimage2=b.png\nimage3=missing."
      "png\n");
  kcore::SmartPtr<watermark::WMMarkup> m = Show(data);
  const uint64_t before = view_->GetRedrawRequestCount();
  // Loading starts only once the data is shown, so it cannot be complete yet.
  EXPECT_FALSE(m->IsWMFullyLoaded(WMData::eViewDrawing));
  ASSERT_TRUE(viewer_.RunUntil(
      [&] { return m->IsWMFullyLoaded(WMData::eViewDrawing); }));
  // Extra time lets any further redraw requests arrive before the count is checked.
  viewer_.RunFor(50);
  // One report, from the last completion (the failed load counts too).
  EXPECT_EQ(before + 1, view_->GetRedrawRequestCount());
  WMDataPage& page = data->GetPage(WMData::eViewDrawing);
  WMDataPage::iterator it;
  auto* a = static_cast<WMDataImagePrimitive*>(
      page.GetFirstPrimitive(it, WMDataPage::eAnyPrimitive));
  // Skips the second image, "b.png", to reach the missing one.
  page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive);
  auto* missing = static_cast<WMDataImagePrimitive*>(
      page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive));
  ASSERT_TRUE(a->GetBitmap()->GetImageData());
  EXPECT_EQ(4u, a->GetBitmap()->GetImageData()->GetFrame(0)->GetWidth());
  EXPECT_FALSE(missing->IsLoading());  // a failed load ends the loading too
  EXPECT_FALSE(missing->GetBitmap()->GetImageData());
}

// Loads that are outstanding when their primitive is destroyed or its bitmap is reset must never
// be delivered.
TEST_F(PageLoading, WithdrawnLoadsReachNobody) {
  viewer_.WritePng("a.png", 4, 4, 255, 0, 0);
  kcore::SmartPtr<WMData> data =
      Data("[drawing]\nnumimage=2\nimage1=a.png\nimage2=a.png\n");
  kcore::SmartPtr<watermark::WMMarkup> m = Show(data);
  WMDataPage& page = data->GetPage(WMData::eViewDrawing);
  WMDataPage::iterator it;
  {
    auto* first = page.GetFirstPrimitive(it, WMDataPage::eAnyPrimitive);
    auto* second = static_cast<WMDataImagePrimitive*>(
        page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive));
    page.DestroyPrimitive(first);  // destroyed while its load is out
    second->ResetBitmapData();     // withdrawn while its load is out
    viewer_.RunFor(300);
    // The second primitive stays in the loading state, which shows that its withdrawn result was
    // dropped rather than applied.
    EXPECT_TRUE(second->IsLoading());  // the withdrawn load never arrived
  }
  // A model whose markup is gone reports to nobody.
  kcore::SmartPtr<WMData> orphan =
      Data("[drawing]\nnumimage=1\nimage1=a.png\n");
  kcore::SmartPtr<watermark::WMMarkup> gone = Show(orphan);
  view_->RemoveMarkup(kcore::SmartPtr<kestk::Markup>(gone));
  // Releasing the last reference to the removed markup must clear the model's link to it.
  gone = nullptr;
  EXPECT_EQ(nullptr, orphan->GetMarkup());
  // Loading still finishes for the orphaned model, which now has no markup to notify.
  ASSERT_TRUE(viewer_.RunUntil(
      [&] { return orphan->IsFullyLoaded(WMData::eViewDrawing); }));
}

// Eight references to one file, measured with the global count of frame bytes in use. Both with
// and without the override, exactly one 64 × 32 × 4 buffer must remain in use.
TEST_F(PageLoading, ReferencesToOnePictureShareItsPixels) {
  viewer_.WritePng("a.png", 64, 32, 255, 0, 0);
  std::string text = "[drawing]\nnumimage=8\n";
  for (int i = 1; i <= 8; ++i) text += "image" + std::to_string(i) + "=a.png\n";
  // Without the override the decoded picture is shared; with it, the
  // translucent copy too: one picture and one copy, not eight.
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent);
    // The override is set only for the second round, so the first round measures plain sharing.
    if (translucent) ::setenv(kOverride, "0.5", 1);
    // Measured before the model exists, so the difference counts only the pixels this model holds.
    const uint64_t before = kestimg::GetFrameBytesInUse();
    kcore::SmartPtr<WMData> data = Data(text);
    kcore::SmartPtr<watermark::WMMarkup> m = Show(data);
    ASSERT_TRUE(viewer_.RunUntil(
        [&] { return m->IsWMFullyLoaded(WMData::eViewDrawing); }));
    WMDataPage& page = data->GetPage(WMData::eViewDrawing);
    WMDataPage::iterator it;
    kcore::SmartPtr<kestimg::Image> first;
    int count = 0;
    for (auto* p = page.GetFirstPrimitive(it, WMDataPage::eImagePrimitive);
         p != nullptr;
         p = page.GetNextPrimitive(it, WMDataPage::eImagePrimitive), ++count) {
      const auto* image = static_cast<WMDataImagePrimitive*>(p);
      const kcore::SmartPtr<kestimg::Image> pixels =
          image->GetBitmap()->GetImageData();
      ASSERT_TRUE(pixels);
      if (!first) first = pixels;
      EXPECT_EQ(first, pixels);
    }
    EXPECT_EQ(8, count);
    // The buffer is expected to be 32 bits per pixel in both rounds, which the byte count above
    // relies on.
    EXPECT_EQ(32u, first->GetFrame(0)->GetBitsPerPixel());
    if (translucent) {
      EXPECT_EQ(127, first->GetFrame(0)->GetRow(0)[3]);
    }
    // One picture's pixels in all: with the override, the copy only, as the
    // decoded picture went once every image had taken the copy.
    EXPECT_EQ(before + 64 * 32 * 4, kestimg::GetFrameBytesInUse());
    // The markup is removed so that the next round starts without this round's images in the view.
    view_->RemoveMarkup(kcore::SmartPtr<kestk::Markup>(m));
  }
  ::unsetenv(kOverride);
}

class DocumentWrite : public ::testing::Test {
 protected:
  DocumentWrite() {
    global_.preferences = viewer_.world()->GetPreferences();
    global_.preferences->SetBaseFolder(viewer_.dir());
  }
  std::string Write(const std::string& reference, bool store_paths,
                    watermark::IniFile* out = nullptr) {
    watermark::IniFile local;
    watermark::IniFile& ini = out != nullptr ? *out : local;
    ini.SetStoreImagesPaths(store_paths);
    WMDataImagePrimitive image;
    image.SetImage(reference);
    image.Write(ini, WMData::eViewDocument, global_, 1, nullptr);
    return ini.GetValueAsString("document", "image1", "<none>");
  }

  testsupport::Viewer viewer_{1000};
  watermark::WMDataGlobal global_;
};

// In the document view, a relative name, an absolute path and a file URL are all written as the
// resolved absolute path. URLs with other schemes are written unchanged.
TEST_F(DocumentWrite, LocalFilesAndOtherUrls) {
  const std::string logo = viewer_.WritePng("logo.png", 2, 2, 1, 2, 3);
  EXPECT_EQ(logo, Write("logo.png", false));
  EXPECT_EQ(logo, Write(logo, false));
  EXPECT_EQ(logo, Write("file://" + logo, false));
  EXPECT_EQ("ftp://host/logo.png", Write("ftp://host/logo.png", false));

  watermark::IniFile ini;
  ini.GetImagesPathsMap()["logo.png"] = "old";
  // When image paths are stored, the key keeps the reference as given, and the map entry for it is
  // overwritten with the resolved path.
  EXPECT_EQ("logo.png", Write("logo.png", true, &ini));
  EXPECT_EQ(logo, ini.GetImagesPathsMap()["logo.png"]);

  // Other views write the reference as it stands.
  WMDataImagePrimitive image;
  image.SetImage("logo.png");
  watermark::IniFile other;
  image.Write(other, WMData::eViewDrawing, global_, 1, nullptr);
  EXPECT_EQ("logo.png", other.GetValueAsString("drawing", "image1", ""));
}

// HTTP references are downloaded into the viewer's folder and written as the local file path. A
// missing resource or a hanging server leaves the URL itself in the file.
TEST_F(DocumentWrite, HttpImagesAreFetchedAndFailuresWriteTheUrl) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  server.SetBody("/logo.png", testsupport::Viewer::PngBytes(2, 2, 9, 9, 9));
  testsupport::TestHttpServer::Response hang;
  hang.hang = true;
  server.Set("/slow.png", hang);

  const std::string fetched = Write(server.Url("/logo.png"), false);
  // rfind with position 0 checks that the path starts with the viewer's folder.
  EXPECT_EQ(0u, fetched.rfind(viewer_.dir() + "/", 0)) << fetched;
  std::ifstream in(fetched, std::ios::binary);
  EXPECT_TRUE(in.good());
  // Writes again reuse that download: one fetch, one file.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(fetched, Write(server.Url("/logo.png"), false));
  // The server saw only one request, however many writes were made.
  EXPECT_EQ(1, server.Requests("/logo.png"));

  testsupport::TraceCapture traces;
  const std::string missing = server.Url("/missing.png");
  EXPECT_EQ(missing, Write(missing, false));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server.Url("/slow.png"), Write(server.Url("/slow.png"), false));
  // The hanging request must be given up within a bounded time rather than block the write.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const std::vector<std::string> messages = traces.Messages();
  // Both failures log a trace message, and only the wording of the first is checked here.
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("Failed to get file for url " + missing + "\n", messages[0]);
}

}  // namespace
