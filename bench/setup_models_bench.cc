// One draw's model setup, as the markup runs it at every draw: a page of
// eight texts with variables and property references and two loaded
// images, set up through WMData::SetupModels with the draw's pipeline and
// context. Against it, the floor that any setup must pay: laying out the
// same eight replaced texts once, with the same fonts. Prints both and the
// ratio.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "attrs/text_attr.h"
#include "bench/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "kcore/file_reader.h"
#include "kcore/text_encoding.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kestimg/image.h"
#include "kestk/component_node.h"
#include "kestk/host.h"
#include "kestk/image.h"
#include "kestk/instance.h"
#include "kestk/shape_scene.h"
#include "kestk/shape_view.h"
#include "kestk/tree.h"
#include "kestk/world.h"
#include "kestmu/model_container.h"
#include "kestmu/model_text2d.h"
#include "kgeom/pipeline.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/display/my_setup_info.h"
#include "watermark/inifile/ini_file.h"

namespace {

// Texts 1 to 8 mix braced variables with angle-bracketed names that match properties the Scene
// gives the part (Part Number, Revision, Material, Finish), and the two images carry the numbers 9
// and 10 after the texts.
constexpr char kDefinition[] =
    "[model]\nnumtext=8\nnumimage=2\n"
    "text1=CONFIDENTIAL\ntextxbasetype1=center\ntextybasetype1=center\nsize1="
    "72\n"
    "diagonal1=true\nangle1=30\nfilltype1=hollow\nbold1=true\n"
    "text2=Printed by {username} on {date} at {time}\ntextybasetype2=bottom\n"
    "text3=<Part Number> rev <Revision>\ntextxbasetype3=right\n"
    "text4={rootcompname} / "
    "{compname}\ntextxbasetype4=right\ntextybasetype4=bottom\n"
    "text5=Units: {units}{tab}File: {filename}\nfont5=Times New "
    "Roman\nitalic5=true\n"
    "text6=<Material>{cr}{lf}<Finish>\njustification6=center\ntextxbasetype6="
    "center\n"
    "text7={comppath}\nsize7=8\n"
    "text8=Do not scale drawing\nunderline8=true\ntextybasetype8=center\n"
    "image9=logo.png\nimageunittype9=percent\nusedeltax9=true\ndeltaxy9=10, 0\n"
    "imagexbasetype9=right\n"
    "image10=stamp.png\nimagexbasetype10=center\nimageybasetype10=bottom\n";

// Gives an image one frame of w x h pixels at 32 bits, so the image primitives below can be marked
// loaded without reading logo.png or stamp.png.
kcore::SmartPtr<kestk::Image> Bitmap(unsigned w, unsigned h) {
  kcore::SmartPtr<kestimg::Image> data(new kestimg::Image());
  data->AddFrame()->AllocDirect(w, h, 32);
  kcore::SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetImageData(data);
  return image;
}

// A world, a 3D view of a model with properties, the definition with its
// images loaded, and the pipeline and context of a 1920 x 1080 draw.
struct Scene {
  Scene() {
    world->SetUserName(kcore::Symbol("ada"));

    // The part whose properties the angle-bracketed references in the definition match; it becomes
    // the scene's current instance below.
    kcore::SmartPtr<kestk::ComponentNode> part(
        new kestk::ComponentNode(kcore::Symbol("Bolt")));
    const std::pair<const char*, const char*> properties[] = {
        {"Part Number", "PN-4711"},
        {"Revision", "C"},
        {"Material", "Steel"},
        {"Finish", "Zinc"},
        {"Mass", "12 g"}};
    for (const auto& [name, value] : properties) {
      part->AddProperty(kcore::Symbol(name), kcore::Symbol(value));
    }
    tree = kestk::Tree::Create(kcore::Symbol("Bracket"));
    kcore::SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
    scene->SetCurrentInstance(
        tree->AddInstance(tree->GetRoot(), kcore::Symbol("Bolt"), part));
    view = new kestk::ShapeView();
    view->SetScene(scene);

    kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
    reader->OpenMemory(kDefinition);
    watermark::IniFile ini(reader.Get());
    data = new watermark::WMData(&ini, world->GetPreferences());
    // Hands every image primitive of the model page a 120 x 60 bitmap, so the setup measures
    // drawing loaded images and not waiting for them.
    watermark::WMDataPage::iterator it;
    watermark::WMDataPage& page = data->GetPage(watermark::WMData::eViewModel);
    for (auto* p =
             page.GetFirstPrimitive(it, watermark::WMDataPage::eImagePrimitive);
         p != nullptr; p = page.GetNextPrimitive(
                           it, watermark::WMDataPage::eImagePrimitive)) {
      static_cast<watermark::WMDataImagePrimitive*>(p)->OnImageLoaded(
          Bitmap(120, 60));
    }

    // The same 1920 x 1080 size at 96 dpi as the context made below, so the pipeline and the
    // context describe one draw.
    pipeline.SetWindowSize(1920, 1080);
    pipeline.SetResolution(96.0f);
    context = kestcontext::Context2D::CreateImage(1920, 1080, 96.0f);
    // Made once and passed to every Setup, so the models of the first setup stay in it and later
    // setups reuse them.
    container = new kestmu::ModelContainer();
  }
  // The view is closed before the host shuts down. The Drawing of the draw bench keeps the same
  // order.
  ~Scene() {
    view->Close();
    host.Shutdown();
  }

