/*
 * Exercises watermark::IniFile through text parsed by IniFromText and written back by WriteToText.
 * It covers how each line is read, how repeated sections and keys resolve, how typed getters parse
 * and setters format, the byte order of written output, and copying and resetting. Each test
 * builds a store from literal text or from setters, then compares lookups against kDef, so a
 * missing key is told apart from an empty value.
 */
#include "watermark/inifile/ini_file.h"

#include <climits>
#include <map>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "kcore/file_reader.h"
#include "kcore/smart_ptr.h"
#include "support/ini_text.h"

namespace {

using testsupport::IniFromText;
using testsupport::WriteToText;

// Returned by lookups when the key is absent; the angle brackets keep it distinct from every value
// the tests store.
const std::string kDef = "<default>";

// The value of key "k" in section "s" of a store holding just that line.
watermark::IniFile IniWith(const std::string& value) {
  // No trailing newline: the tests below rely on the last line still being read.
  return IniFromText("[s]\nk=" + value);
}

TEST(IniFileRead, LinesAndTheirMeaning) {
  // Expects every line outside a well-formed header, or without '=', to be dropped, while keys and
  // values keep their blanks and only the first '=' splits them.
  watermark::IniFile ini = IniFromText(
      "top=5\n"  // before any section: ignored
      "[format]\n"
      "date=%B %d, %Y\n"
      "key = value\n"  // blanks stay
      "a=b=c\n"        // first '=' splits
      "no equals sign\n"
      ";note=x\n"  // no comment syntax
      "=empty key\n"
      "[margin\n"  // no ']': ignored, section stays "format"
      "after=1\n"
      "[]trailing text\n"  // empty name; text after ']' ignored
      "e=2\n");
  struct Case {
    const char* section;
    const char* key;
    std::string want;
  };
  // Each row is section, key and wanted value. The "key " row shows the trailing blank belongs to
  // the key, so plain "key" misses. "margin" misses because the unclosed header never opened it.
  const Case kCases[] = {
      {"format", "date", "%B %d, %Y"}, {"format", "key ", " value"},
      {"format", "key", kDef},         {"format", "a", "b=c"},
      {"format", ";note", "x"},        {"format", "", "empty key"},
      {"format", "after", "1"},        {"", "e", "2"},
      {"margin", "after", kDef},       {"format", "top", kDef},
  };
  for (const Case& c : kCases) {
    // Names the failing row, since every row shares one EXPECT.
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(c.want, ini.GetValueAsString(c.section, c.key, kDef));
  }
}

TEST(IniFileRead, QuotesAreDroppedFromTheEnds) {
  struct Case {
    const char* line;
    const char* key;
    std::string want;
  };
  // A value loses a leading quote, and loses its last quote only when it also began with one. So
  // "a"b" keeps the inner quote, and close" keeps its own.
  const Case kCases[] = {
      {"k=\"quoted\"", "k", "quoted"},
      {"k=\"open", "k", "open"},
      {"k=close\"", "k", "close\""},  // a closing quote alone stays
      {"k=\"\"", "k", ""},
      {"k=\"", "k", ""},
      {"k=\"a\"b\"", "k", "a\"b"},
      {"\"key\"=v", "key", "v"},
      {"\"a=b\"=v", "a", "b\"=v"},  // split at the first = before quotes
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // A fresh store for each row, so no row can see another row's keys.
    watermark::IniFile ini = IniFromText(std::string("[s]\n") + c.line + "\n");
    EXPECT_EQ(c.want, ini.GetValueAsString("s", c.key, kDef));
  }
}

// Editors that save with a byte-order mark must not cost the first section.
TEST(IniFileRead, AByteOrderMarkChangesNothing) {
  // The third text puts a key before any section, so the mark is also checked when the first line
  // is not a header.
  for (const char* text :
       {"[version]\nversion=2\n[drawing]\nnumtext=1\ntext1=A\n",
        "[drawing]\nnumtext=1\ntext1=A\n", "k=v\n[s]\nk=1\n"}) {
    SCOPED_TRACE(text);
    watermark::IniFile plain = IniFromText(text);
    watermark::IniFile marked = IniFromText(std::string("\xEF\xBB\xBF") + text);
    // Comparing the written forms checks every section and key at once.
    EXPECT_EQ(WriteToText(plain), WriteToText(marked));
  }
}

// Within the last [margin] block, top=4 replaces top=3. The separate [style] block between the two
// headers is untouched.
TEST(IniFileRead, LaterDuplicatesReplaceEarlierOnes) {
  watermark::IniFile ini = IniFromText(
      "[margin]\ntop=1\nleft=2\n[style]\nx=1\n[margin]\ntop=3\ntop=4\n");
  EXPECT_EQ("4", ini.GetValueAsString("margin", "top", kDef));
  EXPECT_EQ(kDef, ini.GetValueAsString("margin", "left",
                                       kDef));  // earlier header's keys gone
  EXPECT_EQ("1", ini.GetValueAsString("style", "x", kDef));
}

TEST(IniFileRead, SectionsInAnyOrderStartedAgainKeepTheirLastKeys) {
  // Out of byte order, so that sections started again are found by name.
  watermark::IniFile ini = IniFromText(
      "[b]\nx=1\n[a]\ny=1\n[b]\nz=2\n[c]\n[a]\ny=3\ny=4\n[d]\nw=0\n[c]\n");
  // The keyless [c] is still written, and sections come out as a, b, c, d. The first [b]'s x=1 and
  // the first [a]'s y=1 are gone.
  EXPECT_EQ("[a]\ny=4\n[b]\nz=2\n[c]\n[d]\nw=0\n", WriteToText(ini));

  // Thousands of sections started again out of order, and a section of
  // more keys, and more repeats of a key, than are gathered at once: the
  // same rules.
  std::string text;
  // Section s(i mod 3000) gets k=i, interleaved with [big], so each of the 3000 names is started
  // six or seven times.
  for (int i = 0; i < 20000; ++i) {
    text += "[s" + std::to_string(i % 3000) + "]\nk=" + std::to_string(i) +
            "\n[big]\nx=" + std::to_string(i) + "\n";
  }
  text += "[many]\n";
  for (int i = 0; i < 20000; ++i) {
    text += "k" + std::to_string(i % 7000) + "=" + std::to_string(i) + "\n";
  }
  ini = IniFromText(text);
  // Worked values: s1999 is last started at i=19999. s2000 is last started at 17000, since the
  // next, 20000, is past the loop. In [many], k5 is last set at 14005 and k6999 at 13999.
  EXPECT_EQ("19999", ini.GetValueAsString("s1999", "k", kDef));
  EXPECT_EQ("17000", ini.GetValueAsString("s2000", "k", kDef));
  EXPECT_EQ("19999", ini.GetValueAsString("big", "x", kDef));
  EXPECT_EQ("14005", ini.GetValueAsString("many", "k5", kDef));
  EXPECT_EQ("13999", ini.GetValueAsString("many", "k6999", kDef));
  // Counting through ForEachKey checks that repeats add no entries: 20000 lines name just 7000
  // keys.
  int keys = 0;
  ini.ForEachKey("many",
                 [&](const std::string&, const std::string&) { ++keys; });
  EXPECT_EQ(7000, keys);
}

// Thousands of section names out of order, many alike: a shared prefix,
// then up to 11 bytes of two kinds (NUL and a high byte), so that names
// begin others, differ in any byte, and are started again. The store lists
// them in byte order, the last start of a name winning.
TEST(IniFileRead, ManySectionsOutOfOrderListInByteOrder) {
  // std::map orders std::string by unsigned bytes and counts a NUL as a byte, so the listing it
  // gives expects the store to do the same with these names.
  const char kBytes[] = {'\0', '\xFF'};
  // A fixed seed gives the same names on every run.
  std::mt19937 random(7);
  std::string text;
  std::map<std::string, std::string> want;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "section/";
    // Lengths 0 to 11 over two bytes allow 4095 names, so 3000 draws repeat some.
    const size_t size = random() % 12;
    for (size_t j = 0; j < size; ++j) name += kBytes[random() % 2];
    text += "[" + name + "]\nk=" + std::to_string(i) + "\n";
    // The map keeps the last value per name and iterates in byte order, which is exactly the
    // listing the store must write.
    want[name] = std::to_string(i);
  }
  ASSERT_LT(want.size(), 2500u);  // names started again
  std::string listed;
  for (const auto& [name, value] : want)
    listed += "[" + name + "]\nk=" + value + "\n";
  watermark::IniFile ini = IniFromText(text);
  EXPECT_EQ(listed, WriteToText(ini));
}

