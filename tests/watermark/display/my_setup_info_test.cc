/*
 * Tests how the viewer's setup info replaces text variables and property references for each kind
 * of scene, and how it reports the page surface and measures text. The fixture pins the time zone,
 * the user name and the current time so that the expanded values are fixed. Replace puts a scene
 * in the view before each call, so the setup sees that scene. ModelScene builds a tree with a root
 * and one component instance, and the fixture keeps the tree alive through tree_. TearDown clears
 * the fixed clock and shuts down the host.
 */
#include "watermark/display/my_setup_info.h"

#include <ctime>
#include <string>

#include "attrs/text_attr.h"
#include "gtest/gtest.h"
#include "kcore/localizer.h"
#include "kcore/time.h"
#include "kestcontext/context2d.h"
#include "kestk/component_node.h"
#include "kestk/document_scene.h"
#include "kestk/document_view.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/ecad_scene.h"
#include "kestk/host.h"
#include "kestk/image_scene.h"
#include "kestk/instance.h"
#include "kestk/shape_scene.h"
#include "kestk/tree.h"
#include "kestk/viewable_source.h"
#include "kestk/world.h"
#include "kgeom/length_unit.h"
#include "kgeom/pipeline.h"

namespace {

class MySetupInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With TZ set to UTC, the fixed local time parsed below is the same time everywhere the test
    // runs.
    setenv("TZ", "UTC", 1);
    tzset();
    world_->SetUserName(kcore::Symbol("ada"));
    kcore::Time::SetFixedNow(*kcore::Time::ParseLocal("2026-03-07T21:05:09"));
    view_ = new kestk::DrawingView();
  }
  void TearDown() override {
    view_->Close();
    kcore::Time::SetFixedNow(std::nullopt);
    host_.Shutdown();
  }

  // A 3D model scene showing the component "Bolt" under the root
  // "Bracket", with the given properties.
  kcore::SmartPtr<kestk::ShapeScene> ModelScene(
      std::initializer_list<std::pair<const char*, const char*>> properties) {
    kcore::SmartPtr<kestk::ComponentNode> bolt(
        new kestk::ComponentNode(kcore::Symbol("Bolt")));
    for (const auto& [name, value] : properties) {
      bolt->AddProperty(kcore::Symbol(name), kcore::Symbol(value));
    }
    tree_ = kestk::Tree::Create(kcore::Symbol("Bracket"));
    kcore::SmartPtr<kestk::Instance> instance =
        tree_->AddInstance(tree_->GetRoot(), kcore::Symbol("Bolt"), bolt);
    kcore::SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
    scene->SetCurrentInstance(instance);
    return scene;
  }

  std::string Replace(const kcore::SmartPtr<kestk::Scene>& scene,
                      const std::string& text,
                      const std::string& time_format = "%I:%M%p",
                      const std::string& date_format = "%B %d, %Y") {
    view_->SetScene(scene);
    kcore::SmartPtr<kestk::View> view(view_);
    // With no pipeline and no context, only text replacement is exercised.
    MySetupInfo info(nullptr, nullptr, view);
    return info.ReplaceText(text, time_format, date_format);
  }

  kestk::Host host_;
  const kcore::SmartPtr<kestk::World>& world_ = host_.world();
  kcore::SmartPtr<kestk::DrawingView> view_;
  kcore::SmartPtr<kestk::Tree> tree_;
};

// With a null display name, the scene has no viewable source, so "{filename}" becomes empty.
kcore::SmartPtr<kestk::Scene> SheetScene(const char* display_name) {
  kcore::SmartPtr<kestk::DrawingScene> scene(new kestk::DrawingScene());
  if (display_name != nullptr) {
    scene->SetViewableSource(new kestk::ViewableSource(
        kcore::Symbol(display_name), kcore::Symbol("file:///x")));
  }
  return scene;
}

