// watermark fill: the shown page's definition with its texts filled in.

#include <cstdio>
#include <memory>
#include <string>

#include "kcore/file_writer.h"
#include "kplat/settings.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"
#include "watermark/inifile/ini_file.h"

namespace wmtool {

// Resolves the definition and opens a session for it without waiting for images. Without -o, the
// component writes the filled-in definition to its own temporary file. With -o, the file is built
// in memory and handed to WriteOutput. Any failure is reported with its exit status.
int RunFill(const Options& options) {
  Definition definition;
  Failure failure;
  if (!ResolveDefinition(options.definition, &definition, &failure)) {
    return Report(failure);
  }
  // Filling in texts draws nothing, so the page's images are not waited
  // for.
  const std::unique_ptr<Session> session = Session::Open(
      definition, options.view, /*wait_for_images=*/false, &failure);
  if (!session) return Report(failure);

  std::string path;
  if (options.output.empty()) {
    path = session->markup().GenerateWMFileWithTextReplacements(
        session->page_type());
    // An empty path from the component means no temporary file could be written, so the temp
    // folder is named in the error.
    if (path.empty()) {
      return Report(kExitUsage, "cannot write a temporary file in " +
                                    kplat::Settings::GetTempFolder());
    }
  } else {
    watermark::IniFile ini;
    // Image paths are not stored into the filled-in definition, so image references are written as
    // they stand.
    session->markup().GenerateIniFileWithTextReplacement(
        ini, session->page_type(), /*store_image_paths=*/false);
    const kcore::SmartPtr<kcore::FileWriter> writer =
        kcore::FileWriter::Construct();
    writer->OpenMemory();
    ini.Write(*writer);
    writer->Close();
    std::string error;
    if (!WriteOutput(options.output, writer->GetMemory(), &error)) {
      return Report(kExitUsage, error);
    }
    // When the output goes to a standard stream, no path is printed, so standard output holds only
    // the definition.
    if (IsStandardStream(options.output)) return kExitOk;
    path = options.output;
  }
  std::printf("%s\n", path.c_str());
  return kExitOk;
}

}  // namespace wmtool
