#include "tools/watermark/lint/page_sections.h"

#include <algorithm>
#include <cstring>

#include "kcore/text_encoding.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {
namespace {

constexpr char kUtf16[] =
    "UTF-16 text, which the component does not read (save it as UTF-8)";

// The first bytes of files that are often given where a definition is
// meant: the documents and pictures a watermark goes on.
struct Signature {
  const char* bytes;
  size_t size;
  const char* what;
};
constexpr Signature kSignatures[] = {
    {"%PDF-", 5, "not a text file but a PDF document"},
    {"\x89PNG\r\n\x1a\n", 8, "not a text file but a PNG picture"},
    {"\xff\xd8\xff", 3, "not a text file but a JPEG picture"},
    {"GIF8", 4, "not a text file but a GIF picture"},
    {"PK\x03\x04", 4, "not a text file but a ZIP archive or office document"},
    {"\xff\xfe", 2, kUtf16},
    {"\xfe\xff", 2, kUtf16},
};

// How far a NUL byte is looked for: text never holds one, and a binary
// file nearly always does near its start.
constexpr size_t kNulWindow = 4096;

}  // namespace

std::string DescribeNotText(const std::string& bytes) {
  for (const Signature& s : kSignatures) {
    if (bytes.size() >= s.size && bytes.compare(0, s.size, s.bytes) == 0) {
      return s.what;
    }
  }
  size_t window = std::min(bytes.size(), kNulWindow);
  if (std::memchr(bytes.data(), '\0', window) == nullptr) return "";
  // A stray NUL in text is no reason to call it binary: binary data is
  // also not UTF-8. The window ends before a character it would cut.
  if (window < bytes.size()) {
    size_t start = window;
    while (start > 0 && window - start < 3 &&
           (static_cast<unsigned char>(bytes[start - 1]) & 0xc0) == 0x80) {
      --start;
    }
    if (start > 0 && static_cast<unsigned char>(bytes[start - 1]) >= 0xc0) {
      window = start - 1;
    }
  }
  if (kcore::IsValidUtf8(bytes.substr(0, window))) return "";
  return "not a text file (it holds NUL bytes)";
}

bool HasPageSection(const LocatedIni& ini) {
  for (const watermark::definition::Section* page :
       watermark::definition::kViewSections) {
    if (ini.FindSection(page->name) != nullptr) return true;
  }
  return false;
}

std::optional<std::string> DescribeNoPageSection(const std::string& bytes,
                                                 const LocatedIni& ini,
                                                 bool* not_text) {
  if (HasPageSection(ini)) return std::nullopt;
  const std::string what = DescribeNotText(bytes);
  if (not_text != nullptr) *not_text = !what.empty();
  if (what.empty()) return std::string(kNoPageSection);
  return what + ": " + kNoPageSection;
}

}  // namespace wmtool