TEST(IniFileRead, NamesAreCaseSensitiveAndReadAddsToTheStore) {
  // Lookups that differ from the stored names only in case both miss.
  watermark::IniFile ini = IniFromText("[Margin]\nTop=1\n[keep]\nk=1\n");
  EXPECT_EQ(kDef, ini.GetValueAsString("margin", "Top", kDef));
  EXPECT_EQ(kDef, ini.GetValueAsString("Margin", "top", kDef));
  kcore::SmartPtr<kcore::FileReader> more(new kcore::FileReader());
  more->OpenMemory("[Margin]\nTop=2\n");
  // A second Read into the same store replaces the sections the new text names and leaves the
  // others.
  ini.Read(*more);
  EXPECT_EQ("2", ini.GetValueAsString("Margin", "Top", kDef));
  EXPECT_EQ("1",
            ini.GetValueAsString("keep", "k", kDef));  // not named again: kept
}

TEST(IniFileGet, Integers) {
  struct Case {
    std::string value;
    int want;
  };
  // Leading blanks, a tab and a sign are accepted, and text after the digits is ignored. No
  // digits, or a blank between sign and digit, gives the default -1. Values past 32 bits clamp to
  // INT_MAX or INT_MIN.
  const Case kCases[] = {
      {"12px", 12},
      {" 7", 7},
      {"\t-3", -3},
      {"+4", 4},
      {"px", -1},
      {"", -1},
      {"- 5", -1},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},  // beyond the range: saturates
      {"-2147483648", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
      {"99999999999999999999999", INT_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, IniWith(c.value).GetValueAsInt("s", "k", -1));
  }
  // A missing key and a missing section both give the default.
  EXPECT_EQ(-1, IniWith("1").GetValueAsInt("s", "missing", -1));
  EXPECT_EQ(-1, IniWith("1").GetValueAsInt("missing", "k", -1));
}

