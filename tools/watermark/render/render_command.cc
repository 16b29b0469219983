// watermark render: one draw of the definition into a PNG, PDF or SVG file.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestk/view_render.h"
#include "kplat/settings.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/lint/page_sections.h"
#include "tools/watermark/render/page_with_guides.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/viewer_host.h"
#include "watermark/data/wm_data_page.h"

namespace wmtool {
namespace {

// Used when no -o is given, and as the example file name when the output names a folder.
constexpr char kDefaultOutput[] = "preview.png";

// The extension of the last path component, compared case-insensitively in ASCII: "out.PNG" gives
// kPng, while "v1.2/preview" gives kNone because its only dot comes before the last slash, as does
// a name with no dot.
OutputFormat FormatOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return OutputFormat::kNone;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "png") return OutputFormat::kPng;
  if (extension == "pdf") return OutputFormat::kPdf;
  if (extension == "svg") return OutputFormat::kSvg;
  return OutputFormat::kNone;
}

// A PDF or SVG page for standard output: the platform writes documents to
// files only, so it goes through a temporary file, removed afterwards.
[[nodiscard]] bool RenderVectorToStandardOutput(kestk::View& view,
                                                const kestk::PageSetup& page,
                                                kestk::RenderMedium medium,
                                                bool pdf, std::string* error) {
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wm-render", pdf ? "pdf" : "svg");
  if (path.empty()) {
    *error =
        "cannot make a temporary file in " + kplat::Settings::GetTempFolder();
    return false;
  }
  // The file is removed when `removed` goes out of scope, which is after the return expression has
  // read it back and written it out, whether that succeeds or fails.
  const kcore::ScopedTempFile removed(path);
  std::string bytes;
  // Each step runs only if the one before succeeded, and the first that fails leaves its reason in
  // `error`; the file is read back with no size limit.
  return (pdf ? kestk::RenderViewToPdf(view, page, path, error)
              : kestk::RenderViewToSvg(view, page, medium, path, error)) &&
         ReadLocalFile(path, UINT64_MAX, &bytes, error) &&
         WriteOutput(kStandardStream, bytes, error);
}

// Whether the definition draws anything anywhere. When none of its pages
// has a primitive its text says why: bytes that are not text are surely
// not the definition meant, and are refused (false, with `failure` set);
// a definition without a page section (an empty file) is drawn as the
// viewer shows it, blank, with a warning.
[[nodiscard]] bool CheckSomethingIsDrawn(const Session& session,
                                         Failure* failure) {
  const kcore::SmartPtr<watermark::WMData>& data = session.markup().GetWMData();
  if (data) {
    // A primitive on any view type counts, not only on the page type being drawn.
    for (int type = 0; type < watermark::WMData::kNumViewTypes; ++type) {
      if (data->GetPage(static_cast<watermark::WMData::EViewType>(type))
              .GetNumPrimitives(watermark::WMDataPage::eAnyPrimitive) > 0) {
        return true;
      }
    }
  }
  std::string bytes;
  Failure unread;
  // When the bytes cannot be read again there is no text to explain the empty model, so drawing
  // goes ahead without a word.
  if (!ReadDefinitionBytes(session.definition(), &bytes, &unread)) return true;
  bool not_text = false;
  const std::optional<std::string> nothing =
      DescribeNoPageSection(bytes, ReadLocatedIni(bytes), &not_text);
  if (!nothing) return true;
  const std::string message = session.definition().shown + ": " + *nothing;
  // Bytes that are not text stop the command with the usage status; any other reason only warns,
  // and the blank page is still drawn.
  if (not_text) {
    failure->status = kExitUsage;
    failure->message = message;
    return false;
  }
  Warn(message);
  return true;
}

}  // namespace

int RunRender(const Options& options) {
  const std::string output =
      options.output.empty() ? kDefaultOutput : options.output;
  // An output that names a folder is refused, with a file inside it suggested: "out" gives
  // "out/preview.png".
  const std::string folder = FolderOutputReason(output);
  if (!folder.empty()) {
    return Report(kExitUsage,
                  folder + " (such as " + output + "/" + kDefaultOutput + ")");
  }
  // Standard output has no name ending, so for "-o -" only --format can choose.
  const OutputFormat named =
      IsStandardStream(output) ? OutputFormat::kNone : FormatOf(output);
  if (named != OutputFormat::kNone && options.format != OutputFormat::kNone &&
      named != options.format) {
    return Report(kExitUsage,
                  output + ": the name's ending and --format differ");
  }
  // An ending and --format that agree, or either one alone, settle the format: "out.svg" with no
  // --format gives kSvg.
  const OutputFormat format =
      named != OutputFormat::kNone ? named : options.format;
  if (format == OutputFormat::kNone) {
    return Report(kExitUsage,
                  IsStandardStream(output)
                      ? "-o -: name the format with --format png, pdf or svg"
                      : output +
                            ": the output must end in .png, .pdf or "
                            ".svg, or name its format with --format");
  }
  if (options.guides && format != OutputFormat::kPng) {
    return Report(kExitUsage, "--guides draws over a PNG output only");
  }
  // An output that cannot be written is found before the definition is
  // loaded and drawn.
  std::string error;
  if (!CheckOutputPath(output, &error)) return Report(kExitUsage, error);
  // A PDF is always drawn as for printing, whatever the view options say.
  const bool printing = options.view.print || format == OutputFormat::kPdf;
  Drawing drawing;
  Failure failure;
  if (!OpenDrawing(options.definition, options.view, printing, &drawing,
                   &failure)) {
    return Report(failure);
  }
  const Session& session = *drawing.session;
  // Run after loading, since it reads the loaded model; when it only warns, drawing continues.
  if (!CheckSomethingIsDrawn(session, &failure)) return Report(failure);
  const kestk::RenderMedium medium = drawing.medium;
  kestk::PageSetup page = drawing.page;
  // Only the background's transparency comes from the options; the rest of the page stays as
  // OpenDrawing set it.
  page.transparent = options.transparent;
  bool written = false;
  if (format == OutputFormat::kPng) {
    std::string bytes;
    written = (options.guides
                   ? EncodePageWithGuides(session, page, medium, &bytes, &error)
                   : kestk::EncodeViewAsPng(session.view(), page, medium,
                                            &bytes, &error)) &&
              WriteOutput(output, bytes, &error);
    // An error that already names the output is kept as it is, so the path is not repeated; any
    // other gets the path as a prefix.
    if (!written && error.find(output) == std::string::npos) {
      error = output + ": " + error;
    }
  } else if (IsStandardStream(output)) {
    written = RenderVectorToStandardOutput(
        session.view(), page, medium, format == OutputFormat::kPdf, &error);
  } else if (format == OutputFormat::kPdf) {
    written = kestk::RenderViewToPdf(session.view(), page, output, &error);
  } else {
    written =
        kestk::RenderViewToSvg(session.view(), page, medium, output, &error);
  }
  if (!written) return Report(kExitUsage, error);
  // The path is printed only for a file, so that nothing is added to a document sent to standard
  // output.
  if (!IsStandardStream(output)) std::printf("%s\n", output.c_str());
  return kExitOk;
}

}  // namespace wmtool
