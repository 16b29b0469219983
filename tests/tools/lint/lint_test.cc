#include "tools/watermark/lint/lint.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/peak_memory.h"
#include "tools/watermark/lint/page_sections.h"

namespace wmtool {
// Findings as failures show them.
void PrintTo(const LintFinding& f, std::ostream* os) {
  *os << f.line << ": " << f.message;
}
}  // namespace wmtool

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

struct Expected {
  int line;
  const char* message;
};

std::vector<wmtool::LintFinding> Findings(const std::vector<Expected>& e) {
  std::vector<wmtool::LintFinding> out;
  for (const Expected& x : e) out.push_back({x.line, x.message});
  return out;
}

// The findings of `bytes` but the one that a definition without a page
// section gets at line 1 (NoPageSection tests it): most rows below check
// the global sections alone.
std::vector<wmtool::LintFinding> Lint(const std::string& bytes) {
  std::vector<wmtool::LintFinding> findings =
      wmtool::LintDefinition(bytes, wmtool::LintOptions());
  const wmtool::LintFinding no_page{1, wmtool::kNoPageSection};
  findings.erase(std::remove(findings.begin(), findings.end(), no_page),
                 findings.end());
  return findings;
}

struct Case {
  const char* name;
  const char* definition;
  std::vector<Expected> want;
};