TEST(IniFileGet, DoubleWords) {
  struct Case {
    std::string value;
    int want;
  };
  // The value must start exactly with lower-case "dword:", then hex digits with an optional 0x or
  // a leading blank. ffffffff comes back as -1 through the 32-bit int. No digits or no prefix
  // gives the default 7.
  const Case kCases[] = {
      {"dword:ffffffff", -1}, {"dword:10", 16},        {"dword:0x1F", 31},
      {"dword: a", 10},       {"dword:1ffffffff", -1},  // saturates at 32 bits
      {"dword:", 7},          {"dword:xyz", 7},        {"10", 7},
      {" dword:1", 7},        {"DWORD:1", 7},          {"dword:-1", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, IniWith(c.value).GetDwordValueAsInt("s", "k", 7));
  }
}

TEST(IniFileGet, Flags) {
  struct Case {
    std::string value;
    bool def;
    bool want;
  };
  // Only the exact lower-case "true" gives true. Other non-empty text, even "1" or "true " with a
  // blank, gives false. An empty value gives the default.
  const Case kCases[] = {
      {"true", false, true},  {"True", true, false}, {"TRUE", true, false},
      {"1", true, false},     {"yes", true, false},  {"true ", true, false},
      {"false", true, false}, {"", true, true},      {"", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, IniWith(c.value).GetValueAsBool("s", "k", c.def));
  }
}

TEST(IniFileGet, NamesFromATable) {
  // "center" appears twice so the test can show that the first match is returned.
  const std::string names[] = {"left", "center", "right", "center"};
  struct Case {
    std::string value;
    int count;
    int want;
  };
  // Only the first count names are searched, and matching is exact. So "right" with count 2, or
  // any difference in case or length, gives the default 9.
  const Case kCases[] = {
      {"left", 3, 0},   {"right", 3, 2}, {"center", 4, 1},  // first equal name
      {"Center", 3, 9}, {"righ", 3, 9},  {"right ", 3, 9},
      {"right", 2, 9},  // beyond count
      {"left", 0, 9},   {"", 3, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want,
              IniWith(c.value).GetValueAsEnum("s", "k", 9, names, c.count));
  }
}

