/*
 * Implements the definition store. Reading passes the line scanner's headers and entries through a
 * builder, which moves them into the section map when it finishes; writing walks that map in
 * order. Every typed getter starts from FindNonEmpty and scans the value's NUL-terminated bytes,
 * returning the default on any mismatch. Every typed setter formats a string and stores it through
 * SetValueAsString, which creates a missing section. Copies rebuild the sections and copy the
 * images-path map and its flag.
 */
#include "watermark/inifile/ini_file.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kcore/file_reader.h"
#include "kcore/file_writer.h"
#include "kcore/line_reader.h"
#include "kcore/line_writer.h"
#include "kcore/smart_ptr.h"
#include "watermark/inifile/ini_file_builder.h"
#include "watermark/inifile/ini_line_scanner.h"
#include "watermark/inifile/key_table.h"
#include "watermark/inifile/saturate.h"
#include "watermark/inifile/sections.h"
#include "watermark/inifile/value_scan.h"

namespace watermark {
namespace {

// Joins the n numbers with ", ", so {3, -4} gives "3, -4". The 64-byte buffer holds the longest
// piece, ", -2147483648", with room to spare.
std::string FormatInts(const int* v, int n) {
  char buf[64];
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%d" : ", %d", v[i]);
    out += buf;
  }
  return out;
}

}  // namespace

IniFile::IniFile(kcore::FileReader* reader)
    : sections_(std::make_unique<Sections>()) {
  // With a null reader the store stays empty.
  if (reader != nullptr) Read(*reader);
}

// sections_ must exist before operator= runs, because operator= swaps the new sections into it.
IniFile::IniFile(const IniFile& other)
    : sections_(std::make_unique<Sections>()) {
  *this = other;
}

IniFile& IniFile::operator=(const IniFile& other) {
  // Self-assignment returns at once and skips the rebuild.
  if (this == &other) return *this;
  // The sections are built apart and swapped in, so a copy that throws part way leaves this
  // store's sections as they were.
  Sections copy;
  for (const auto& [name, keys] : *other.sections_) {
    // The source map is already in order, so each hint at the end makes its insert cheap.
    copy.emplace_hint(copy.end(), name, keys);
  }
  // The old sections leave with `copy` when it goes out of scope.
  sections_->swap(copy);
  store_images_paths_ = other.store_images_paths_;
  images_paths_ = other.images_paths_;
  return *this;
}

IniFile::~IniFile() = default;

namespace {

// Stores what the scanner finds as Read stores it.
class StoringHandler {
 public:
  explicit StoringHandler(IniFileBuilder& builder) : builder_(builder) {}
  void Header(const IniHeaderLine& h) { builder_.StartSection(h.name); }
  void Entry(const IniEntryLine& e) { builder_.Add(e.key, e.value); }
  // Lines that fit no form add nothing.
  void Skipped(const IniSkippedLine&) {}

 private:
  IniFileBuilder& builder_;
};

}  // namespace

void IniFile::Read(kcore::FileReader& reader) {
  // A reader that nobody else holds ends with this reference.
  const kcore::SmartPtr<kcore::FileReader> hold(&reader);
  kcore::LineReader lines(&reader, 0);
  IniFileBuilder builder(*this);
  StoringHandler handler(builder);
  // The builder keeps what it gathers; only Finish moves the last batch and every section into the
  // store, so nothing reaches the store without it.
  ScanIniLines(lines, handler);
  builder.Finish();
}

void IniFile::Write(kcore::FileWriter& writer) {
  kcore::LineWriter out{kcore::SmartPtr<kcore::FileWriter>(&writer)};
  // One buffer serves every line.
  std::string line;
  for (const auto& [name, keys] : *sections_) {
    line.assign("[").append(name).append("]");
    out.WriteLine(line);
    keys.ForEachInOrder([&](std::string_view key, std::string_view value) {
      line.assign(key).append("=").append(value);
      out.WriteLine(line);
    });
  }
}

void IniFile::Reset() { sections_->clear(); }

std::optional<std::string_view> IniFile::Find(const std::string& section,
                                              const std::string& key) const {
  const auto s = sections_->find(section);
  if (s == sections_->end()) return std::nullopt;
  // The key table gives the value, or nothing when the key is missing.
  return s->second.Find(key);
}

std::optional<std::string_view> IniFile::FindNonEmpty(
    const std::string& section, const std::string& key) const {
  std::optional<std::string_view> v = Find(section, key);
  // An empty value counts as missing for the typed getters.
  if (v && v->empty()) v.reset();
  return v;
}

const std::string IniFile::GetValueAsString(const std::string& section,
                                            const std::string& key,
                                            const std::string& def) {
  const std::optional<std::string_view> v = Find(section, key);
  return v ? std::string(*v) : def;
}

int IniFile::GetValueAsInt(const std::string& section, const std::string& key,
                           int def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  int n;
  // The scan reads v->data() as a C string, relying on the NUL that follows every stored value; it
  // must find exactly one number.
  if (!v || ScanInts(v->data(), &n, 1) != 1) return def;
  return n;
}

int IniFile::GetDwordValueAsInt(const std::string& section,
                                const std::string& key, int def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  uint32_t n;
  if (!v || !ScanDword(v->data(), &n)) return def;
  int result;
  // Copying the bytes keeps the bit pattern, so 0x80000000 becomes INT_MIN.
  std::memcpy(&result, &n, sizeof result);  // the same 32 bits, as an int
  return result;
}

bool IniFile::GetValueAsBool(const std::string& section, const std::string& key,
                             bool def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  if (!v) return def;
  // "True", "1" or "yes" all give false.
  return *v == "true";
}