// One row per kind of finding: a small definition and every finding it
// must give, in order.
const Case kCases[] = {
    // Enumerations.
    {"enum in other letter case",
     "[drawing]\nnumtext=1\ntext1=A\ntextxbasetype1=Center\n",
     {{4,
       "\"Center\" is not a value of textxbasetype1; the component reads "
       "\"left\" (did you mean \"center\"?)"}}},
    {"enum with a blank",
     "[drawing]\nnumimage=1\nimage1=a.png\nimageunittype1=percent \n",
     {{4,
       "\"percent \" is not a value of imageunittype1; the component reads "
       "\"dpipixel\" (did you mean \"percent\"?)"}}},
    {"enum of no table entry",
     "[drawing]\nnumtext=1\ntext1=A\nfilltype1=dotted\n",
     {{4,
       "\"dotted\" is not a value of filltype1 (none, bdiagonal, cross, "
       "diagcross, fdiagonal, horizontal, vertical, opaque, hollow); the "
       "component reads \"none\""}}},
    // Flags.
    {"flags",
     "[style]\nwmprintfirst=TRUE\n[drawing]\nnumtext=1\ntext1=A\nbold1=1\n"
     "italic1=false\nisotropic1=true\n",
     {{2,
       "\"TRUE\" is not a flag value of wmprintfirst; the component reads "
       "false (did you mean \"true\"?)"},
      {6,
       "\"1\" is not a flag value of bold1; the component reads false (write "
       "\"true\" or \"false\")"},
      {8,
       "isotropic1 is not read: there is no image primitive 1 (index 1 "
       "holds a text)"}}},
    // Numbers.
    {"number with text after it",
     "[margin]\ntop=12px\nleft=\t7 \n",
     {{2,
       "\"12px\" in top has text after the number; the component reads 12"}}},
    {"number that is none",
     "[drawing]\nnumtext=1\ntext1=A\nangle1=steep\ndiagonal1=true\n",
     {{4, "\"steep\" is not a number for angle1; the component reads 45"}}},
    {"number beyond the int range",
     "[drawing]\nnumtext=1\ntext1=A\nangle1=-99999999999\ndiagonal1=true\n",
     {{4,
       "\"-99999999999\" in angle1 is out of range; the component reads "
       "-2147483648"}}},
    {"numbers out of their own range",
     "[version]\nnumber=3\n[margin]\nleft=-4\n[drawing]\nnumtext=-1\n"
     "numimage=2\ntext1=A\nsize1=0\n",
     {{2,
       "version 3 is neither 1 nor 2; the component reads the definition "
       "as version 2, ignoring legacy keys"},
      {4,
       "margin left is -4; a negative margin moves primitives past that "
       "edge of the page"},
      {6,
       "numtext is -1; a negative count lowers the number of primitive "
       "indexes read"},
      {9, "font size 0 in size1 is not positive, so the text is not drawn"}}},
    {"design resolution of 0 or below",
     "[resolution]\ndpi=0\n",
     {{2,
       "design resolution 0 is not positive; the component uses 300 "
       "instead"}}},
    {"negative design resolution",
     "[resolution]\ndpi=-300\n",
     {{2,
       "design resolution -300 is not positive; the component uses 300 "
       "instead"}}},
    // Points, sizes, boxes, colours.
    {"malformed point",
     "[drawing]\nnumtext=1\ntext1=A\ntextbasexy1=10 ,20\n",
     {{4,
       "\"10 ,20\" is not a point \"x,y\" for textbasexy1; the component reads "
       "0, 0 (no blank may come before a comma)"}}},
    {"point with one number",
     "[drawing]\nnumimage=1\nimage1=a.png\nimagebasexy1=10\n",
     {{4,
       "\"10\" is not a point \"x,y\" for imagebasexy1; the component reads "
       "0, 0"}}},
    {"size with a third number",
     "[drawing]\nnumimage=1\nimage1=a.png\ndeltaxy1=10, 20, 30\n",
     {{4,
       "\"10, 20, 30\" in deltaxy1 has text after the size; the component "
       "reads 10, 20"}}},
    {"colours",
     "[drawing]\nnumtext=3\ntext1=A\ncolor1=256,0,-1\ntext2=B\n"
     "color2=255,0,0,128\ntext3=C\ncolor3=red\n",
     {{4,
       "\"256,0,-1\" in color1 is outside 0-255; the component reads 0, 0, "
       "255"},
      {6,
       "\"255,0,0,128\" in color2 has text after the colour; the component "
       "reads 255, 0, 0"},
      {8,
       "\"red\" is not a colour \"red,green,blue\" for color3; the component "
       "reads 128, 128, 128"}}},
    {"malformed box in a version-1 frame",
     "[drawing]\nnumimage=1\nimage1=a.png\nframe1=10,10,110\n",
     {{4,
       "legacy frame1 \"10,10,110\" becomes imageunittype1=dpipixel, "
       "imagexbasetype1=left, imageybasetype1=top, imagebasexy1=0, 0, "
       "usedeltax1=true, usedeltay1=true, deltaxy1=0, 0, isotropic1=false "
       "(replacing those keys); it is not \"center\", \"full\" or a box "
       "\"x0,y0,x1,y1\", so it reads as 0,0,0,0"}}},
    // Blanks.
    {"blanks around '='",
     "[margin]\ntop = 5\n[drawing]\nnumtext=1\ntext1= Draft\nfont1=\" "
     "Arial\"\n",
     {{2,
       "blanks around \"=\": the key is \"top \", not \"top\", and is not "
       "read"},
      {5, "the blank after \"=\" is part of text1: \" Draft\""}}},
    {"blanks inside a section header",
     "[ margin]\ntop=5\n",
     {{1,
       "blanks inside the section header: the section is named \" "
       "margin\", not \"margin\", and is not read"}}},
    {"blanks before a section header",
     "[margin]\n [style]\nwmprintfirst=true\n",
     {{2,
       "blanks before \"[\": \" [style]\" is not a section header and is "
       "ignored; the lines below stay in section \"margin\""},
      {3,
       "key \"wmprintfirst\" means nothing in section \"margin\" (it "
       "belongs in section \"style\")"}}},
    // Keys and sections that mean nothing.
    {"unknown sections",
     "[Drawing]\nnumtext=1\n[colors]\n[]\n",
     {{1,
       "section \"Drawing\" means nothing to the component (did you mean "
       "\"drawing\"?)"},
      {3, "section \"colors\" means nothing to the component"},
      {4, "section \"\" means nothing to the component"}}},
    {"unknown keys",
     "[margin]\nTop=5\nnumtext=1\n=x\n[drawing]\nText1=A\nopacity1=5\n"
     "angle=4\ntext01=B\ntext0=C\ntext99999999999=D\n",
     {{2,
       "key \"Top\" means nothing in section \"margin\" (did you mean "
       "\"top\"?)"},
      {3,
       "key \"numtext\" means nothing in section \"margin\" (it belongs in "
       "a view section such as \"drawing\")"},
      {4, "the key before \"=\" is empty; the line means nothing"},
      {6,
       "key \"Text1\" means nothing in section \"drawing\" (did you mean "
       "\"text1\"?)"},
      {7, "key \"opacity1\" means nothing in section \"drawing\""},
      {8,
       "\"angle\" is not read: the key needs a primitive index, as in "
       "\"angle1\""},
      {9,
       "\"text01\" is not read: an index has no leading zeros (did you "
       "mean \"text1\"?)"},
      {10, "\"text0\" is not read: primitive indexes start at 1"},
      {11, "\"text99999999999\" is not read: its index is out of range"}}},
    {"text after a section header",
     "[margin] ; page margins\n[style]  \n",
     {{1, "text after \"]\" is ignored: \" ; page margins\""}}},
    // Primitive indexes.
    {"index beyond numtext + numimage",
     "[drawing]\nnumtext=1\nnumimage=1\ntext1=A\nimage3=logo.png\n"
     "merge3=xor\n",
     {{5, "image3 is not read: index 3 is beyond numtext + numimage (2)"}}},
    {"counts that are not numbers look at no index",
     "[drawing]\nnumtext=one\ntext1=A\n",
     {{2, "\"one\" is not a number for numtext; the component reads 0"},
      {3, "text1 is not read: index 1 is beyond numtext + numimage (0)"}}},
    {"keys of no primitive",
     "[drawing]\nnumtext=2\ntext1=\nangle1=30\nmerge2=or\n",
     {{3, "text1 is empty, so index 1 holds no text primitive"},
      {4, "angle1 is not read: there is no text primitive 1"},
      {5, "merge2 is not read: there is no image primitive 2"}}},
    {"index holding both a text and an image",
     "[drawing]\nnumtext=1\nnumimage=1\nimage1=logo.png\ntext1=A\n",
     {{5,
       "index 1 holds both a text and an image (line 4); both are read, "
       "the text first, and written back they get two indexes"}}},
    // Legacy keys.
    {"legacy keys in version 2",
     "[version]\nnumber=2\n[drawing]\nnumtext=1\nnumimage=1\ntext1=A\n"
     "pos1=center\nescapement1=900\nimage2=a.png\nframe2=full\n",
     {{7,
       "pos1 is ignored: legacy keys are read only in version 1, and this "
       "definition is version 2"},
      {8,
       "escapement1 is ignored: legacy keys are read only in version 1, "
       "and this definition is version 2"},
      {10,
       "frame2 is ignored: legacy keys are read only in version 1, and "
       "this definition is version 2"}}},
    {"legacy keys of version 1 (no version stated)",
     "[drawing]\nnumtext=2\nnumimage=1\ntext1=A\npos1=CENTER\n"
     "escapement1=900\nangle1=30\ntext2=B\npos2=120,80\nescapement2=0\n"
     "image3=a.png\nframe3=Full\n",
     {{5,
       "legacy pos1 \"CENTER\" becomes textxbasetype1=center, "
       "textybasetype1=center, justification1=center, textbasexy1=0, 0 "
       "(replacing those keys)"},
      {6,
       "legacy escapement1 \"900\" becomes diagonal1=true at angle 30; its "
       "number is not the angle"},
      {9,
       "legacy pos2 \"120,80\" becomes textunittype2=dpipixel, "
       "textxbasetype2=left, textybasetype2=top, justification2=left, "
       "textbasexy2=120, 80 (replacing those keys)"},
      {10,
       "legacy escapement2 \"0\" changes nothing: only a number other "
       "than 0 makes the text diagonal"},
      {12,
       "legacy frame3 \"Full\" becomes imageunittype3=percent, "
       "imagexbasetype3=center, imageybasetype3=center, usedeltax3=true, "
       "usedeltay3=true, deltaxy3=100, 100, isotropic3=true (replacing "
       "those keys)"}}},
    {"legacy keys of an explicit version 1",
     "[version]\nnumber=1\n[drawing]\nnumimage=2\nimage1=a.png\n"
     "frame1=center\nimage2=b.png\nframe2=10,10,110,60\n",
     {{6,
       "legacy frame1 \"center\" becomes imageunittype1=dpipixel, "
       "imagexbasetype1=center, imageybasetype1=center, usedeltax1=false, "
       "usedeltay1=false, isotropic1=true (replacing those keys)"},
      {8,
       "legacy frame2 \"10,10,110,60\" becomes imageunittype2=dpipixel, "
       "imagexbasetype2=left, imageybasetype2=top, imagebasexy2=10, 10, "
       "usedeltax2=true, usedeltay2=true, deltaxy2=100, 50, "
       "isotropic2=false (replacing those keys)"}}},
    {"legacy keys that change nothing or go wrong",
     "[drawing]\nnumtext=2\nnumimage=1\ntext1=A\npos1=\ntext2=B\n"
     "pos2= Center\nimage3=a.png\nframe3=110,60,10,10\n",
     {{5, "legacy pos1 is empty and changes nothing"},
      {7,
       "legacy pos2 \" Center\" becomes textunittype2=dpipixel, "
       "textxbasetype2=left, textybasetype2=top, justification2=left, "
       "textbasexy2=0, 0 (replacing those keys); it is not \"x,y\" or "
       "\"center\", so missing numbers are 0 (did you mean \"center\"?)"},
      {9,
       "legacy frame3 \"110,60,10,10\" becomes imageunittype3=dpipixel, "
       "imagexbasetype3=left, imageybasetype3=top, imagebasexy3=110, 60, "
       "usedeltax3=true, usedeltay3=true, deltaxy3=-100, -50, "
       "isotropic3=false (replacing those keys); its second corner lies "
       "left of or above the first"}}},
    {"a version that is not a number counts as 1",
     "[version]\nnumber=two\n[drawing]\nnumtext=1\ntext1=A\npos1=5\n",
     {{2, "\"two\" is not a number for number; the component reads 1"},
      {6,
       "legacy pos1 \"5\" becomes textunittype1=dpipixel, "
       "textxbasetype1=left, textybasetype1=top, justification1=left, "
       "textbasexy1=5, 0 (replacing those keys); it is not \"x,y\" or "
       "\"center\", so missing numbers are 0"}}},
    // Duplicates.
    {"later duplicate section",
     "[margin]\ntop=5\n[style]\nwmprintfirst=true\n[margin]\nleft=5\n",
     {{5,
       "section \"margin\" again: the component discards everything under "
       "the \"[margin]\" on line 1"}}},
    {"later duplicate key",
     "[margin]\ntop=5\n\"top\"=6\ntop=7\n",
     {{3, "top is set again; the value \"5\" on line 2 is discarded"},
      {4, "top is set again; the value \"6\" on line 3 is discarded"}}},
    // Lines the reader skips.
    {"lines outside any section or without '='",
     "top=5\n\n[margin]\n; page margins\n\t\nleft 5\n",
     {{1, "line outside any section is ignored: \"top=5\""},
      {4,
       "line without \"=\" is ignored: \"; page margins\" (definitions "
       "have no comments)"},
      {6,
       "line without \"=\" is ignored: \"left 5\" (definitions have no "
       "comments)"}}},
    {"header without ']'",
     "[style]\n[margin\ntop=5\n",
     {{2,
       "\"[margin\" has no \"]\" and is ignored; the lines below stay in "
       "section \"style\""},
      {3,
       "key \"top\" means nothing in section \"style\" (it belongs in "
       "section \"margin\")"}}},
    {"header without ']' before any section",
     "[margin\ntop=5\n",
     {{1,
       "\"[margin\" has no \"]\" and is ignored; the lines below stay "
       "outside any section"},
      {2, "line outside any section is ignored: \"top=5\""}}},
    // Text variables.
    {"braced words that are not variables",
     "[drawing]\nnumtext=1\ntext1=Printed {Date} by { username} {x} "
     "{{date}} {Date}\n",
     {{3,
       "\"{Date}\" in text1 is not a variable and is shown as written (did "
       "you mean \"{date}\"?)"},
      {3,
       "\"{ username}\" in text1 is not a variable and is shown as written "
       "(did you mean \"{username}\"?)"},
      {3, "\"{x}\" in text1 is not a variable and is shown as written"}}},
    {"the page variables of stamp",
     "[document]\nnumtext=1\ntext1=page {page} of {pages}, {Page}\n",
     {{3,
       "\"{page}\" in text1 is filled in only by watermark stamp (the "
       "page's number); the viewer shows it as written"},
      {3,
       "\"{pages}\" in text1 is filled in only by watermark stamp (the "
       "document's page count); the viewer shows it as written"},
      {3, "\"{Page}\" in text1 is not a variable and is shown as written"}}},
    {"line breaks in the document view",
     "[document]\nnumtext=1\ntext1=A{cr}{lf}B{tab}\n[drawing]\nnumtext=1\n"
     "text1=A{cr}B\n",
     {{3,
       "\"{cr}\" in text1 is shown as written: the document view does not "
       "replace line breaks"},
      {3,
       "\"{lf}\" in text1 is shown as written: the document view does not "
       "replace line breaks"}}},
    // Format and markup.
    {"empty date format",
     "[format]\ndate=\ntime=%H:%M\n",
     {{2,
       "date is empty, so \"{date}\" shows nothing; without this line the "
       "default \"%B %d, %Y\" is used"}}},
    {"markup page is never shown",
     "[markup]\nnumtext=1\ntext1=A\n",
     {{1,
       "section \"markup\" holds primitives, but no view shows the markup "
       "page"}}},
    // Keys that are read but change nothing on the page.
    {"an angle without diagonal",
     "[drawing]\nnumtext=1\ntext1=A\nangle1=30\ndiagonal1=false\n",
     {{4,
       "angle1 has no effect: the text is turned only with diagonal1=true, "
       "and is drawn upright"}}},
    {"a fill other than hollow",
     "[drawing]\nnumtext=1\ntext1=A\nfilltype1=opaque\n",
     {{4,
       "filltype1 \"opaque\" has no effect on the page: the text is drawn "
       "filled, as with \"none\"; only \"hollow\" changes it (outlines)"}}},
    {"a merge mode",
     "[image]\nnumimage=1\nimage1=x.png\nmerge1=xor\n",
     {{4,
       "merge1 \"xor\" has no effect: the picture is laid over the page as "
       "with \"copy\" (its own transparency still shows)"}}},
    {"model references on pages without a model instance",
     "[image]\nnumtext=1\ntext1=No <Part Number>\n"
     "[document]\nnumtext=1\ntext1=<> {compname}\n"
     "[drawing]\nnumtext=1\ntext1={comppath}\n"
     "[model]\nnumtext=1\ntext1=<Part Number> {compname}\n",
     {{3,
       "\"<Part Number>\" in text1 stays as written: the views of the "
       "[image] page show no model instance; properties and component names "
       "fill in on the [model] page"},
      {6,
       "\"{compname}\" in text1 stays as written: the views of the "
       "[document] page show no model instance; properties and component "
       "names fill in on the [model] page"},
      {9,
       "\"{comppath}\" in text1 stays as written: the views of the "
       "[drawing] page show no model instance (only a drawing made from a 3D "
       "model has one); properties and component names fill in on the "
       "[model] page"}}},
    {"byte-order marks past the start",
     "\xEF\xBB\xBF[drawing]\nnumtext=0\n\xEF\xBB\xBF[image]\nnumtext=0\n",
     {{3,
       "line without \"=\" is ignored: \"\xEF\xBB\xBF[image]\" (definitions "
       "have no comments)"},
      {3,
       "a byte-order mark (the invisible character U+FEFF, bytes EF BB BF) "
       "stands inside this line: only one at the very start of the file is "
       "skipped, so this one is read as part of the line's header, key or "
       "value (a file pasted after another?)"},
      {4, "numtext is set again; the value \"0\" on line 2 is discarded"}}},
    // Bytes that must be shown safely.
    {"control bytes in a message",
     "[margin]\ntop=1\x01\xff\"\\\n",
     {{2,
       "\"1\\x01\\xff\\\"\\\\\" in top has text after the number; the "
       "component reads 1"}}},
};

