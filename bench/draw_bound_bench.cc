// One draw of the largest definition the limits let through: 100,000 short
// texts in about 1.6 MB, the page shown in a 1920 x 1080 drawing view. The
// same draw, of the same view, with the loader's default limits of one
// draw (max_draw_marks, max_draw_text_bytes) and with those limits lifted,
// as before there were any; and, for scale, a real watermark of a handful
// of texts. Each case is its own viewer (the limits are the loader's), set
// up and drawn once before it is timed; the time is one whole View::Draw:
// model setup, layout and rendering.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "kcore/file_reader.h"
#include "kestcontext/context2d.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/host.h"
#include "kestk/view_render.h"
#include "watermark/data/wm_data.h"
#include "watermark/display/wm_markup.h"
#include "watermark/inifile/ini_file.h"

namespace {

constexpr int kLargeTexts = 100000;
constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

std::string LargeDefinition() {
  std::string text = "[drawing]\nnumtext=" + std::to_string(kLargeTexts) + "\n";
  for (int n = 1; n <= kLargeTexts; ++n) {
    text += "text" + std::to_string(n) + "=T" + std::to_string(n) + "\n";
  }
  return text;
}

const char kRealDefinition[] =
    "[drawing]\nnumtext=4\n"
    "text1=CONFIDENTIAL\ntextxbasetype1=center\ntextybasetype1=center\n"
    "size1=72\nangle1=30\nfilltype1=hollow\n"
    "text2=Printed by {username} on {date}\ntextybasetype2=bottom\n"
    "text3={filename}\ntextxbasetype3=right\n"
    "text4=Do not scale\ntextxbasetype4=right\ntextybasetype4=bottom\n";

// A viewer with `options`, a drawing view showing `definition`, and the
// page of one screen draw.
struct Drawing {
  Drawing(const std::string& definition,
          const kestloader::LoaderOptions& options)
      : host(options) {
    view = new kestk::DrawingView();
    view->SetScene(new kestk::DrawingScene());
    kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
    reader->OpenMemory(definition);
    watermark::IniFile ini(reader.Get());
    data = new watermark::WMData(&ini, host.world()->GetPreferences());
    kcore::SmartPtr<kestk::View> as_view(view);
    markup = new watermark::WMMarkup(data, as_view);
    view->AddMarkup(kcore::SmartPtr<kestk::Markup>(markup));
    kestk::PageSetup page;
    page.width = kWidth;
    page.height = kHeight;
    pipeline = kestk::MakePipeline(page, kestk::RenderMedium::kScreen);
    context = kestcontext::Context2D::CreateImage(kWidth, kHeight, 96.0f);
  }
  ~Drawing() {
    markup = nullptr;
    data = nullptr;
    view->Close();
    view = nullptr;
    host.Shutdown();
  }
  bool Draw() { return view->Draw(pipeline, *context); }

  kestk::Host host;
  kcore::SmartPtr<kestk::DrawingView> view;
  kcore::SmartPtr<watermark::WMData> data;
  kcore::SmartPtr<watermark::WMMarkup> markup;
  kgeom::Pipeline pipeline;
  std::unique_ptr<kestcontext::Context2D> context;
};

void RunDraws(benchmark::State& state, const std::string& definition,
              const kestloader::LoaderOptions& options) {
  Drawing drawing(definition, options);
  if (!drawing.context || !drawing.Draw()) {
    state.SkipWithError("the view cannot be drawn");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(drawing.Draw());
}

void BM_LargeDrawWithinLimits(benchmark::State& state) {
  RunDraws(state, LargeDefinition(), kestloader::LoaderOptions());
}

void BM_LargeDrawUnbounded(benchmark::State& state) {
  kestloader::LoaderOptions lifted;
  lifted.max_draw_marks = UINT64_MAX;
  lifted.max_draw_text_bytes = UINT64_MAX;
  RunDraws(state, LargeDefinition(), lifted);
}

void BM_RealDraw(benchmark::State& state) {
  RunDraws(state, kRealDefinition, kestloader::LoaderOptions());
}

BENCHMARK(BM_LargeDrawWithinLimits)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_LargeDrawUnbounded)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RealDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bounded = reporter.Seconds("BM_LargeDrawWithinLimits");
  const double unbounded = reporter.Seconds("BM_LargeDrawUnbounded");
  const double real = reporter.Seconds("BM_RealDraw");
  if (bounded > 0 && unbounded > 0) {
    std::printf("\none draw of 100,000 short texts, 1920x1080:\n");
    std::printf(
        "  within the default limits  %8.1f ms (goal: well under 1 s)\n",
        bounded * 1e3);
    std::printf("  limits lifted              %8.1f ms\n", unbounded * 1e3);
    std::printf("  a real watermark (4 texts) %8.1f ms\n", real * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
