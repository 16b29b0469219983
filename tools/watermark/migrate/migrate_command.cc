// watermark migrate: a definition read into the data model and written
// back.

#include <cstdio>
#include <string>
#include <utility>

#include "kcore/file_reader.h"
#include "kcore/file_writer.h"
#include "kestk/preferences.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/status.h"
#include "watermark/data/wm_data.h"
#include "watermark/inifile/ini_file.h"

namespace wmtool {
int RunMigrate(const Options& options) {
  Result<DefinitionText> read = ReadNamedDefinition(options.definition);
  if (!read.ok()) return Report(read.failure());
  const Definition& definition = read->definition;

  // No world and no loader are current here: the model asks for no
  // document properties, and the document page's image references, which
  // a viewer would fetch and write as local files, are written as they
  // stand (the store records them instead of fetching them).
  const kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(std::move(read->bytes));
  watermark::IniFile in(reader.Get());
  const kcore::SmartPtr<kestk::Preferences> preferences(
      new kestk::Preferences());
  preferences->SetBaseFolder(definition.base_folder);
  const kcore::SmartPtr<watermark::WMData> data(
      new watermark::WMData(&in, preferences));
  watermark::IniFile out;
  out.SetStoreImagesPaths(true);
  data->Write(out);

  const kcore::SmartPtr<kcore::FileWriter> writer =
      kcore::FileWriter::Construct();
  writer->OpenMemory();
  out.Write(*writer);
  writer->Close();
  const std::string& text = writer->GetMemory();

  const std::string output =
      options.output.empty() ? kStandardStream : options.output;
  std::string error;
  if (!WriteOutput(output, text, &error)) return Report(kExitUsage, error);
  if (!IsStandardStream(output)) std::printf("%s\n", output.c_str());
  return kExitOk;
}

}  // namespace wmtool