TEST(LintDefinition, FindsEachKindOfProblem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(Lint(c.definition), ElementsAreArray(Findings(c.want)));
  }
}

// A definition as an author would write it, every key used well, with
// blank lines between sections and CRLF line ends.
const char kCleanDefinition[] =
    "[version]\r\nnumber=2\r\n\r\n"
    "[resolution]\r\ndpi=300\r\n\r\n"
    "[margin]\r\ntop=50\r\nbottom=50\r\nleft=75\r\nright=75\r\n\r\n"
    "[format]\r\ndate=%d.%m.%Y\r\ntime=%H:%M\r\n\r\n"
    "[style]\r\nwmprintfirst=false\r\n\r\n"
    "[model]\r\nnumtext=2\r\nnumimage=1\r\n"
    "text1=\"CONFIDENTIAL {date} \"\r\ntextunittype1=percent\r\n"
    "textxbasetype1=center\r\ntextybasetype1=center\r\ntextbasexy1=0, 0\r\n"
    "justification1=center\r\ndiagonal1=true\r\nangle1=30\r\n"
    "color1=200, 0, 0\r\nfont1=Arial\r\nsize1=72\r\nbold1=true\r\n"
    "italic1=false\r\nunderline1=false\r\nstrikeout1=false\r\n"
    "filltype1=hollow\r\n"
    "image2=logo.png\r\nimageunittype2=percent\r\nimagexbasetype2=right\r\n"
    "imageybasetype2=top\r\nimagebasexy2=2, 2\r\nusedeltax2=true\r\n"
    "usedeltay2=false\r\ndeltaxy2=15, 0\r\nisotropic2=true\r\nmerge2=copy\r\n"
    "text3={username} <Part Number> {filename}{cr}{lf}{tab}{time} {units} "
    "{rootcompname}/{compname} {comppath}\r\n"
    "textxbasetype3=left\r\ntextybasetype3=bottom\r\n\r\n"
    "[document]\r\nnumtext=0\r\nnumimage=1\r\n"
    "image1=http://example.com/logo.png\r\n";

