// Reads a synthetic definition of about 10 MB (20,000 sections of 25 keys)
// through IniFile, and through inih with a callback that stores into the
// same nested std::map, and prints both throughputs and their ratio.

#include <ini.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "benchmark/benchmark.h"
#include "kcore/file_reader.h"
#include "kcore/file_system.h"
#include "kcore/smart_ptr.h"
#include "watermark/inifile/ini_file.h"

namespace {

constexpr int kSections = 20000;
constexpr int kKeys = 25;

std::string& DefinitionPath() {
  static std::string path;
  return path;
}
size_t g_file_size = 0;

void WriteDefinition() {
  DefinitionPath() = kcore::FileSystem::MkTempFile(nullptr, "inibench", "ini");
  FILE* f = std::fopen(DefinitionPath().c_str(), "wb");
  if (f == nullptr) std::abort();
  for (int s = 0; s < kSections; ++s) {
    std::fprintf(f, "[section%05d]\n", s);
    for (int k = 0; k < kKeys; ++k) {
      std::fprintf(f, "textbasexy%02d=%d, %d\n", k, s, k * 7);
    }
  }
  g_file_size = static_cast<size_t>(std::ftell(f));
  std::fclose(f);
}

using NestedMap = std::map<std::string, std::map<std::string, std::string>>;

int StoreIntoMap(void* user, const char* section, const char* name,
                 const char* value) {
  (*static_cast<NestedMap*>(user))[section][name] = value;
  return 1;
}

void BM_IniFileRead(benchmark::State& state) {
  for (auto _ : state) {
    auto ini = std::make_unique<watermark::IniFile>();
    kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
    if (!reader->Open(kcore::Symbol(DefinitionPath()), 0, 64 * 1024)) {
      state.SkipWithError("cannot open the definition");
      break;
    }
    ini->Read(*reader);
    state.PauseTiming();
    ini.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * g_file_size));
}

void BM_InihIntoMap(benchmark::State& state) {
  for (auto _ : state) {
    auto map = std::make_unique<NestedMap>();
    if (ini_parse(DefinitionPath().c_str(), StoreIntoMap, map.get()) != 0) {
      state.SkipWithError("inih failed");
      break;
    }
    state.PauseTiming();
    map.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * g_file_size));
}

BENCHMARK(BM_IniFileRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InihIntoMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  WriteDefinition();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Seconds("BM_IniFileRead");
  const double inih = reporter.Seconds("BM_InihIntoMap");
  std::remove(DefinitionPath().c_str());
  if (ours > 0 && inih > 0) {
    const double mb = static_cast<double>(g_file_size) / 1e6;
    std::printf("\ndefinition: %.1f MB, %d sections of %d keys\n", mb,
                kSections, kKeys);
    std::printf("IniFile::Read      %8.1f MB/s\n", mb / ours);
    std::printf("inih into std::map %8.1f MB/s\n", mb / inih);
    std::printf("ratio (IniFile / inih): %.2fx (goal: at least 3x)\n",
                inih / ours);
  }
  benchmark::Shutdown();
  return 0;
}