TEST_F(MySetupInfoTest, VariablesAreExactAndEveryOccurrenceIsReplaced) {
  const kcore::SmartPtr<kestk::Scene> sheet = SheetScene("plan.dwg");
  struct Case {
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"{date}", "March 07, 2026"},
      {"{date} / {date}", "March 07, 2026 / March 07, 2026"},
      {"{Date} { date}", "{Date} { date}"},
      {"{time}", "09:05PM"},
      {"{username}@{filename}", "ada@plan.dwg"},
      {"a{tab}b", "a        b"},
      {"1{cr}2{lf}3", "1\r2\n3"},
      {"{unknown} {}", "{unknown} {}"},
      {"<Part> {compname}", "<Part> {compname}"},  // no instance: both stay
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, Replace(sheet, c.text));
  }
  EXPECT_EQ("2026-03-07", Replace(sheet, "{date}", "%H", "%Y-%m-%d"));
  // An empty date format gives empty text for "{date}".
  EXPECT_EQ("", Replace(sheet, "{date}", "%H", ""));
}

// Property names match regardless of letter case. All matching values are joined with single
// spaces, and a reference with no match is removed.
TEST_F(MySetupInfoTest, PropertyReferencesIgnoreCaseAndJoinValues) {
  const kcore::SmartPtr<kestk::Scene> scene =
      ModelScene({{"Part Number", "PN-7"},
                  {"material", "steel"},
                  {"MATERIAL", "zinc"},
                  {"Empty", ""},
                  {"empty", "x"}});
  struct Case {
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"<part number>", "PN-7"},
      {"<Material>", "steel zinc"},
      {"<empty>", "x"},  // an empty first value adds no blank
      {"<missing>!", "!"},
      {"<> stays", "<> stays"},
      {"a < b", "a < b"},
      {"<Part Number> and <unclosed", "PN-7 and <unclosed"},
      {"<<Part Number>>", ">"},  // the name runs from the first '<'
      {"{rootcompname}/{compname} {comppath}", "Bracket/Bolt Bracket/Bolt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, Replace(scene, c.text));
  }
}

TEST_F(MySetupInfoTest, FileNameByKindOfScene) {
  // A 3D model scene gives the localized message "301" for "{filename}". The test only needs it to
  // be non-empty and then reuses it as expected text.
  const std::string message301 = Replace(ModelScene({}), "{filename}");
  EXPECT_FALSE(message301.empty());

  kcore::SmartPtr<kestk::DrawingScene> from_model(new kestk::DrawingScene());
  from_model->mode = kestk::DrawingScene::kModeFromModel;
  from_model->SetShapeScene(ModelScene({{"Rev", "B"}}));
  from_model->SetViewableSource(new kestk::ViewableSource(
      kcore::Symbol("views.dwg"), kcore::Symbol("file:///v")));
  // A drawing made from a model takes its file name, properties and component from the model, not
  // from the drawing's own viewable source.
  EXPECT_EQ(message301 + " B Bolt",
            Replace(from_model, "{filename} <rev> {compname}"));

  kcore::SmartPtr<kestk::ImageScene> image(new kestk::ImageScene());
  image->SetViewableSource(new kestk::ViewableSource(
      kcore::Symbol("scan.png"), kcore::Symbol("file:///s")));
  EXPECT_EQ("scan.png", Replace(image, "{filename}"));
  EXPECT_EQ("", Replace(SheetScene(nullptr), "{filename}"));
  // A null scene gives an empty file name.
  EXPECT_EQ("", Replace(nullptr, "{filename}"));
}