TEST(LintDefinition, CleanDefinitionGivesNoFinding) {
  std::vector<std::string> asked;
  wmtool::LintOptions options;
  options.check_images = [&](const std::vector<std::string>& references) {
    asked = references;
    return std::map<std::string, std::string>();
  };
  EXPECT_THAT(wmtool::LintDefinition(kCleanDefinition, options), IsEmpty());
  EXPECT_THAT(asked,
              UnorderedElementsAre("logo.png", "http://example.com/logo.png"));
}

TEST(LintDefinition, NoPageSection) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Expected> want;
  } kPageless[] = {
      {"empty", "", {{1, wmtool::kNoPageSection}}},
      {"global sections only",
       "[resolution]\ndpi=96\n[margin]\ntop=5\n",
       {{1, wmtool::kNoPageSection}}},
      {"a page misspelt",
       "[Drawing]\nnumtext=1\ntext1=A\n",
       {{1,
         "section \"Drawing\" means nothing to the component (did you mean "
         "\"drawing\"?)"},
        {1, wmtool::kNoPageSection}}},
      {"an empty page section", "[image]\n", {}},
      // Bytes that are not text say only that: no skipped line, no key.
      {"a PDF",
       "%PDF-1.7\n%\xb5\xb5\xb5\xb5\n1 0 obj\n<</Type/Catalog>>\nendobj\n",
       {{1,
         "not a text file but a PDF document: nothing will be drawn: no page "
         "section"}}},
      {"NUL bytes",
       std::string("x=1\n\0\xff\0\n[y]\n", 12),
       {{1,
         "not a text file (it holds NUL bytes): nothing will be drawn: no "
         "page section"}}},
      // A stray NUL in UTF-8 text: linted as usual.
      {"a NUL in text",
       std::string("[drawing]\nnumtext=1\ntext1=a\0b\n", 29),
       {}},
  };
  for (const auto& c : kPageless) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(wmtool::LintDefinition(c.bytes, wmtool::LintOptions()),
                ElementsAreArray(Findings(c.want)));
  }
}