TEST(IniFileGet, PointsVectorsBoxesAndColours) {
  const kgeom::DPoint2D def_point(-1, -1);
  struct PointCase {
    std::string value;
    kgeom::DPoint2D want;
  };
  // A point is two numbers with the comma right after the first. Blanks are allowed before the
  // second number and units after it. A blank before the comma, or a missing second number, gives
  // the default.
  const PointCase kPoints[] = {
      {"10, 20", {10, 20}},  {"10,20", {10, 20}}, {"-3,+4px", {-3, 4}},
      {"10 ,20", def_point}, {"10", def_point},   {"a,b", def_point},
      {"", def_point},       {"5,", def_point},
  };
  for (const PointCase& c : kPoints) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, IniWith(c.value).GetValueAsPoint("s", "k", def_point));
    // The same rows check GetValueAsVec, which parses vectors like points.
    const kgeom::DVec2 v =
        IniWith(c.value).GetValueAsVec("s", "k", kgeom::DVec2(-1, -1));
    EXPECT_EQ(c.want.x, v.x);
    EXPECT_EQ(c.want.y, v.y);
  }

  const kgeom::DBox2D def_box(0, 0, 0, 0);
  EXPECT_EQ(kgeom::DBox2D(10, 10, 110, 60),
            IniWith("10,10,110,60").GetValueAsBox("s", "k", def_box));
  // Corners are kept as written, not reordered, so 5,6 stays before 1,2.
  EXPECT_EQ(kgeom::DBox2D(5, 6, 1, 2),
            IniWith("5, 6, 1, 2").GetValueAsBox("s", "k", def_box));
  // Three numbers are not a box, so the default comes back.
  EXPECT_EQ(def_box, IniWith("1,2,3").GetValueAsBox("s", "k", def_box));

  const kgeom::Color def_color = kgeom::Color::FromBytes(1, 2, 3, 4);
  struct ColorCase {
    std::string value;
    kgeom::Color want;
  };
  // Each channel is read as an int, clamped, then cut to its low 8 bits. So -1 gives 255, 300
  // gives 300-256=44, and 2147483648 clamps to INT_MAX, whose low byte is 255. Alpha is 255 in
  // every parsed row. Fewer than three numbers, or a word, gives the default.
  const ColorCase kColors[] = {
      {"255,0,0", kgeom::Color::FromBytes(255, 0, 0, 255)},
      {"256,0,0", kgeom::Color::FromBytes(0, 0, 0, 255)},  // low 8 bits
      {"-1, 128, 300", kgeom::Color::FromBytes(255, 128, 44, 255)},
      {"2147483648,0,0",
       kgeom::Color::FromBytes(255, 0, 0, 255)},  // saturated first
      {"255,0", def_color},
      {"red", def_color},
  };
  for (const ColorCase& c : kColors) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, IniWith(c.value).GetValueAsColor("s", "k", def_color));
  }
}

// Each setter stores text that GetValueAsString returns unchanged.
TEST(IniFileSet, FormatsEveryKind) {
  const std::string names[] = {"copy", "and", "or", "xor"};
  watermark::IniFile ini;
  ini.SetValueAsInt("s", "int", -42);
  ini.SetValueAsBool("s", "flag", true);
  ini.SetValueAsBool("s", "off", false);
  ini.SetValueAsEnum("s", "enum", 3, names, 4);
  ini.SetValueAsEnum("s", "low", -1, names, 4);
  ini.SetValueAsEnum("s", "high", 4, names, 4);
  ini.SetValueAsEnum("s", "none", 0, names, 0);
  ini.SetValueAsPoint("s", "point", kgeom::DPoint2D(2.9, -2.9));
  ini.SetValueAsVec("s", "vec", kgeom::DVec2(1e300, -1e300));
  ini.SetValueAsBox("s", "box", kgeom::DBox2D(1.5, 2.5, -3.5, 4));
  ini.SetValueAsColor("s", "color", kgeom::Color::FromBytes(128, 0, 255, 7));
  ini.SetValueAsString("s", "raw", "a\rb");
  struct Case {
    const char* key;
    std::string want;
  };
  // Numbers are cut toward zero (2.9 to 2, -2.9 to -2) and clamped to int (1e300 to 2147483647).
  // An enum index outside the table writes the first name, a table of zero names writes nothing,
  // and colours drop alpha.
  const Case kCases[] = {
      {"int", "-42"},
      {"flag", "true"},
      {"off", "false"},
      {"enum", "xor"},
      {"low", "copy"},
      {"high", "copy"},
      {"none", kDef},
      {"point", "2, -2"},
      {"vec", "2147483647, -2147483648"},
      {"box", "1, 2, -3, 4"},
      {"color", "128, 0, 255"},
      {"raw", "a\rb"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.want, ini.GetValueAsString("s", c.key, kDef));
  }
}

