// Reading a definition of about 12 MB (20,000 sections of 25 keys) through
// IniFile::Read, against inih storing what it reads the way Read stores it,
// so that the ratio compares the reading alone. Two files of the same lines:
// one in byte order, as the component writes definitions, and one with its
// sections and the keys of each section shuffled.
//
// Usage: ini_read_bench [ROUNDS]   (default 15 timed rounds per file)

#include <ini.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/interleaved.h"
#include "kcore/file_reader.h"
#include "kcore/file_system.h"
#include "kcore/smart_ptr.h"
#include "watermark/inifile/ini_file.h"

namespace {

constexpr int kSections = 20000;
constexpr int kKeys = 25;

// Writes the definition to a new temporary file and returns its path and
// size. The shuffled file holds the same lines as the sorted one.
std::string WriteDefinition(bool shuffled, size_t* size) {
  std::vector<int> sections(kSections);
  for (int s = 0; s < kSections; ++s) sections[s] = s;
  std::vector<int> keys(kKeys);
  std::mt19937 random(20240612);
  if (shuffled) std::shuffle(sections.begin(), sections.end(), random);
  const std::string path = kcore::FileSystem::MkTempFile(
      nullptr, shuffled ? "inibench-shuffled" : "inibench-sorted", "ini");
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "ini_read_bench: cannot write a temporary file\n");
    std::exit(1);
  }
  for (const int s : sections) {
    std::fprintf(f, "[section%05d]\n", s);
    for (int k = 0; k < kKeys; ++k) keys[k] = k;
    if (shuffled) std::shuffle(keys.begin(), keys.end(), random);
    for (const int k : keys) {
      std::fprintf(f, "textbasexy%02d=%d, %d\n", k, s, k * 7);
    }
  }
  *size = static_cast<size_t>(std::ftell(f));
  std::fclose(f);
  return path;
}

// What IniFile::Read does with each section and key, for inih's callback:
// a section is found, or added, once where its header starts it (the end of
// the map is tried first), and each key is added with the end of its
// section as the hint; a key already present takes the later value.
using KeyMap = std::map<std::string, std::string, std::less<>>;
using SectionMap = std::map<std::string, std::unique_ptr<KeyMap>, std::less<>>;

struct SameStrategy {
  SectionMap sections;
  std::string current_name;
  KeyMap* current = nullptr;
};

int StoreAsIniFileDoes(void* user, const char* section, const char* name,
                       const char* value) {
  auto* store = static_cast<SameStrategy*>(user);
  // inih names the section at every key; a new name is a new header.
  if (store->current == nullptr || store->current_name != section) {
    store->current_name = section;
    const std::string_view section_name(section);
    SectionMap& sections = store->sections;
    auto it = sections.end();
    if (!sections.empty() && !(std::prev(it)->first < section_name))
      it = sections.lower_bound(section_name);
    if (it != sections.end() && it->first == section_name) {
      it->second->clear();
    } else {
      it = sections.emplace_hint(it, std::string(section_name),
                                 std::make_unique<KeyMap>());
    }
    store->current = it->second.get();
  }
  KeyMap& keys = *store->current;
  const std::string_view key(name);
  const std::string_view text(value);
  const size_t before = keys.size();
  auto it = keys.emplace_hint(keys.end(), std::piecewise_construct,
                              std::forward_as_tuple(key),
                              std::forward_as_tuple(text));
  if (keys.size() == before) it->second.assign(text.data(), text.size());
  return 1;
}

// One read of `path` through IniFile; the seconds of the read, without
// releasing the store.
double ReadWithIniFile(const std::string& path) {
  auto ini = std::make_unique<watermark::IniFile>();
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  const double start = bench::ProcessSeconds();
  if (!reader->Open(kcore::Symbol(path), 0, 64 * 1024)) {
    std::fprintf(stderr, "ini_read_bench: cannot open %s\n", path.c_str());
    std::exit(1);
  }
  ini->Read(*reader);
  const double seconds = bench::ProcessSeconds() - start;
  return seconds;
}

// One read of `path` through inih, stored as IniFile stores it.
double ReadWithInih(const std::string& path) {
  auto store = std::make_unique<SameStrategy>();
  const double start = bench::ProcessSeconds();
  if (ini_parse(path.c_str(), StoreAsIniFileDoes, store.get()) != 0) {
    std::fprintf(stderr, "ini_read_bench: inih cannot read %s\n", path.c_str());
    std::exit(1);
  }
  const double seconds = bench::ProcessSeconds() - start;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::printf(
      "Reading a definition of %d sections of %d keys: IniFile::Read against "
      "inih\nstoring each key as Read does (same maps, same insertion). "
      "Processor time,\nruns interleaved (IniFile, inih, IniFile, ...); "
      "ratio = median over %d rounds\nof inih's time / IniFile's time "
      "(goal: at least 3).\n\n",
      kSections, kKeys, rounds);
  std::printf("%-9s %8s %12s %12s %14s %14s %7s\n", "file", "MB", "IniFile ms",
              "inih ms", "IniFile MB/s", "inih MB/s", "ratio");
  for (const bool shuffled : {false, true}) {
    size_t size = 0;
    const std::string path = WriteDefinition(shuffled, &size);
    const bench::PairTiming t = bench::Interleave(
        [&] { return ReadWithIniFile(path); },
        [&] { return ReadWithInih(path); }, /*warmup=*/2, rounds);
    std::remove(path.c_str());
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("%-9s %8.1f %12.1f %12.1f %14.1f %14.1f %6.2fx\n",
                shuffled ? "shuffled" : "sorted", mb, t.a_seconds * 1e3,
                t.b_seconds * 1e3, mb / t.a_seconds, mb / t.b_seconds, t.ratio);
  }
  return 0;
}