TEST(LintDefinition, CountsLinesAsTheLineReaderDoes) {
  // LF, CRLF and a lone CR each end a line; a NUL byte does not; the last
  // line needs no end.
  const std::string bytes(
      "[margin]\r\ntop=1\rleft=2\n\r\nright=a\0b\r\r"
      "bottom=x",
      44);
  EXPECT_THAT(
      Lint(bytes),
      ElementsAreArray(Findings(
          {{5, "\"a\\x00b\" is not a number for right; the component reads 0"},
           {7, "\"x\" is not a number for bottom; the component reads 0"}})));
}

TEST(LintDefinition, ChecksEachImageOnceAndOnlyImagesThatAreRead) {
  // All references are asked for together, each once.
  std::vector<std::vector<std::string>> asked;
  wmtool::LintOptions options;
  options.check_images = [&](const std::vector<std::string>& references) {
    asked.push_back(references);
    return std::map<std::string, std::string>{
        {"gone.png", "no such file:\n/defs/gone.png"}, {"broken.png", ""}};
  };
  const std::string definition =
      "[drawing]\nnumimage=3\nimage1=gone.png\nimage2=logo.png\n"
      "image3=broken.png\nimage4=beyond.png\n"
      "[image]\nnumimage=1\nimage1=gone.png\n";
  EXPECT_THAT(wmtool::LintDefinition(definition, options),
              ElementsAreArray(Findings(
                  {{3,
                    "image1 \"gone.png\" cannot be loaded: no such "
                    "file:\\x0a/defs/gone.png"},
                   {5, "image3 \"broken.png\" cannot be loaded"},
                   {6,
                    "image4 is not read: index 4 is beyond numtext + numimage "
                    "(3)"},
                   {9,
                    "image1 \"gone.png\" cannot be loaded: no such "
                    "file:\\x0a/defs/gone.png"}})));
  ASSERT_EQ(1u, asked.size());
  EXPECT_THAT(asked[0],
              UnorderedElementsAre("gone.png", "logo.png", "broken.png"));
}

