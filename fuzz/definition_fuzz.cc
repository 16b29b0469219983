// Reads arbitrary bytes as a watermark definition into an IniFile and a
// WMData, writes the model back, reads that and writes it again. The two
// writes must be the same bytes whenever the first holds no double quote
// (every read drops quotes, so only quote-free output is a fixed point).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kcore/file_reader.h"
#include "kcore/file_writer.h"
#include "kcore/smart_ptr.h"
#include "kestk/preferences.h"
#include "watermark/data/wm_data.h"
#include "watermark/inifile/ini_file.h"

namespace {

// Image references of the document page resolve against a fixed folder.
const kcore::SmartPtr<kestk::Preferences>& Preferences() {
  static const kcore::SmartPtr<kestk::Preferences>* const kPrefs = [] {
    auto* p = new kcore::SmartPtr<kestk::Preferences>(new kestk::Preferences());
    (*p)->SetBaseFolder("/defs");
    return p;
  }();
  return *kPrefs;
}

std::string ReadAndWrite(const std::string& bytes) {
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(bytes);
  watermark::IniFile ini(reader.Get());
  kcore::SmartPtr<watermark::WMData> model(
      new watermark::WMData(&ini, Preferences()));
  watermark::IniFile out;
  model->Write(out);
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  writer->OpenMemory();
  out.Write(*writer);
  writer->Close();
  return writer->GetMemory();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string first =
      ReadAndWrite(std::string(reinterpret_cast<const char*>(data), size));
  const std::string second = ReadAndWrite(first);
  if (first.find('"') == std::string::npos && first != second) {
    std::fprintf(stderr, "unstable round trip\n--- first\n%s\n--- second\n%s\n",
                 first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
