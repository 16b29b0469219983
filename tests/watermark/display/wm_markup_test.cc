/*
 * Tests the watermark markup against a drawing view whose scene a test can swap. Each test builds
 * a WMData from INI text through the fixture and wraps it in a WMMarkup bound to that view. It
 * then checks what the markup reports or produces: print and view flags from preferences, the
 * plane from the style section, the page from the kind of scene, the primitives drawn, the data's
 * back reference to its markup, and the INI text or file written for one page. Each test gets a
 * new fixture, so preference changes made in one test never reach another.
 */
#include "watermark/display/wm_markup.h"

#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "kcore/time.h"
#include "kestk/document_scene.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/ecad_scene.h"
#include "kestk/image_scene.h"
#include "kestk/preferences.h"
#include "kestk/shape_scene.h"
#include "kestk/world.h"
#include "kestmu/model_container.h"
#include "kestmu/model_text2d.h"
#include "kestmu/primitives.h"
#include "kgeom/pipeline.h"
#include "support/ini_text.h"
#include "support/viewer.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/inifile/ini_file.h"

namespace {

using watermark::WMData;
using watermark::WMMarkup;

// The two preference keys the markup reads. Tests write them into the world's preferences before
// building a markup, or into a separate Preferences handed to OnApplyPreferences.
const kcore::Symbol kPrinting("General/Watermarks/show_when_printing");
const kcore::Symbol kViewing("General/Watermarks/show_when_viewing");

// Reaches the page choice that the markup keeps to itself.
class PageChoice : public WMMarkup {
 public:
  using WMMarkup::_GetWMDataViewType;
  using WMMarkup::WMMarkup;
};

// Each test starts with a new drawing view holding a drawing scene. The destructor closes that
// view, and because viewer_ is declared before view_, the viewer and its world outlive the view.
class WMMarkupTest : public ::testing::Test {
 protected:
  WMMarkupTest() : view_(new kestk::DrawingView()) {
    view_->SetScene(new kestk::DrawingScene());
  }
  ~WMMarkupTest() override { view_->Close(); }

  // Empty text yields data with no sections, which the tests use to see the markup's default
  // behaviour. The preferences come from the same world the tests change, so flags set there reach
  // the data built here.
  kcore::SmartPtr<WMData> Data(const std::string& text) {
    watermark::IniFile ini = testsupport::IniFromText(text);
    return kcore::SmartPtr<WMData>(
        new WMData(&ini, viewer_.world()->GetPreferences()));
  }
  // Only converts the fixture view to the base View pointer the constructor takes. The markup is
  // not added to the view's markups here; a test that needs the view to count redraws adds it
  // itself.
  kcore::SmartPtr<WMMarkup> Markup(kcore::SmartPtr<WMData> data) {
    kcore::SmartPtr<kestk::View> view(view_);
    return kcore::SmartPtr<WMMarkup>(new WMMarkup(data, view));
  }

