#include "support/ini_text.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kcore/file_reader.h"
#include "kcore/file_system.h"
#include "kcore/file_writer.h"
#include "kcore/smart_ptr.h"

namespace testsupport {

watermark::IniFile IniFromText(const std::string& text) {
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(text);
  return watermark::IniFile(reader.Get());
}

std::string WriteToText(watermark::IniFile& ini) {
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wmtest", "ini");
  if (path.empty()) return "<no temp file>";
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  if (!writer->Open(path, 0, 8192, true)) return "<cannot open>";
  ini.Write(*writer);
  writer->Close();
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(path.c_str());
  return ss.str();
}

}  // namespace testsupport