TEST_F(MySetupInfoTest, EveryVariableInEveryKindOfScene) {
  const kcore::SmartPtr<kestk::ShapeScene> model = ModelScene({{"pn", "7"}});
  const auto sourced = [](kestk::Scene2D* scene) {
    scene->SetViewableSource(new kestk::ViewableSource(
        kcore::Symbol("file.x"), kcore::Symbol("file:///f")));
    return kcore::SmartPtr<kestk::Scene>(scene);
  };
  kcore::SmartPtr<kestk::DrawingScene> model_drawing(new kestk::DrawingScene());
  model_drawing->mode = kestk::DrawingScene::kModeFromModel;
  model_drawing->SetShapeScene(model);
  // The same localized message, looked up directly so the expected strings can include it.
  const std::string m301 =
      kcore::Localizer("kestbase:kestmodulesStrings")
          .LocalizeMessage("301", kcore::Localizer::kReturnEmpty);
  const std::string all =
      "<pn>|{rootcompname}|{compname}|{comppath}|{filename}|{username}|{tab}|{"
      "cr}|{lf}|{time}|"
      "{date}|{units}";
  const std::string tail = "|ada|        |\r|\n|09:05PM|March 07, 2026|mm";
  const std::string doc_tail =
      "|ada|        |{cr}|{lf}|09:05PM|March 07, 2026|mm";
  // Scenes without an instance keep the property reference and all three component variables.
  const std::string no_instance = "<pn>|{rootcompname}|{compname}|{comppath}|";
  struct Case {
    const char* name;
    kcore::SmartPtr<kestk::Scene> scene;
    std::string want;
  };
  const Case kCases[] = {
      {"3D model", model, "7|Bracket|Bolt|Bracket/Bolt|" + m301 + tail},
      {"drawing from a model", model_drawing,
       "7|Bracket|Bolt|Bracket/Bolt|" + m301 + tail},
      {"drawing", sourced(new kestk::DrawingScene()),
       no_instance + "file.x" + tail},
      {"comparison drawing", sourced(new kestk::CompareDrawingScene()),
       no_instance + "file.x" + tail},
      {"image", sourced(new kestk::ImageScene()),
       no_instance + "file.x" + tail},
      {"comparison image", sourced(new kestk::CompareImageScene()),
       no_instance + "file.x" + tail},
      {"document", sourced(new kestk::DocumentScene()),
       no_instance + "file.x" + doc_tail},
      {"board", sourced(new kestk::EcadBoardScene()),
       no_instance + "file.x" + tail},
      {"schematic", sourced(new kestk::EcadSchematicScene()),
       no_instance + "file.x" + tail},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, Replace(c.scene, all));
  }
}

TEST_F(MySetupInfoTest, DocumentScenesKeepLineBreakTokens) {
  kcore::SmartPtr<kestk::DocumentScene> document(new kestk::DocumentScene());
  EXPECT_EQ("a{cr}b{lf}c        ", Replace(document, "a{cr}b{lf}c{tab}"));
  EXPECT_EQ("1\r2\n", Replace(SheetScene("x"), "1{cr}2{lf}"));
}

// When the active units are unknown, the default units of model scenes are used, and those start
// as millimetres. Active units take precedence once they are set.
TEST_F(MySetupInfoTest, UnitsFallBackToTheDefaultOfModels) {
  const kcore::SmartPtr<kestk::Scene> sheet = SheetScene("x");
  world_->SetActiveUnits(kgeom::LengthUnit::UNKNOWN);
  EXPECT_EQ("mm", Replace(sheet, "{units}"));
  world_->SetDefaultUnits(kestk::ShapeScene::CLASS_TYPE,
                          kgeom::LengthUnit::FOOT);
  EXPECT_EQ("ft", Replace(sheet, "{units}"));
  world_->SetActiveUnits(kgeom::LengthUnit::INCH);
  EXPECT_EQ("in", Replace(sheet, "{units}"));
}

// Each variable is replaced in a single pass, so text inserted for it is not searched again for
// that variable or for variables replaced earlier. A variable replaced later is still expanded.
// For example, the property value's "{compname}" becomes the instance name, whose own "{compname}"
// then stays while its "{tab}" becomes spaces.
TEST_F(MySetupInfoTest, ValuesHoldingTokensTerminate) {
  // The component's own name holds its token; the user's name holds a
  // later variable, which is replaced when its turn comes.
  tree_ = nullptr;
  kcore::SmartPtr<kestk::ComponentNode> node(
      new kestk::ComponentNode(kcore::Symbol("n")));
  node->AddProperty(kcore::Symbol("p"), kcore::Symbol("<p>{compname}"));
  tree_ = kestk::Tree::Create(kcore::Symbol("{rootcompname}"));
  kcore::SmartPtr<kestk::Instance> instance = tree_->AddInstance(
      tree_->GetRoot(), kcore::Symbol("{compname}{tab}"), node);
  kcore::SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
  scene->SetCurrentInstance(instance);
  world_->SetUserName(kcore::Symbol("{date}"));
  EXPECT_EQ("<p>{compname}        ", Replace(scene, "<p>"));
  EXPECT_EQ("{rootcompname}", Replace(scene, "{rootcompname}"));
  EXPECT_EQ("March 07, 2026", Replace(scene, "{username}"));

  // Values that multiply at every step stop at the length bound.
  world_->SetUserName(
      kcore::Symbol(std::string(1000, 'x') + "{tab}{tab}{tab}{tab}"));
  std::string text;
  // Each "{username}" would expand to more than a thousand characters, so the full result would
  // run into millions of characters. The output must stop at kMaxReplacedText while still being
  // longer than the input.
  for (int i = 0; i < 2000; ++i) text += "{username}";
  const std::string out = Replace(scene, text);
  EXPECT_LE(out.size(), MySetupInfo::kMaxReplacedText);
  EXPECT_GT(out.size(), text.size());
}