TEST(LintDefinition, FindingsOfManySectionsComeInLineOrder) {
  // The sections are checked in their own order; the findings still come
  // by line, and those of one line in the order of the checks.
  const auto findings = Lint(
      "[style]\nwmprintfirst=yes\n[drawing]\nnumtext=1\ntext1= {Date}\n"
      "[margin]\ntop=x\n");
  ASSERT_EQ(4u, findings.size());
  EXPECT_EQ(2, findings[0].line);
  EXPECT_EQ(5, findings[1].line);
  EXPECT_THAT(findings[1].message, ::testing::StartsWith("the blank after"));
  EXPECT_EQ(5, findings[2].line);
  EXPECT_EQ(7, findings[3].line);
}

TEST(LintDefinition, LongValuesAreCutInMessages) {
  const auto findings = Lint("[margin]\ntop=" + std::string(5000, 'z') + "\n");
  ASSERT_EQ(1u, findings.size());
  EXPECT_LT(findings[0].message.size(), 200u);
  EXPECT_THAT(findings[0].message, ::testing::HasSubstr("zzz...\""));
}

// `count` copies of `line`.
std::string Repeat(const std::string& line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line;
  return out;
}

// "{w0}{w1}...": `count` braced words that are no variables.
std::string Words(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "{w" + std::to_string(i) + "}";
  return out;
}

