// The replacement of families that are not installed, on a machine set up by
// scripts/install-deps (Liberation, DejaVu and WenQuanYi Micro Hei faces).
#include "kestfont/font_lib.h"

#include <string>

#include "gtest/gtest.h"
#include "kcore/symbol.h"
#include "kestcontext/context2d.h"
#include "kestfont/trivial_text_layout.h"

namespace {

using Replacement = kestfont::FontFace::Replacement;

kcore::SmartPtr<kestfont::FontFace> Face(const char* name, bool italic = false,
                                         bool bold = false) {
  return kestfont::FontLib::Instance().GetFontFace(kcore::Symbol(name), italic,
                                                   bold);
}

bool Installed(const char* family) { return !Face(family)->IsReplacement(); }

TEST(FontLibTest, ReplacesAFamilyThatIsNotInstalledByRule) {
  struct Case {
    const char* name;
    const char* family;
    Replacement replacement;
    // A metric-compatible stand-in that scripts/install-deps does not
    // install; where a machine has it, it is the replacement.
    const char* stand_in = nullptr;
  };
  const Case kCases[] = {
      // Installed families, in any letter case and spacing.
      {"Liberation Sans", "Liberation Sans", Replacement::kNone},
      {"LIBERATION SERIF", "Liberation Serif", Replacement::kNone},
      {"dejavusans", "DejaVu Sans", Replacement::kNone},
      {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei", Replacement::kNone},
      // Generic names and the empty name ask for a default face.
      {"", "DejaVu Sans", Replacement::kNone},
      {"sans-serif", "DejaVu Sans", Replacement::kNone},
      {"serif", "DejaVu Serif", Replacement::kNone},
      {"monospace", "DejaVu Sans Mono", Replacement::kNone},
      // Metric-compatible stand-ins.
      {"Arial", "Liberation Sans", Replacement::kMetricCompatible},
      {"helvetica", "Liberation Sans", Replacement::kMetricCompatible},
      {"Times New Roman", "Liberation Serif", Replacement::kMetricCompatible},
      {"Courier New", "Liberation Mono", Replacement::kMetricCompatible},
      {"Courier", "Liberation Mono", Replacement::kMetricCompatible},
      // No stand-in installed: the default face of the family's style.
      {"Calibri", "DejaVu Sans", Replacement::kDefaultFace, "Carlito"},
      {"Georgia", "DejaVu Serif", Replacement::kDefaultFace, "Gelasio"},
      {"Palatino Linotype", "DejaVu Serif", Replacement::kDefaultFace},
      {"Consolas", "DejaVu Sans Mono", Replacement::kDefaultFace},
      // Decorative, handwriting and unknown families: the default sans.
      {"Comic Sans MS", "DejaVu Sans", Replacement::kDefaultFace},
      {"Impact", "DejaVu Sans", Replacement::kDefaultFace},
      {"cursive", "DejaVu Sans", Replacement::kDefaultFace},
      {"No Such Face 1234", "DejaVu Sans", Replacement::kDefaultFace},
      {"Arial, Helvetica", "DejaVu Sans", Replacement::kDefaultFace},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (bool styled : {false, true}) {
      SCOPED_TRACE(styled ? "bold italic" : "regular");
      auto face = Face(c.name, styled, styled);
      if (c.stand_in != nullptr && Installed(c.stand_in)) {
        EXPECT_EQ(c.stand_in, face->GetFamily());
        EXPECT_EQ(Replacement::kMetricCompatible, face->GetReplacement());
        continue;
      }
      EXPECT_EQ(c.family, face->GetFamily());
      EXPECT_EQ(c.replacement, face->GetReplacement());
      EXPECT_EQ(c.replacement != Replacement::kNone, face->IsReplacement());
      EXPECT_EQ(kcore::Symbol(c.name), face->GetRequestedName());
    }
  }
  // The weight is kept in the replacement's file.
  EXPECT_NE(std::string::npos,
            Face("Georgia", false, true)->GetFilePath().find("Serif-Bold"));
}

// The face drawn is the replacement, not what the text engine would make of
// the requested name itself.
TEST(FontLibTest, AReplacedFamilyMeasuresAsItsReplacement) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  auto width = [&](const char* name) {
    kestfont::TrivialTextLayout layout(L"Handwriting 123", Face(name), 24.0f,
                                       kgeom::Color(), 0, 7, 5, true, true);
    return layout.LayoutText(context.get()).GetSize().x;
  };
  EXPECT_EQ(width("DejaVu Sans"), width("Comic Sans MS"));
  EXPECT_EQ(width("DejaVu Serif"), width("Georgia"));
  EXPECT_EQ(width("Liberation Sans"), width("Arial"));
  EXPECT_NE(width("DejaVu Sans"), width("Arial"));
}

}  // namespace
