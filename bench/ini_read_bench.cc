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
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "kcore/file_reader.h"
#include "kcore/file_system.h"
#include "kcore/file_writer.h"
#include "kcore/smart_ptr.h"
#include "watermark/inifile/ini_file.h"
#include "watermark/inifile/ini_file_builder.h"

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

// inih's callback, storing as IniFile::Read stores: through the same
// builder. inih names the section at every key; a new name starts a new
// section, as a header does for Read.
struct InihTarget {
  explicit InihTarget(watermark::IniFile& store) : builder(store) {}
  watermark::IniFileBuilder builder;
  std::string section;
};

int StoreAsIniFileDoes(void* user, const char* section, const char* name,
                       const char* value) {
  auto* target = static_cast<InihTarget*>(user);
  if (!target->builder.InSection() || target->section != section) {
    target->section = section;
    target->builder.StartSection(section);
  }
  target->builder.Add(name, value);
  return 1;
}

// One read of `path` into `ini` through IniFile::Read; the seconds it took.
double ReadWithIniFile(const std::string& path, watermark::IniFile& ini) {
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  const double start = bench::ProcessSeconds();
  if (!reader->Open(kcore::Symbol(path), 0, 64 * 1024)) {
    std::fprintf(stderr, "ini_read_bench: cannot open %s\n", path.c_str());
    std::exit(1);
  }
  ini.Read(*reader);
  return bench::ProcessSeconds() - start;
}

// One read of `path` into `ini` through inih, stored as Read stores.
double ReadWithInih(const std::string& path, watermark::IniFile& ini) {
  const double start = bench::ProcessSeconds();
  InihTarget target(ini);
  if (ini_parse(path.c_str(), StoreAsIniFileDoes, &target) != 0) {
    std::fprintf(stderr, "ini_read_bench: inih cannot read %s\n", path.c_str());
    std::exit(1);
  }
  target.builder.Finish();
  return bench::ProcessSeconds() - start;
}

std::string WriteToText(watermark::IniFile& ini) {
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  writer->OpenMemory();
  ini.Write(*writer);
  writer->Close();
  return writer->GetMemory();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::printf(
      "Reading a definition of %d sections of %d keys: IniFile::Read against "
      "inih\nstoring each key as Read does (through Read's own builder). "
      "Processor time,\nruns interleaved (IniFile, inih, IniFile, ...); "
      "ratio = median over %d rounds\nof inih's time / IniFile's time "
      "(goal: at least 3).\n\n",
      kSections, kKeys, rounds);
  std::printf("%-9s %8s %12s %12s %14s %14s %7s\n", "file", "MB", "IniFile ms",
              "inih ms", "IniFile MB/s", "inih MB/s", "ratio");
  for (const bool shuffled : {false, true}) {
    size_t size = 0;
    const std::string path = WriteDefinition(shuffled, &size);
    // Each run reads into a fresh store, released after the timing.
    const auto run = [&path](auto read) {
      return [&path, read] {
        auto ini = std::make_unique<watermark::IniFile>();
        return read(path, *ini);
      };
    };
    const bench::PairTiming t = bench::Interleave(
        run(ReadWithIniFile), run(ReadWithInih), /*warmup=*/2, rounds);
    // The same work: both readers must leave the same store.
    watermark::IniFile ours;
    watermark::IniFile theirs;
    ReadWithIniFile(path, ours);
    ReadWithInih(path, theirs);
    if (WriteToText(ours) != WriteToText(theirs)) {
      std::fprintf(stderr, "ini_read_bench: the two stores differ\n");
      return 1;
    }
    std::remove(path.c_str());
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("%-9s %8.1f %12.1f %12.1f %14.1f %14.1f %6.2fx\n",
                shuffled ? "shuffled" : "sorted", mb, t.a_seconds * 1e3,
                t.b_seconds * 1e3, mb / t.a_seconds, mb / t.b_seconds, t.ratio);
  }
  return 0;
}