TEST(LintDefinition, ABoundKeepsTheFirstFindingsAndCountsTheRest) {
  // Each definition makes many findings of one kind; the bound must keep
  // exactly the first of them, by line, and count every other one.
  const struct {
    const char* name;
    std::string bytes;
  } kMany[] = {
      {"skipped lines", Repeat("a comment\n", 300)},
      {"headers", Repeat("[Drawing]\n", 300)},
      {"a key set again", "[margin]\n" + Repeat("top=1\n", 300)},
      {"a key of nothing", "[margin]\n" + Repeat("Top=1\n", 300)},
      {"a key without index", "[drawing]\n" + Repeat("textsize=1\n", 300)},
      {"words of one text", "[drawing]\nnumtext=1\ntext1=" + Words(300) +
                                Words(300) + "\n" + Repeat("top=1\n", 50)},
      {"everything at once", Repeat("x\n[margin]\ntop=1\nTop=2\n", 100)},
  };
  for (const auto& c : kMany) {
    for (const size_t bound : {size_t{0}, size_t{1}, size_t{7}, size_t{150}}) {
      SCOPED_TRACE(std::string(c.name) + ", bound " + std::to_string(bound));
      wmtool::LintOptions options;
      options.max_findings = SIZE_MAX;
      const std::vector<wmtool::LintFinding> all =
          wmtool::LintDefinition(c.bytes, options);
      ASSERT_GT(all.size(), 150u);
      options.max_findings = bound;
      uint64_t more = 0;
      const std::vector<wmtool::LintFinding> kept =
          wmtool::LintDefinition(c.bytes, options, &more);
      ASSERT_EQ(bound, kept.size());
      EXPECT_EQ(all.size() - bound, more);
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin()));
    }
  }
}