  testsupport::Viewer viewer_;
  kcore::SmartPtr<kestk::DrawingView> view_;
};

TEST_F(WMMarkupTest, PreferencesAtConstruction) {
  const kcore::SmartPtr<kestk::Preferences> prefs =
      viewer_.world()->GetPreferences();
  // With neither preference key set, both flags read as on, the print condition is kPrinted and
  // the page number is -2.
  kcore::SmartPtr<WMMarkup> defaults = Markup(Data(""));
  EXPECT_TRUE(defaults->IsPrinting());
  EXPECT_TRUE(defaults->IsViewing());
  EXPECT_EQ(kestk::Markup::kPrinted, defaults->GetPrintCondition());
  EXPECT_EQ(-2, defaults->GetPageNum());

  // These are set after the first markup is built, and only the second markup, built afterwards,
  // shows them. Printing off maps to kNotPrinted, and viewing on to a visible markup.
  prefs->SetBool(kPrinting, false);
  prefs->SetBool(kViewing, true);
  kcore::SmartPtr<WMMarkup> m = Markup(Data(""));
  EXPECT_EQ(kestk::Markup::kNotPrinted, m->GetPrintCondition());
  EXPECT_TRUE(m->GetVisibility());
  EXPECT_FALSE(m->IsPrinting());
  EXPECT_TRUE(m->IsViewing());
}

// OnApplyPreferences changes only the flags whose keys are present in the Preferences it is given.
// Each call must still ask the view for a redraw.
TEST_F(WMMarkupTest, ApplyingPreferencesChangesOnlyWhatIsPresent) {
  kcore::SmartPtr<WMMarkup> m = Markup(Data(""));
  // Adding the markup to the view is what lets the view's redraw request count rise when the
  // markup asks for a redraw.
  view_->AddMarkup(kcore::SmartPtr<kestk::Markup>(m));
  kcore::SmartPtr<kestk::Preferences> only_viewing(new kestk::Preferences());
  only_viewing->SetBool(kViewing, false);
  const uint64_t before = view_->GetRedrawRequestCount();
  m->OnApplyPreferences(only_viewing);
  EXPECT_FALSE(m->GetVisibility());
  EXPECT_FALSE(m->IsViewing());
  EXPECT_EQ(kestk::Markup::kPrinted, m->GetPrintCondition());
  EXPECT_TRUE(m->IsPrinting());
  EXPECT_GT(view_->GetRedrawRequestCount(), before);

  // The second call passes Preferences with no keys at all. Viewing stays off, because an absent
  // key does not reset a flag, yet a redraw is still requested.
  const uint64_t again = view_->GetRedrawRequestCount();
  m->OnApplyPreferences(
      kcore::SmartPtr<kestk::Preferences>(new kestk::Preferences()));
  EXPECT_GT(view_->GetRedrawRequestCount(), again);  // a redraw in every case
  EXPECT_FALSE(m->IsViewing());
}

// Comparison scenes map to the same page as their plain kinds, both ECAD scenes map to eViewEcad,
// and a view with no scene falls back to eViewDrawing.
TEST_F(WMMarkupTest, PageByKindOfScene) {
  struct Case {
    const char* name;
    kcore::SmartPtr<kestk::Scene> scene;
    WMData::EViewType want;
  };
  const Case kCases[] = {
      {"3D model", new kestk::ShapeScene(), WMData::eViewModel},
      {"drawing", new kestk::DrawingScene(), WMData::eViewDrawing},
      {"comparison drawing", new kestk::CompareDrawingScene(),
       WMData::eViewDrawing},
      {"image", new kestk::ImageScene(), WMData::eViewImage},
      {"comparison image", new kestk::CompareImageScene(), WMData::eViewImage},
      {"document", new kestk::DocumentScene(), WMData::eViewDocument},
      {"board (75)", new kestk::EcadBoardScene(), WMData::eViewEcad},
      {"schematic (76)", new kestk::EcadSchematicScene(), WMData::eViewEcad},
      {"no scene", nullptr, WMData::eViewDrawing},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new markup is built after each scene change, so each case reads its page from the scene
    // current at that moment.
    view_->SetScene(c.scene);
    kcore::SmartPtr<WMData> data = Data("");
    kcore::SmartPtr<kestk::View> view(view_);
    kcore::SmartPtr<PageChoice> m(new PageChoice(data, view));
    EXPECT_EQ(c.want, m->_GetWMDataViewType());
  }
}

// wmprintfirst=true puts the watermark under the content; false, or no style section at all, puts
// it over.
TEST_F(WMMarkupTest, PlaneFollowsPrintFirst) {
  EXPECT_EQ(kestk::Markup::kPlaneUnder,
            Markup(Data("[style]\nwmprintfirst=true\n"))->GetPlane());
  EXPECT_EQ(kestk::Markup::kPlaneOver,
            Markup(Data("[style]\nwmprintfirst=false\n"))->GetPlane());
  EXPECT_EQ(kestk::Markup::kPlaneOver, Markup(Data(""))->GetPlane());
}

// In both the highlight and the screen mode the content yields exactly one text primitive and no
// highlight primitive. Afterwards the content's container holds a single ModelText2D whose text is
// text1's value.
TEST_F(WMMarkupTest, EveryDrawSetsTheModelsUpAndModeOneIsNotHighlighted) {
  kcore::SmartPtr<WMMarkup> m =
      Markup(Data("[drawing]\nnumtext=1\ntext1=Hi\n"));
  kgeom::Pipeline pipeline;
  pipeline.SetWindowSize(400, 300);
  for (const int mode : {kestmu::kModeHighlight, kestmu::kModeScreen}) {
    kestmu::Primitives primitives;
    m->GetContent()->GetPrimitives(primitives, pipeline, nullptr, mode);
    size_t texts = 0;
    for (size_t i = 0; i < primitives.GetCount(); ++i) {
      EXPECT_NE(kestmu::Primitives::Kind::kHighlight, primitives.GetKind(i));
      if (primitives.GetKind(i) == kestmu::Primitives::Kind::kText) ++texts;
    }
    EXPECT_EQ(1u, texts);
  }
  // The static_casts assume the content's model base is a ModelContainer and its first model a
  // ModelText2D. This is checked after the draws, since the test expects the models to be set up
  // while drawing.
  auto* container =
      static_cast<kestmu::ModelContainer*>(m->GetContent()->GetModelBase());
  ASSERT_EQ(1u, container->GetNumModels());
  EXPECT_EQ(
      "Hi",
      static_cast<kestmu::ModelText2D*>(container->GetFirstModel())->GetText());

  // Without a scene nothing is set up; what the container holds is drawn.
  view_->SetScene(nullptr);
  // Built after the scene is removed, so drawing it must yield no text primitive at all.
  kcore::SmartPtr<WMMarkup> unset =
      Markup(Data("[drawing]\nnumtext=1\ntext1=Hi\n"));
  kestmu::Primitives primitives;
  unset->GetContent()->GetPrimitives(primitives, pipeline, nullptr,
                                     kestmu::kModeScreen);
  for (size_t i = 0; i < primitives.GetCount(); ++i) {
    EXPECT_NE(kestmu::Primitives::Kind::kText, primitives.GetKind(i));
  }
}

// WMData points back to the markup that holds it. SetWMData moves that back reference from the old
// data to the new one, and releasing the last reference to the markup clears it on the data it
// held.
TEST_F(WMMarkupTest, LettingGoClearsTheDataBackReference) {
  kcore::SmartPtr<WMData> first = Data("");
  kcore::SmartPtr<WMData> second = Data("");
  kcore::SmartPtr<WMMarkup> m = Markup(first);
  EXPECT_EQ(m.Get(), first->GetMarkup());
  m->SetWMData(second, true, true);
  EXPECT_EQ(nullptr, first->GetMarkup());
  EXPECT_EQ(m.Get(), second->GetMarkup());
  // The content is held in its own SmartPtr, so it stays alive after the markup is released at the
  // next step.
  kcore::SmartPtr<kestmu::MarkupData> content = m->GetContent();
  m = nullptr;
  EXPECT_EQ(nullptr, second->GetMarkup());
  // The content may outlive its markup and still draw (nothing).
  kgeom::Pipeline pipeline;
  kestmu::Primitives primitives;
  content->GetPrimitives(primitives, pipeline, nullptr, kestmu::kModeScreen);
}

// A page with no entries counts as fully loaded; the image page with one image does not yet. Once
// the data is null, no page counts as fully loaded.
TEST_F(WMMarkupTest, PrimitivesAndLoadingByPage) {
  kcore::SmartPtr<WMMarkup> m =
      Markup(Data("[image]\nnumimage=1\nimage1=logo.png\n"));
  EXPECT_TRUE(m->HasPrimitivesFor(WMData::eViewImage));
  EXPECT_FALSE(m->HasPrimitivesFor(WMData::eViewDrawing));
  EXPECT_FALSE(m->IsWMFullyLoaded(WMData::eViewImage));
  EXPECT_TRUE(m->IsWMFullyLoaded(WMData::eViewDrawing));
  kcore::SmartPtr<WMData> none;
  m->SetWMData(none, true, true);
  EXPECT_FALSE(m->IsWMFullyLoaded(WMData::eViewDrawing));
}

// The INI text holds only the requested page's section among the pages; another page and a stray
// section already in the target file are both gone. {username} and {date} are replaced, the date
// using the format section's %Y.
TEST_F(WMMarkupTest, ReplacedDefinitionHoldsOnlyTheOnePage) {
  viewer_.world()->SetUserName(kcore::Symbol("ada"));
  kcore::SmartPtr<WMMarkup> m = Markup(
      Data("[format]\ndate=%Y\n[drawing]\nnumtext=1\ntext1={username} {date}\n"
           "[model]\nnumtext=1\ntext1=model\n"));
  watermark::IniFile file;
  file.SetValueAsString("junk", "k", "v");
  m->GenerateIniFileWithTextReplacement(file, WMData::eViewDrawing, false);
  const std::string text = testsupport::WriteToText(file);
  EXPECT_EQ(std::string::npos, text.find("[model]"));
  EXPECT_EQ(std::string::npos, text.find("[junk]"));
  // The expected year is formatted the same way, from the current local time.
  const std::string year = kcore::Time().ToLocalTimeString("%Y");
  EXPECT_NE(std::string::npos, text.find("text1=ada " + year + "\n")) << text;

  // The file form is written under the viewer's directory with the prefix zel_wm and the suffix
  // .ini. Its section headers, read in order, are the drawing page followed by format, margin,
  // resolution, style and version, with no model section.
  const std::string path =
      m->GenerateWMFileWithTextReplacements(WMData::eViewDrawing);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(0u, path.rfind(viewer_.dir() + "/zel_wm", 0)) << path;
  EXPECT_EQ(".ini", path.substr(path.size() - 4));
  std::ifstream in(path);
  std::string sections;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') sections += line;
  }
  EXPECT_EQ("[drawing][format][margin][resolution][style][version]", sections);