// The written colour has no alpha, so these colours use 255, which reading gives back.
TEST(IniFileSet, EveryByteColourRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    watermark::IniFile ini;
    const kgeom::Color c =
        kgeom::Color::FromBytes(static_cast<uint8_t>(b), 0, 0, 255);
    ini.SetValueAsColor("s", "k", c);
    EXPECT_EQ(c, ini.GetValueAsColor("s", "k", kgeom::Color())) << b;
  }
}

// Ordering is by raw bytes. "Version" precedes "margin" because upper case sorts first, and
// "image10" precedes "image2" because '1' < '2'. The two-byte key starting with a high byte comes
// after every ASCII key.
TEST(IniFileWrite, ByteOrderOfSectionsAndKeys) {
  watermark::IniFile ini;
  ini.SetValueAsString("style", "wmprintfirst", "false");
  ini.SetValueAsString("margin", "top", "0");
  ini.SetValueAsString("Version", "number", "2");
  ini.SetValueAsString("margin", "image2", "b");
  ini.SetValueAsString("margin", "image10", "a");
  ini.SetValueAsString("margin", "\xC3\xA9", "high byte sorts last");
  EXPECT_EQ(
      "[Version]\nnumber=2\n"
      "[margin]\nimage10=a\nimage2=b\ntop=0\n\xC3\xA9=high byte sorts last\n"
      "[style]\nwmprintfirst=false\n",
      WriteToText(ini));
}

// Reading drops the line outside sections, the lines without '=', the first [b] block and the
// quotes. Reading the written text again gives the same text, so output is stable.
TEST(IniFileWrite, RoundTripDropsWhatReadingDrops) {
  watermark::IniFile ini = IniFromText(
      "junk\n[b]\nk=\"v\"\nk=w\n[a]\nx=1\n; remark\n[b]\nz=\"q\n\n");
  const std::string written = WriteToText(ini);
  EXPECT_EQ("[a]\nx=1\n[b]\nz=q\n", written);
  watermark::IniFile again = IniFromText(written);
  EXPECT_EQ(written, WriteToText(again));
}

// Copy construction and assignment carry the values, the images-paths flag and the path map, and a
// change to the copy does not reach the source.
TEST(IniFileCopy, CopiesAreIndependentAndCarryTheImagesPaths) {
  watermark::IniFile a = IniFromText("[s]\nk=1\n");
  a.SetStoreImagesPaths(true);
  a.GetImagesPathsMap()["logo.png"] = "/tmp/logo.png";
  watermark::IniFile b(a);
  b.SetValueAsString("s", "k", "2");
  EXPECT_EQ("1", a.GetValueAsString("s", "k", kDef));
  EXPECT_TRUE(b.GetStoreImagesPaths());
  EXPECT_EQ("/tmp/logo.png", b.GetImagesPathsMap()["logo.png"]);

  watermark::IniFile c;
  c = b;
  c = c;  // self-assignment changes nothing
  EXPECT_EQ("2", c.GetValueAsString("s", "k", kDef));

  // Reset empties the values, so nothing is written afterwards.
  c.Reset();
  EXPECT_EQ(kDef, c.GetValueAsString("s", "k", kDef));
  EXPECT_TRUE(c.GetStoreImagesPaths());  // Reset keeps the flag and the map
  EXPECT_EQ(1u, c.GetImagesPathsMap().size());
  EXPECT_EQ("", WriteToText(c));
}

TEST(IniFileRead, AReaderNobodyHoldsEndsWithTheRead) {
  // The store's counted reference is the only one: the reader is destroyed
  // at the end of the read (ASan reports a leak otherwise).
  auto* reader = new kcore::FileReader();
  reader->OpenMemory("[s]\nk=1\n");
  watermark::IniFile ini(reader);
  EXPECT_EQ("1", ini.GetValueAsString("s", "k", kDef));
}

}  // namespace
