// The replacement of families that are not installed, on a machine set up by
// scripts/install-deps (Liberation, DejaVu and WenQuanYi Micro Hei faces),
// whatever other fonts it has: the default face of each style is the one
// the machine's font configuration chooses.
#include "kestfont/font_lib.h"

#include <fontconfig/fontconfig.h>

#include <memory>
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

// The family that the system's font configuration gives `generic`
// ("sans-serif", "serif", "monospace"), asked of it directly.
std::string SystemDefault(const char* generic) {
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>(generic)), FcPatternDestroy);
  if (!pattern || !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
    return "";
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
      FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
  FcChar8* family = nullptr;
  if (!match ||
      FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch)
    return "";
  return reinterpret_cast<const char*>(family);
}

TEST(FontLibTest, ReplacesAFamilyThatIsNotInstalledByRule) {
  const std::string sans = SystemDefault("sans-serif");
  const std::string serif = SystemDefault("serif");
  const std::string mono = SystemDefault("monospace");
  ASSERT_NE("", sans);
  ASSERT_NE("", serif);
  ASSERT_NE("", mono);
  struct Case {
    const char* name;
    std::string family;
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
      {"", sans, Replacement::kNone},
      {"sans-serif", sans, Replacement::kNone},
      {"serif", serif, Replacement::kNone},
      {"monospace", mono, Replacement::kNone},
      // Metric-compatible stand-ins.
      {"Arial", "Liberation Sans", Replacement::kMetricCompatible},
      {"helvetica", "Liberation Sans", Replacement::kMetricCompatible},
      {"Times New Roman", "Liberation Serif", Replacement::kMetricCompatible},
      {"Courier New", "Liberation Mono", Replacement::kMetricCompatible},
      {"Courier", "Liberation Mono", Replacement::kMetricCompatible},
      // No stand-in installed: the default face of the family's style.
      {"Calibri", sans, Replacement::kDefaultFace, "Carlito"},
      {"Georgia", serif, Replacement::kDefaultFace, "Gelasio"},
      {"Palatino Linotype", serif, Replacement::kDefaultFace},
      {"Consolas", mono, Replacement::kDefaultFace},
      // Decorative, handwriting and unknown families: the default sans.
      {"Comic Sans MS", sans, Replacement::kDefaultFace},
      {"Impact", sans, Replacement::kDefaultFace},
      {"cursive", sans, Replacement::kDefaultFace},
      {"No Such Face 1234", sans, Replacement::kDefaultFace},
      {"Arial, Helvetica", sans, Replacement::kDefaultFace},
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
  EXPECT_EQ(width(SystemDefault("sans-serif").c_str()), width("Comic Sans MS"));
  EXPECT_EQ(width(SystemDefault("serif").c_str()), width("Georgia"));
  EXPECT_EQ(width("Liberation Sans"), width("Arial"));
  EXPECT_NE(width("DejaVu Sans"), width("Arial"));
}

}  // namespace
