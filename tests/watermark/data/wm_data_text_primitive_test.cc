/*
 * Checks how a text primitive reads its keys from an INI section, writes them back, and copies or
 * assigns itself. Most tests go through ReadText, which builds a "[drawing]" section from literal
 * text and reads primitive 1 with a chosen file version. Version 1 also reads the legacy position
 * and escapement keys, and the write test shows that these are never written back. The write tests
 * use a stub setup whose ReplaceText shows the arguments it was given. The copy test checks when
 * the owning page pointer survives a copy and what happens when a text primitive and an image
 * primitive are assigned to each other.
 */
#include "watermark/data/wm_data_text_primitive.h"

#include <string>

#include "gtest/gtest.h"
#include "support/ini_text.h"
#include "support/trace_capture.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_setup_info.h"
#include "watermark/inifile/ini_file.h"

namespace {

using testsupport::IniFromText;
using watermark::WMData;
using watermark::WMDataTextPrimitive;

// The text primitive 1 of a "[drawing]" section holding `body`, read with
// the given file version.
WMDataTextPrimitive ReadText(const std::string& body, int version = 2) {
  watermark::IniFile ini = IniFromText("[drawing]\n" + body);
  watermark::WMDataGlobal global;
  global.version = version;
  WMDataTextPrimitive text;
  // A failed read is recorded as a test failure, but the primitive is still returned so the
  // caller's own checks can run.
  EXPECT_TRUE(text.Read(ini, WMData::eViewDrawing, global, 1));
  return text;
}

// Only the text is given, so every other getter must return its default value.
TEST(WMDataTextPrimitiveRead, DefaultsOfAPrimitiveWithOnlyItsText) {
  const WMDataTextPrimitive t = ReadText("text1=Hello\n");
  EXPECT_EQ("Hello", t.GetText());
  EXPECT_EQ(WMDataTextPrimitive::eUnitDpiPixel, t.GetUnitType());
  EXPECT_EQ(WMDataTextPrimitive::eXBaseLeft, t.GetXBaseType());
  EXPECT_EQ(WMDataTextPrimitive::eYBaseTop, t.GetYBaseType());
  EXPECT_EQ(kgeom::DPoint2D(0, 0), t.GetPosition());
  EXPECT_EQ(WMDataTextPrimitive::eJustifyLeft, t.GetJustification());
  EXPECT_FALSE(t.IsDiagonal());
  EXPECT_EQ(45, t.GetAngle());
  // The default colour is stored with full alpha even though the file gives only three channels.
  EXPECT_EQ(kgeom::Color::FromBytes(128, 128, 128, 255), t.GetColor());
  EXPECT_EQ("Arial", t.GetFont());
  EXPECT_EQ(10, t.GetSize());
  EXPECT_FALSE(t.IsBold() || t.IsItalic() || t.IsUnderline() ||
               t.IsStrikeout());
  EXPECT_EQ(WMDataTextPrimitive::eFillNone, t.GetFillType());
  // A default-constructed primitive has its own text, which the read above replaced with the
  // "text1" value.
  EXPECT_EQ("Label", WMDataTextPrimitive().GetText());
}

// The enumerated values are matched by their exact spelling.
TEST(WMDataTextPrimitiveRead, EveryKeyAndItsExactSpelling) {
  const WMDataTextPrimitive t = ReadText(
      "textunittype1=percent\ntextxbasetype1=right\ntextybasetype1=bottom\n"
      "textbasexy1=12, -7\njustification1=center\ndiagonal1=true\nangle1=30\n"
      "color1=255, 0, 16\ntext1=Hi\nfont1=Times New "
      "Roman\nsize1=24\nbold1=true\n"
      "italic1=true\nunderline1=true\nstrikeout1=true\nfilltype1=hollow\n");
  EXPECT_EQ(WMDataTextPrimitive::eUnitPercent, t.GetUnitType());
  EXPECT_EQ(WMDataTextPrimitive::eXBaseRight, t.GetXBaseType());
  EXPECT_EQ(WMDataTextPrimitive::eYBaseBottom, t.GetYBaseType());
  EXPECT_EQ(kgeom::DPoint2D(12, -7), t.GetPosition());
  EXPECT_EQ(WMDataTextPrimitive::eJustifyCenter, t.GetJustification());
  EXPECT_TRUE(t.IsDiagonal());
  EXPECT_EQ(30, t.GetAngle());
  // The file gives three channels, and the read fills the fourth with 255.
  EXPECT_EQ(kgeom::Color::FromBytes(255, 0, 16, 255), t.GetColor());
  EXPECT_EQ("Times New Roman", t.GetFont());
  EXPECT_EQ(24, t.GetSize());
  EXPECT_TRUE(t.IsBold() && t.IsItalic() && t.IsUnderline() && t.IsStrikeout());
  EXPECT_EQ(WMDataTextPrimitive::eFillHollow, t.GetFillType());

  // Names in another letter case are not names: the defaults stay.
  const WMDataTextPrimitive wrong = ReadText(
      "text1=x\ntextunittype1=Percent\ntextxbasetype1=Center\njustification1="
      "RIGHT\n"
      "diagonal1=TRUE\nfilltype1=Hollow\n");
  EXPECT_EQ(WMDataTextPrimitive::eUnitDpiPixel, wrong.GetUnitType());
  EXPECT_EQ(WMDataTextPrimitive::eXBaseLeft, wrong.GetXBaseType());
  EXPECT_EQ(WMDataTextPrimitive::eJustifyLeft, wrong.GetJustification());
  EXPECT_FALSE(wrong.IsDiagonal());
  EXPECT_EQ(WMDataTextPrimitive::eFillNone, wrong.GetFillType());
}

// The second input is already the expected output, so text that is valid UTF-8 is kept byte for
// byte, while the first shows that other bytes are converted.
TEST(WMDataTextPrimitiveRead, TextIsConvertedToUtf8) {
  EXPECT_EQ("caf\xC3\xA9", ReadText("text1=caf\xE9\n").GetText());
  EXPECT_EQ("caf\xC3\xA9", ReadText("text1=caf\xC3\xA9\n").GetText());
}

// In version 1, "pos" and "escapement" are read after the modern keys and override them. A named
// position sets both bases and the justification to center, resets the position to 0,0 and keeps
// the unit. Numeric or unparsable text sets the bases to left/top, the justification to left and
// the unit to dpipixel, and takes up to two numbers as the position. A nonzero escapement only
// turns diagonal on and never changes the angle.
TEST(WMDataTextPrimitiveRead, LegacyPositionAndEscapementInVersion1) {
  struct Case {
    const char* name;
    std::string body;
    int version;
    WMDataTextPrimitive::EXBaseType x;
    WMDataTextPrimitive::EYBaseType y;
    WMDataTextPrimitive::EJustification justification;
    WMDataTextPrimitive::EUnitType unit;
    kgeom::DPoint2D position;
    bool diagonal;
  };
  // Keys read before the legacy ones, which the legacy ones override.
  const std::string modern =
      "text1=T\ntextxbasetype1=right\ntextybasetype1=bottom\njustification1="
      "right\n"
      "textbasexy1=5,5\ntextunittype1=percent\n";
  const Case kCases[] = {
      {"center, any case",
       modern + "pos1=Center\n",
       1,
       WMDataTextPrimitive::eXBaseCenter,
       WMDataTextPrimitive::eYBaseCenter,
       WMDataTextPrimitive::eJustifyCenter,
       WMDataTextPrimitive::eUnitPercent,
       {0, 0},
       false},
      {"two numbers",
       modern + "pos1=120,80\n",
       1,
       WMDataTextPrimitive::eXBaseLeft,
       WMDataTextPrimitive::eYBaseTop,
       WMDataTextPrimitive::eJustifyLeft,
       WMDataTextPrimitive::eUnitDpiPixel,
       {120, 80},
       false},
      {"one number keeps y at 0",
       modern + "pos1=120\n",
       1,
       WMDataTextPrimitive::eXBaseLeft,
       WMDataTextPrimitive::eYBaseTop,
       WMDataTextPrimitive::eJustifyLeft,
       WMDataTextPrimitive::eUnitDpiPixel,
       {120, 0},
       false},
      {"no number keeps 0",
       modern + "pos1=middle\n",
       1,
       WMDataTextPrimitive::eXBaseLeft,
       WMDataTextPrimitive::eYBaseTop,
       WMDataTextPrimitive::eJustifyLeft,
       WMDataTextPrimitive::eUnitDpiPixel,
       {0, 0},
       false},
      {"escapement",
       "text1=T\nescapement1=900\n",
       1,
       WMDataTextPrimitive::eXBaseLeft,
       WMDataTextPrimitive::eYBaseTop,
       WMDataTextPrimitive::eJustifyLeft,
       WMDataTextPrimitive::eUnitDpiPixel,
       {0, 0},
       true},
      {"escapement 0 leaves diagonal",
       "text1=T\ndiagonal1=true\nescapement1=0\n",
       1,
       WMDataTextPrimitive::eXBaseLeft,
       WMDataTextPrimitive::eYBaseTop,
       WMDataTextPrimitive::eJustifyLeft,
       WMDataTextPrimitive::eUnitDpiPixel,
       {0, 0},
       true},
      {"version 2 ignores them",
       modern + "pos1=center\nescapement1=900\n",
       2,
       WMDataTextPrimitive::eXBaseRight,
       WMDataTextPrimitive::eYBaseBottom,
       WMDataTextPrimitive::eJustifyRight,
       WMDataTextPrimitive::eUnitPercent,
       {5, 5},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const WMDataTextPrimitive t = ReadText(c.body, c.version);
    EXPECT_EQ(c.x, t.GetXBaseType());
    EXPECT_EQ(c.y, t.GetYBaseType());
    EXPECT_EQ(c.justification, t.GetJustification());
    EXPECT_EQ(c.unit, t.GetUnitType());
    EXPECT_EQ(c.position, t.GetPosition());
    EXPECT_EQ(c.diagonal, t.IsDiagonal());
    // No legacy key touches the angle, so it keeps its default in every case.
    EXPECT_EQ(45, t.GetAngle());
  }
}

// A setup stub whose ReplaceText joins its three arguments in brackets, so a test can see exactly
// what Write passed to it. Its other overrides return zero values.
class BracketSetup : public watermark::WMSetupInfo {
 public:
  kgeom::DVec2 GetPageSize() override { return {}; }
  std::string ReplaceText(const std::string& text,
                          const std::string& time_format,
                          const std::string& date_format) override {
    return "[" + text + "|" + time_format + "|" + date_format + "]";
  }
  float GetResolution() override { return 0; }
  kgeom::DVec2 GetTextExtent(const std::string&,
                             kcore::SmartPtr<attrs::TextAttr>&) override {
    return {};
  }
};

// The primitive is read as version 1, so "escapement1=1" turns diagonal on. Writing it as
// primitive 4 of the model view must give exactly the sixteen modern keys, with the index 4 suffix
// and no "pos" or "escapement" keys.
TEST(WMDataTextPrimitiveWrite, SixteenKeysAndNoLegacyOnes) {
  WMDataTextPrimitive t =
      ReadText("text1=Hi {date}\nangle1=30\npos1=1,2\nescapement1=1\n", 1);
  // The written position shows that the coordinates are truncated toward zero: 2.9 becomes 2 and
  // -2.9 becomes -2.
  t.SetPosition(kgeom::DPoint2D(2.9, -2.9));
  watermark::IniFile out;
  watermark::WMDataGlobal global;
  // With a null setup the text is written as it stands, so "{date}" is not expanded.
  ASSERT_TRUE(t.Write(out, WMData::eViewModel, global, 4, nullptr));
  const std::string written = testsupport::WriteToText(out);
  EXPECT_EQ(
      "[model]\n"
      "angle4=30\nbold4=false\ncolor4=128, 128, "
      "128\ndiagonal4=true\nfilltype4=none\n"
      "font4=Arial\nitalic4=false\njustification4=left\nsize4=10\nstrikeout4="
      "false\n"
      "text4=Hi {date}\ntextbasexy4=2, "
      "-2\ntextunittype4=dpipixel\ntextxbasetype4=left\n"
      "textybasetype4=top\nunderline4=false\n",
      written);
}

// With a setup, the written text is whatever the setup's ReplaceText returns for the global time
// and date formats. The primitive's own text stays unchanged, so a later write without a setup
// writes the raw text again.
TEST(WMDataTextPrimitiveWrite, ReplacesTextThroughTheSetupButKeepsItsOwn) {
  WMDataTextPrimitive t = ReadText("text1={username}\n");
  watermark::WMDataGlobal global;
  global.time_format = "%H";
  global.date_format = "%Y";
  BracketSetup setup;
  watermark::IniFile out;
  t.Write(out, WMData::eViewDrawing, global, 1, &setup);
  EXPECT_EQ("[{username}|%H|%Y]", out.GetValueAsString("drawing", "text1", ""));
  EXPECT_EQ("{username}", t.GetText());
  t.Write(out, WMData::eViewDrawing, global, 1, nullptr);
  EXPECT_EQ("{username}", out.GetValueAsString("drawing", "text1", ""));
}

// Copy construction keeps the owning page pointer. Both Copy() and copy assignment leave the page
// null, while every other field is copied.
TEST(WMDataTextPrimitiveCopy, CopyAssignmentAndTheRefusalOfImages) {
  watermark::WMDataPage page;
  WMDataTextPrimitive source = ReadText("text1=Hi\nsize1=33\nbold1=true\n");
  source.SetPage(&page);

  WMDataTextPrimitive copy_constructed(source);
  EXPECT_EQ(&page, copy_constructed.GetPage());
  EXPECT_EQ(33, copy_constructed.GetSize());

  std::unique_ptr<watermark::WMDataPrimitive> copied(source.Copy());
  EXPECT_EQ(nullptr, copied->GetPage());
  auto* as_text = static_cast<WMDataTextPrimitive*>(copied.get());
  EXPECT_EQ("Hi", as_text->GetText());
  EXPECT_TRUE(as_text->IsBold());

  WMDataTextPrimitive assigned;
  assigned = source;
  EXPECT_EQ(nullptr, assigned.GetPage());  // the page is not assigned
  EXPECT_EQ(33, assigned.GetSize());

  testsupport::TraceCapture traces;
  watermark::WMDataImagePrimitive image;
  image.SetImage("logo.png");
  // Assigning an image primitive through the base-class reference leaves the text primitive
  // unchanged and logs a trace message. The reverse assignment below does the same, so two
  // messages arrive in this order.
  static_cast<watermark::WMDataPrimitive&>(assigned) = image;
  EXPECT_EQ("Hi", assigned.GetText());
  static_cast<watermark::WMDataPrimitive&>(image) = assigned;
  EXPECT_EQ("logo.png", image.GetImage());
  const auto messages = traces.Messages();
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ(
      "WMDataTextPrimitive::operator=: trying to make this = image primitive\n",
      messages[0]);
  EXPECT_EQ(
      "WMDataImagePrimitive::operator=: trying to make this = text primitive\n",
      messages[1]);
}

}  // namespace