// Without a pipeline, every value is zero. Otherwise the page size is the window size on screen
// and the print size while printing, and the print offset is given only while printing.
TEST_F(MySetupInfoTest, SurfaceFromThePipeline) {
  kcore::SmartPtr<kestk::View> view(view_);
  MySetupInfo none(nullptr, nullptr, view);
  unsigned x = 9, y = 9;
  none.GetPrintOffset(x, y);
  EXPECT_EQ(0u, x);
  EXPECT_EQ(kgeom::DVec2(0, 0), none.GetPageSize());
  EXPECT_EQ(0.0f, none.GetResolution());

  kgeom::Pipeline pipeline;
  pipeline.SetWindowSize(800, 600);
  pipeline.SetResolution(144.0f);
  pipeline.SetPrintSize(2000, 3000);
  pipeline.SetPrintOffset(12, 34);
  MySetupInfo screen(&pipeline, nullptr, view);
  EXPECT_EQ(kgeom::DVec2(800, 600), screen.GetPageSize());
  EXPECT_EQ(144.0f, screen.GetResolution());
  screen.GetPrintOffset(x, y);
  EXPECT_EQ(0u, x);
  pipeline.SetPrinting(true);
  MySetupInfo paper(&pipeline, nullptr, view);
  EXPECT_EQ(kgeom::DVec2(2000, 3000), paper.GetPageSize());
  paper.GetPrintOffset(x, y);
  EXPECT_EQ(12u, x);
  EXPECT_EQ(34u, y);
}

TEST_F(MySetupInfoTest, TextIsMeasuredWithRealFonts) {
  // A measuring context at 96 DPI lets real font metrics be compared.
  std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateMeasuring(96.0f);
  ASSERT_NE(nullptr, context);
  kcore::SmartPtr<kestk::View> view(view_);
  MySetupInfo info(nullptr, context.get(), view);
  const auto font = [](bool bold, float angle) {
    kcore::SmartPtr<attrs::TextAttr> f(new attrs::TextAttr());
    f->SetFontName(kcore::Symbol("Arial"));
    f->SetSizeInPoints(24.0f);
    f->SetBold(bold);
    f->SetAngle(angle);
    return f;
  };
  kcore::SmartPtr<attrs::TextAttr> regular = font(false, 0.0f);
  kcore::SmartPtr<attrs::TextAttr> bold = font(true, 0.0f);
  kcore::SmartPtr<attrs::TextAttr> turned = font(false, 1.5707963705062866f);
  const kgeom::DVec2 short_text = info.GetTextExtent("Draft", regular);
  const kgeom::DVec2 long_text = info.GetTextExtent("Draft copy", regular);
  const kgeom::DVec2 bold_text = info.GetTextExtent("Draft", bold);
  const kgeom::DVec2 turned_text = info.GetTextExtent("Draft", turned);
  const kgeom::DVec2 two_lines = info.GetTextExtent("Draft\r\nDraft", regular);
  EXPECT_GT(short_text.x, 0);
  EXPECT_GT(long_text.x, short_text.x);
  EXPECT_GT(bold_text.x, short_text.x);
  // The turned font swaps width and height, within half a unit.
  EXPECT_NEAR(short_text.x, turned_text.y, 0.5);
  EXPECT_NEAR(short_text.y, turned_text.x, 0.5);
  // A CR LF pair starts a second line, giving about twice the height of one line.
  EXPECT_NEAR(2 * short_text.y, two_lines.y, short_text.y * 0.5);

  MySetupInfo no_context(nullptr, nullptr, view);
  // Without a context, every extent is zero.
  EXPECT_EQ(kgeom::DVec2::ZERO, no_context.GetTextExtent("Draft", regular));
}

}  // namespace