  // With no data, the file path comes back empty and the target IniFile is left with no text, even
  // though it held sections from the call before.
  kcore::SmartPtr<WMData> none;
  m->SetWMData(none, true, true);
  EXPECT_EQ("", m->GenerateWMFileWithTextReplacements(WMData::eViewDrawing));
  m->GenerateIniFileWithTextReplacement(file, WMData::eViewDrawing, false);
  EXPECT_EQ("", testsupport::WriteToText(file));
}

// A relative image name is resolved against the base folder. With the map flag set, image1 keeps
// its name and the map pairs that name with the absolute path. With the flag clear, image1 holds
// the path itself and the map stays empty.
TEST_F(WMMarkupTest, DocumentPagePathsGoToTheMapWhenAsked) {
  const std::string logo = viewer_.WritePng("logo.png", 2, 2, 255, 0, 0);
  viewer_.world()->GetPreferences()->SetBaseFolder(viewer_.dir());
  kcore::SmartPtr<WMMarkup> m =
      Markup(Data("[document]\nnumimage=1\nimage1=logo.png\n"));
  watermark::IniFile with_map;
  m->GenerateIniFileWithTextReplacement(with_map, WMData::eViewDocument, true);
  EXPECT_EQ("logo.png", with_map.GetValueAsString("document", "image1", ""));
  EXPECT_EQ(logo, with_map.GetImagesPathsMap()["logo.png"]);
  watermark::IniFile paths;
  m->GenerateIniFileWithTextReplacement(paths, WMData::eViewDocument, false);
  EXPECT_EQ(logo, paths.GetValueAsString("document", "image1", ""));
  EXPECT_TRUE(paths.GetImagesPathsMap().empty());
}

}  // namespace
