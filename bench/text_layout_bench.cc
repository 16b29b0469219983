// The cost of laying out one short watermark text, as every draw does for
// every text (once to measure it and once more to draw it), and of a whole
// 1920 x 1080 page drawn and written to PNG.

#include <unistd.h>

#include <memory>
#include <string>

#include "attrs/text_attr.h"
#include "benchmark/benchmark.h"
#include "kcore/text_encoding.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"

namespace {

const char kText[] = "Confidential - printed by jsmith";

// One LayoutText of a short text in a face looked up beforehand.
void BM_LayoutText(benchmark::State& state) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  auto face = kestfont::FontLib::Instance().GetFontFace("Arial", false, true);
  const std::wstring text = kcore::Utf8ToWideStr(kText);
  for (auto _ : state) {
    kestfont::TrivialTextLayout layout(text, face, 24.0f, kgeom::Color(), 0, 7,
                                       5, true, true);
    benchmark::DoNotOptimize(layout.LayoutText(context.get()));
  }
}
BENCHMARK(BM_LayoutText);

// The price of the glyph coverage a lint asks for, which LayoutText alone
// does not pay: the same layout without (second argument 0) and with (1)
// GetGlyphCoverage after it, of a Latin text (first argument 0) and of one
// with Chinese in it (1: a fallback face, so more runs to walk).
void BM_LayoutTextAndCoverage(benchmark::State& state) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  auto face = kestfont::FontLib::Instance().GetFontFace("Arial", false, true);
  const std::wstring text = kcore::Utf8ToWideStr(
      state.range(0) == 0 ? kText
                          : "Confidential \u673a\u5bc6\u6587\u4ef6 - jsmith");
  const bool coverage = state.range(1) != 0;
  for (auto _ : state) {
    kestfont::TrivialTextLayout layout(text, face, 24.0f, kgeom::Color(), 0, 7,
                                       5, true, true);
    benchmark::DoNotOptimize(layout.LayoutText(context.get()));
    if (coverage) benchmark::DoNotOptimize(layout.GetGlyphCoverage());
  }
}
BENCHMARK(BM_LayoutTextAndCoverage)->ArgsProduct({{0, 1}, {0, 1}});

// The whole measurement of a text as the watermark makes it: face lookup
// (cached), conversion to wide text, layout.
void BM_MeasureText(benchmark::State& state) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  const std::string text = kText;
  for (auto _ : state) {
    auto face = kestfont::FontLib::Instance().GetFontFace("Arial", false, true);
    kestfont::TrivialTextLayout layout(kcore::Utf8ToWideStr(text), face, 24.0f,
                                       kgeom::Color(), 0, 7, 5, true, true);
    benchmark::DoNotOptimize(layout.LayoutText(context.get()).GetSize());
  }
}
BENCHMARK(BM_MeasureText);

// A 1920 x 1080 page: white, a rotated translucent text, two lines of text
// and an image, drawn through the markup models, then written to PNG.
void BM_RenderPageToPng(benchmark::State& state) {
  kcore::SmartPtr<kestmu::ModelContainer> models(new kestmu::ModelContainer());
  kcore::SmartPtr<attrs::TextAttr> big(new attrs::TextAttr());
  big->SetFontName("Arial");
  big->SetSizeInPoints(96);
  big->SetBold(true);
  big->SetAngle(0.5f);
  big->SetColor(kgeom::Color(0.5f, 0.5f, 0.5f, 0.4f));
  auto* diagonal = new kestmu::ModelText2D();
  diagonal->SetText("DRAFT");
  diagonal->SetFont(big);
  diagonal->GetLocation().SetPos(kgeom::DPoint3D(960, 540, 0));
  models->AddTail(diagonal);
  kcore::SmartPtr<attrs::TextAttr> small(new attrs::TextAttr());
  small->SetFontName("Times New Roman");
  small->SetSizeInPoints(12);
  auto* footer = new kestmu::ModelText2D();
  footer->SetText("Printed by jsmith\r\nDecember 12, 2025");
  footer->SetFont(small);
  footer->GetLocation().SetPos(kgeom::DPoint3D(200, 40, 0));
  models->AddTail(footer);
  kcore::SmartPtr<kestimg::Image> logo(new kestimg::Image());
  logo->AddFrame()->AllocDirect(256, 128, 32);
  auto* image = new kestmu::ModelImage();
  image->SetImage(logo);
  image->SetCenter(1700, 980);
  image->SetSize(300, 150);
  models->AddTail(image);
  kcore::SmartPtr<kestmu::MarkupData> data(new kestmu::MarkupData());
  data->SetModelBase(models.Get());
  kgeom::Pipeline pipeline;
  pipeline.SetWindowSize(1920, 1080);
  pipeline.SetResolution(96);
  const std::string path =
      "/tmp/kestg_bench_" + std::to_string(getpid()) + ".png";
  for (auto _ : state) {
    auto page = kestcontext::Context2D::CreateImage(1920, 1080, 96);
    page->FillPage(kgeom::Color(1, 1, 1, 1));
    kestmu::Primitives primitives;
    data->GetPrimitives(primitives, pipeline, page.get(), kestmu::kModeScreen);
    primitives.Render(*page);
    if (!page->WritePng(path)) state.SkipWithError("cannot write the PNG");
  }
  unlink(path.c_str());
}
BENCHMARK(BM_RenderPageToPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