int IniFile::GetValueAsEnum(const std::string& section, const std::string& key,
                            int def, const std::string* names, int count) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  // With `count` below 1 the loop below never runs and `def` is returned.
  if (!v || names == nullptr) return def;
  for (int i = 0; i < count; ++i) {
    // When a name repeats in the table, the first index wins.
    if (names[i] == *v) return i;
  }
  return def;
}

kgeom::DPoint2D IniFile::GetValueAsPoint(const std::string& section,
                                         const std::string& key,
                                         const kgeom::DPoint2D& def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  int n[2];
  if (!v || ScanInts(v->data(), n, 2) != 2) return def;
  // Each int becomes a double exactly.
  return kgeom::DPoint2D(n[0], n[1]);
}

kgeom::DVec2 IniFile::GetValueAsVec(const std::string& section,
                                    const std::string& key,
                                    const kgeom::DVec2& def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  int n[2];
  if (!v || ScanInts(v->data(), n, 2) != 2) return def;
  return kgeom::DVec2(n[0], n[1]);
}

kgeom::DBox2D IniFile::GetValueAsBox(const std::string& section,
                                     const std::string& key,
                                     const kgeom::DBox2D& def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  int n[4];
  // The corners are taken as written, even when the first lies beyond the second.
  if (!v || ScanInts(v->data(), n, 4) != 4) return def;
  return kgeom::DBox2D(kgeom::DPoint2D(n[0], n[1]),
                       kgeom::DPoint2D(n[2], n[3]));
}

kgeom::Color IniFile::GetValueAsColor(const std::string& section,
                                      const std::string& key,
                                      const kgeom::Color& def) {
  const std::optional<std::string_view> v = FindNonEmpty(section, key);
  int n[3];
  if (!v || ScanInts(v->data(), n, 3) != 3) return def;
  // For example 300 keeps 44, 256 keeps 0 and -1 keeps 255.
  const auto low_byte = [](int x) {
    return static_cast<uint8_t>(static_cast<unsigned>(x) & 0xFF);
  };
  return kgeom::Color::FromBytes(low_byte(n[0]), low_byte(n[1]), low_byte(n[2]),
                                 255);
}

void IniFile::SetValueAsString(const std::string& section,
                               const std::string& key,
                               const std::string& value) {
  // One search serves both the lookup and, through the hint, the insert of a missing section.
  auto s = sections_->lower_bound(section);
  if (s == sections_->end() || s->first != section) {
    s = sections_->emplace_hint(s, section, KeyTable());
  }
  s->second.Set(key, value);
}

void IniFile::SetValueAsInt(const std::string& section, const std::string& key,
                            int value) {
  // For example 42 is stored as "42".
  SetValueAsString(section, key, FormatInts(&value, 1));
}

void IniFile::SetValueAsBool(const std::string& section, const std::string& key,
                             bool value) {
  SetValueAsString(section, key, value ? "true" : "false");
}

void IniFile::SetValueAsEnum(const std::string& section, const std::string& key,
                             int value, const std::string* names, int count) {
  if (names == nullptr || count < 1) return;
  // For example, a value of 5 with a count of 3 writes names[0].
  SetValueAsString(section, key,
                   names[value >= 0 && value < count ? value : 0]);
}

void IniFile::SetValueAsPoint(const std::string& section,
                              const std::string& key,
                              const kgeom::DPoint2D& value) {
  // For example (2.9, -2.9) is stored as "2, -2".
  const int n[2] = {SaturateToInt(value.x), SaturateToInt(value.y)};
  SetValueAsString(section, key, FormatInts(n, 2));
}

void IniFile::SetValueAsVec(const std::string& section, const std::string& key,
                            const kgeom::DVec2& value) {
  const int n[2] = {SaturateToInt(value.x), SaturateToInt(value.y)};
  SetValueAsString(section, key, FormatInts(n, 2));
}

void IniFile::SetValueAsBox(const std::string& section, const std::string& key,
                            const kgeom::DBox2D& value) {
  const int n[4] = {SaturateToInt(value.p0.x), SaturateToInt(value.p0.y),
                    SaturateToInt(value.p1.x), SaturateToInt(value.p1.y)};
  SetValueAsString(section, key, FormatInts(n, 4));
}

void IniFile::SetValueAsColor(const std::string& section,
                              const std::string& key,
                              const kgeom::Color& value) {
  // Each product is formed in single precision, as the colour is held.
  const float r = value.GetRed() * 255.0f;
  const float g = value.GetGreen() * 255.0f;
  const float b = value.GetBlue() * 255.0f;
  // For example a red of 1.0 is written as 255 and 0.5 as 127.
  const int n[3] = {SaturateToInt(r), SaturateToInt(g), SaturateToInt(b)};
  SetValueAsString(section, key, FormatInts(n, 3));
}

void IniFile::ForEachKey(
    const std::string& section,
    const std::function<void(const std::string& key, const std::string& value)>&
        fn) const {
  const auto s = sections_->find(section);
  if (s == sections_->end()) return;
  // The two strings are reused for every key, so the references `fn` receives hold only during
  // that call.
  std::string key_text;
  std::string value_text;
  s->second.ForEachInOrder([&](std::string_view key, std::string_view value) {
    key_text.assign(key);
    value_text.assign(value);
    fn(key_text, value_text);
  });
}

std::map<std::string, std::string>& IniFile::GetImagesPathsMap() {
  // A reference to the map itself, so callers fill it in place.
  return images_paths_;
}

bool IniFile::GetStoreImagesPaths() const { return store_images_paths_; }

void IniFile::SetStoreImagesPaths(bool store) { store_images_paths_ = store; }

}  // namespace watermark
