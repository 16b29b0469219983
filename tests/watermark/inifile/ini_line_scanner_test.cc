/*
 * Checks ScanIniLines, which reads lines from a kcore::LineReader and hands each to a handler's
 * Header, Entry or Skipped, returning the number of lines. Recorder turns every call into a
 * "number kind text" string, so a whole scan is compared with one expected list.
 */
#include "watermark/inifile/ini_line_scanner.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kcore/file_reader.h"
#include "kcore/line_reader.h"
#include "kcore/smart_ptr.h"

namespace {

// Each line the scanner hands on, as "LINE kind text".
class Recorder {
 public:
  void Header(const watermark::IniHeaderLine& h) {
    Add(h.line, "header", std::string(h.name) + "|" + std::string(h.after));
  }
  void Entry(const watermark::IniEntryLine& e) {
    Add(e.line, "entry",
        std::string(e.key) + "|" + std::string(e.value) + "|" +
            std::string(e.raw_value));
  }
  void Skipped(const watermark::IniSkippedLine& s) {
    // The kind's value indexes these three names in order.
    const char* kinds[] = {"outside", "no-equals", "unclosed"};
    Add(s.line, kinds[s.kind], std::string(s.text));
  }
  std::vector<std::string> lines;

 private:
  void Add(int64_t line, const char* kind, const std::string& text) {
    lines.push_back(std::to_string(line) + " " + kind + " " + text);
  }
};

// Feeds the bytes from memory through a LineReader and returns the recorded lines. The count
// ScanIniLines returns goes out through count.
std::vector<std::string> Scan(const std::string& bytes, int64_t* count) {
  const kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemoryView(bytes.data(), bytes.size());
  kcore::LineReader lines(reader.Get(), 0);
  Recorder recorder;
  *count = watermark::ScanIniLines(lines, recorder);
  return recorder.lines;
}

TEST(ScanIniLines, HandsOnEveryLineWithItsNumber) {
  int64_t count = 0;
  const std::vector<std::string> lines = Scan(
      "\xEF\xBB\xBFtop=5\r\n[margin\r[margin] x\n\"k\"=\"v\"\nk = \"v\nnote\n"
      "a=b=c\n[]\n=\n [style]\n",
      &count);
  EXPECT_THAT(lines,
              ::testing::ElementsAre(
                  // The byte-order mark is not part of the line.
                  "1 outside top=5", "2 unclosed [margin", "3 header margin| x",
                  "4 entry k|v|\"v\"", "5 entry k | \"v| \"v",
                  "6 no-equals note", "7 entry a|b=c|b=c", "8 header |",
                  "9 entry ||", "10 no-equals  [style]"));
  EXPECT_EQ(10, count);
}

TEST(ScanIniLines, AnUnclosedHeaderKeepsTheSection) {
  int64_t count = 0;
  // After the unclosed [a], k=1 is still outside any section. After [b], the unclosed [c] leaves b
  // current, so the last line is an entry although no newline ends it.
  EXPECT_THAT(
      Scan("[a\nk=1\n[b]\n[c\nk=2", &count),
      ::testing::ElementsAre("1 unclosed [a", "2 outside k=1", "3 header b|",
                             "4 unclosed [c", "5 entry k|2|2"));
}

}  // namespace