TEST(LintDefinition, MemoryDoesNotGrowWithLinesOrFindings) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep freed memory for a while";
#else
  // 64 MB of lines the component skips: each one a finding.
  const std::string line = "; a remark that the component skips, line\n";
  const size_t lines = (size_t{64} << 20) / line.size();
  std::string bytes;
  bytes.reserve(lines * line.size());
  for (size_t i = 0; i < lines; ++i) bytes += line;
  uint64_t more = 0;
  bool ok = false;
  const uint64_t growth = testsupport::PeakGrowthOf(
      [&] {
        const auto findings =
            wmtool::LintDefinition(bytes, wmtool::LintOptions(), &more);
        // Each skipped line, and at line 1 that there is no page.
        return findings.size() == 1000 && more == lines + 1 - 1000;
      },
      &ok);
  EXPECT_TRUE(ok);
  // With the 64 MB of the definition itself, well under 256 MB.
  EXPECT_LT(growth, uint64_t{32} << 20);
#endif
}

TEST(FormatFinding, IsFileLineWarningMessage) {
  EXPECT_EQ(
      "defs/wm.ini:12: warning: key \"x\" means nothing",
      wmtool::FormatFinding("defs/wm.ini", {12, "key \"x\" means nothing"}));
}

}  // namespace
