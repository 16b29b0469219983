// watermark render: one draw of the definition into a PNG, PDF or SVG file.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestcontext/context2d.h"
#include "kestk/view_render.h"
#include "kestmu/primitives.h"
#include "kplat/settings.h"
#include "tools/watermark/check/guides.h"
#include "tools/watermark/check/page_sweep.h"
#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/commands.h"
#include "tools/watermark/definition.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/output.h"
#include "tools/watermark/session.h"
#include "tools/watermark/status.h"
#include "tools/watermark/viewer.h"
#include "watermark/data/wm_data_global.h"

namespace wmtool {
namespace {

// Used when no -o is given.
constexpr char kDefaultOutput[] = "preview.png";

// The format named by the last path component's ending, in any letter case: "a.Svg" gives kSvg,
// while "v2.d/out" gives kNone because its dot comes before the last slash.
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
bool RenderVectorToStandardOutput(kestk::View& view,
                                  const kestk::PageSetup& page,
                                  kestk::RenderMedium medium, bool pdf,
                                  std::string* error) {
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wm-render", pdf ? "pdf" : "svg");
  if (path.empty()) {
    *error =
        "cannot make a temporary file in " + kplat::Settings::GetTempFolder();
    return false;
  }
  // Removed when this goes out of scope, after the return expression below has read the file back
  // and written it, whether or not that succeeded.
  const kcore::ScopedTempFile removed(path);
  std::string bytes;
  // Each step runs only after the one before succeeded; the first failure leaves its reason in
  // `error`.
  return (pdf ? kestk::RenderViewToPdf(view, page, path, error)
              : kestk::RenderViewToSvg(view, page, medium, path, error)) &&
         ReadLocalFile(path, UINT64_MAX, &bytes, error) &&
         WriteOutput(kStandardStream, bytes, error);
}

// The page drawn as a PNG file's bytes with the guides of the shown page
// over it (check/guides.h).
bool EncodePageWithGuides(const Session& session, const kestk::PageSetup& page,
                          kestk::RenderMedium medium, std::string* bytes,
                          std::string* error) {
  const std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  // A context that cannot be made is reported with the page's size in pixels.
  if (!context) {
    *error = "cannot make a page of " + std::to_string(page.width) + " x " +
             std::to_string(page.height) + " pixels";
    return false;
  }
  // The view is drawn first and the guides over it.
  session.view().Draw(kestk::MakePipeline(page, medium), *context,
                      kestk::PageFillOf(page));
  // The marks' names as the definition writes them; without its bytes the
  // marks are numbered in page order.
  std::string definition_bytes;
  Failure ignored;
  SectionPrimitives primitives;
  // The names are looked up only in the section of the page type being shown.
  if (ReadDefinitionBytes(session.definition(), &definition_bytes, &ignored)) {
    primitives = FindSectionPrimitives(
        ReadLocatedIni(definition_bytes),
        watermark::WMData::GetSectionName(session.page_type()));
  }
  kestmu::Primitives drawn;
  std::vector<PageMark> marks;
  const kcore::SmartPtr<kestmu::MarkupData> content =
      session.markup().GetContent();
  // The marks are laid out with the same page and medium as the draw above, so their boxes fall
  // where they were drawn.
  if (content) marks = LayOutMarks(*content, page, medium, &drawn);
  // The placement frame of the component (its margins and available area),
  // where its anchors fall: the available area's top lies where a
  // top-anchored mark at offset 0 is put, which the print offset moves.
  kgeom::DBox2D margins;
  kgeom::DBox2D area(0, 0, page.width, page.height);
  const kcore::SmartPtr<watermark::WMData>& data = session.markup().GetWMData();
  // A resolution of 0 or below cannot scale the margins, so the frame falls back to the whole
  // page, as when the component has no model.
  if (data && data->GetGlobal().resolution > 0) {
    const watermark::WMDataGlobal& global = data->GetGlobal();
    const kgeom::DBox2D m =
        global.GetAbsMargins(page.dpi / static_cast<float>(global.resolution));
    // Left and top lines sit at their margins; right and bottom are measured in from the far
    // edges, so a right margin of 30 on an 800-pixel page puts its line at x 770.
    margins = kgeom::DBox2D(m.p0.x, m.p0.y, page.width - m.p1.x,
                            page.height - m.p1.y);
    // The room the two margins leave, never negative: margins of 60 and 50 on a 100-pixel-wide
    // page give a width of 0 rather than -10.
    const double aw = std::max(0.0, page.width - (m.p1.x + m.p0.x));
    const double ah = std::max(0.0, page.height - (m.p1.y + m.p0.y));
    const bool paper = medium == kestk::RenderMedium::kPaper;
    // On paper the area shifts by the print offset, left by the horizontal one and down by the
    // vertical one, as the marks are moved; on screen it stays put.
    const double x0 = m.p0.x - (paper ? page.print_offset_x : 0);
    const double y0 =
        page.height - ah + m.p0.y + (paper ? page.print_offset_y : 0);
    area = kgeom::DBox2D(x0, y0, x0 + aw, y0 + ah);
  } else {
    // With no usable model the margin lines lie on the page's edges.
    margins = area;
  }
  DrawGuides(*context, marks, primitives.names, margins, area);
  return context->EncodePng(bytes, error);
}

}  // namespace

int RunRender(const Options& options) {
  const std::string output =
      options.output.empty() ? kDefaultOutput : options.output;
  // Standard output has no name ending, so for "-o -" only --format can choose.
  const OutputFormat named =
      IsStandardStream(output) ? OutputFormat::kNone : FormatOf(output);
  if (named != OutputFormat::kNone && options.format != OutputFormat::kNone &&
      named != options.format) {
    return Report(kExitUsage,
                  output + ": the name's ending and --format differ");
  }
  // An ending and --format that agree, or either one alone, settle the format.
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
  // A PDF is always drawn as for printing, whatever the view options say.
  const bool printing = options.view.print || format == OutputFormat::kPdf;
  Drawing drawing;
  Failure failure;
  if (!OpenDrawing(options, printing, &drawing, &failure)) {
    return Report(failure);
  }
  const Session& session = *drawing.session;
  const kestk::RenderMedium medium = drawing.medium;
  kestk::PageSetup page = drawing.page;
  // Only the background's transparency is taken from the options here.
  page.transparent = options.transparent;
  std::string error;
  bool written = false;
  if (format == OutputFormat::kPng) {
    std::string bytes;
    written = (options.guides
                   ? EncodePageWithGuides(session, page, medium, &bytes, &error)
                   : kestk::EncodeViewAsPng(session.view(), page, medium,
                                            &bytes, &error)) &&
              WriteOutput(output, bytes, &error);
    // An error that already names the output is not prefixed again, so the path appears once.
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
  // Any failure to draw or write exits with the usage status and the collected reason.
  if (!written) return Report(kExitUsage, error);
  // The path is printed only for a file, so that nothing is mixed into a document on standard
  // output.
  if (!IsStandardStream(output)) std::printf("%s\n", output.c_str());
  return kExitOk;
}

}  // namespace wmtool