  // One setup as a draw runs it.
  bool Setup() {
    // A fresh setup info per call bundles the pipeline, the context and the view of one draw.
    MySetupInfo setup(&pipeline, context.get(),
                      kcore::SmartPtr<kestk::View>(view));
    return data->SetupModels(setup, watermark::WMData::eViewModel, *container);
  }

  kestk::Host host;
  // Members are built in declaration order, so this reference into the host's world is only valid
  // because `host` is declared above it.
  const kcore::SmartPtr<kestk::World>& world = host.world();
  kcore::SmartPtr<kestk::Tree> tree;
  kcore::SmartPtr<kestk::ShapeView> view;
  kcore::SmartPtr<watermark::WMData> data;
  kgeom::Pipeline pipeline;
  std::unique_ptr<kestcontext::Context2D> context;
  kcore::SmartPtr<kestmu::ModelContainer> container;
};

// Built on first use and never deleted, so both benchmarks share one scene, and its destructor
// never runs.
Scene& TheScene() {
  static Scene* const kScene = new Scene();
  return *kScene;
}

void BM_SetupModels(benchmark::State& state) {
  Scene& s = TheScene();
  s.Setup();  // the first setup makes the models; draws after it reuse them
  for (auto _ : state) benchmark::DoNotOptimize(s.Setup());
}

// The eight texts as the setup shows them, laid out once each with the
// font each uses.
void BM_LayoutFloor(benchmark::State& state) {
  // The setup fills the container, and this benchmark then reads its text models.
  Scene& s = TheScene();
  s.Setup();
  struct Text {
    std::wstring text;
    kcore::SmartPtr<kestfont::FontFace> face;
    float size;
    kgeom::Color color;
  };
  std::vector<Text> texts;
  // Collects every text model with its shown text, widened, and the face its font names, in italic
  // and bold as set. Image models fail the cast and are skipped.
  for (kestmu::ModelBase* m = s.container->GetFirstModel(); m != nullptr;
       m = m->GetNextModel()) {
    auto* t = dynamic_cast<kestmu::ModelText2D*>(m);
    if (t == nullptr) continue;
    const attrs::TextAttr& f = *t->GetFont();
    texts.push_back({kcore::Utf8ToWideStr(t->GetText()),
                     kestfont::FontLib::Instance().GetFontFace(
                         f.GetFontName(), f.IsItalic(), f.IsBold()),
                     f.GetSizeInPoints(), f.GetColor()});
  }
  // Without exactly eight texts, the floor would not match the work the setup does, so the run is
  // reported as an error.
  if (texts.size() != 8)
    state.SkipWithError("the page does not hold eight texts");
  for (auto _ : state) {
    for (const Text& t : texts) {
      // A new layout of each text in each iteration, so the floor also pays for building the
      // layout, as a setup does.
      kestfont::TrivialTextLayout layout(t.text, t.face, t.size, t.color, 0, 7,
                                         5, true, true);
      benchmark::DoNotOptimize(layout.LayoutText(s.context.get()));
    }
  }
}

BENCHMARK(BM_SetupModels)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_LayoutFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double setup = reporter.Seconds("BM_SetupModels");
  const double floor = reporter.Seconds("BM_LayoutFloor");
  // Seconds returns 0 for a benchmark that did not run, for example one left out by a filter, and
  // in that case no ratio is printed.
  if (setup > 0 && floor > 0) {
    std::printf("\nmodel setup of one draw   %8.1f us\n", setup * 1e6);
    std::printf("layout floor (8 texts)    %8.1f us\n", floor * 1e6);
    // For example, a setup of 125 us against a floor of 100 us prints 1.25x, just at the goal.
    std::printf("ratio (setup / floor): %.2fx (goal: at most 1.25x)\n",
                setup / floor);
  }
  benchmark::Shutdown();
  return 0;
}
