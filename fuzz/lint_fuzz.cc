// Lints arbitrary bytes as a watermark definition. Every finding must lie
// on a line of the input, come in line order and be one line of text; a
// bound on the findings must keep the first of them and count the rest;
// the lint's reading must keep exactly what the component's IniFile keeps
// and find exactly the primitives that its pages read.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kcore/file_reader.h"
#include "kcore/file_writer.h"
#include "kcore/smart_ptr.h"
#include "support/model_text.h"
#include "tools/lint/located_text.h"
#include "tools/watermark/lint/lint.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/lint/primitive_index.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/inifile/ini_file.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "lint_fuzz: %s\n", what);
  std::abort();
}

std::string WriteComponent(watermark::IniFile& ini) {
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  writer->OpenMemory();
  ini.Write(*writer);
  writer->Close();
  return writer->GetMemory();
}

// Kinds and image references in page order ("T", "I:ref"); texts are
// compared by kind only, as the component converts their encoding.
std::vector<std::string> ComponentPage(watermark::IniFile& ini,
                                       watermark::WMData::EViewType type) {
  watermark::WMDataGlobal global;
  watermark::WMDataPage page;
  page.Read(ini, type, global);
  return testsupport::DescribePage(page, /*with_texts=*/false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  wmtool::LintOptions options;
  // Some references load, some fail with a reason, some without one.
  options.check_images = [](const std::vector<std::string>& references) {
    std::map<std::string, std::string> failures;
    for (const std::string& reference : references) {
      if (reference.size() % 3 == 1) failures[reference] = reference + "\n\r";
      if (reference.size() % 3 == 2) failures[reference] = "";
    }
    return failures;
  };
  // A small bound, so that the fuzzer reaches it.
  options.max_findings = 50;
  const wmtool::LocatedIni located = wmtool::ReadLocatedIni(bytes);
  uint64_t more = 0;
  const std::vector<wmtool::LintFinding> findings =
      wmtool::LintDefinition(bytes, options, &more);
  Require(findings.size() <= options.max_findings, "too many findings kept");
  Require(more == 0 || findings.size() == options.max_findings,
          "findings left out while there was room");
  // The bound keeps the first findings and counts the rest exactly.
  wmtool::LintOptions unbounded = options;
  unbounded.max_findings = SIZE_MAX;
  const std::vector<wmtool::LintFinding> all =
      wmtool::LintDefinition(bytes, unbounded);
  Require(all.size() == findings.size() + more,
          "the findings left out are miscounted");
  Require(std::equal(findings.begin(), findings.end(), all.begin()),
          "the bound keeps other findings than the first");
  int64_t previous = 1;
  for (const wmtool::LintFinding& f : findings) {
    Require(f.line >= previous, "findings out of line order");
    Require(f.line <= located.line_count, "finding beyond the last line");
    previous = f.line;
    const std::string line = wmtool::FormatFinding("f.ini", f);
    Require(line.find_first_of(std::string("\n\r\0", 3)) == std::string::npos,
            "finding is not one line");
  }

  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(bytes);
  watermark::IniFile ini(reader.Get());
  Require(WriteComponent(ini) == linttest::WriteLocated(located),
          "the lint keeps other sections or keys than the component");
  for (int t = 0; t < watermark::WMData::kNumViewTypes; ++t) {
    const auto type = static_cast<watermark::WMData::EViewType>(t);
    Require(ComponentPage(ini, type) ==
                linttest::DescribeLintPage(
                    located, watermark::WMData::GetSectionName(type), false),
            "the lint finds other primitives than the component");
  }
  return 0;
}
