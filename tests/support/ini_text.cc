/*
 * Bridges IniFile and strings for tests. Text is parsed through a memory-backed FileReader, and a
 * store is written to a memory FileWriter whose collected bytes are returned.
 */
#include "support/ini_text.h"

#include "kcore/file_reader.h"
#include "kcore/file_writer.h"
#include "kcore/smart_ptr.h"

namespace testsupport {

watermark::IniFile IniFromText(const std::string& text) {
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(text);
  return watermark::IniFile(reader.Get());
}

std::string WriteToText(watermark::IniFile& ini) {
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  writer->OpenMemory();
  ini.Write(*writer);
  // The memory is read after Close, which keeps it.
  writer->Close();
  return writer->GetMemory();
}

}  // namespace testsupport
