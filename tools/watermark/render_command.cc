// watermark render: one draw of the definition into a PNG, PDF or SVG file.

#include <cstdio>
#include <memory>
#include <string>

#include "kcore/file_system.h"
#include "kestcontext/context2d.h"
#include "kestimg/image.h"
#include "kestk/view_render.h"
#include "tools/watermark/commands.h"
#include "tools/watermark/definition.h"
#include "tools/watermark/session.h"
#include "tools/watermark/status.h"

namespace wmtool {
namespace {

constexpr char kDefaultOutput[] = "preview.png";

enum class Format { kUnknown, kPng, kPdf, kSvg };

Format FormatOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return Format::kUnknown;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "png") return Format::kPng;
  if (extension == "pdf") return Format::kPdf;
  if (extension == "svg") return Format::kSvg;
  return Format::kUnknown;
}

// The printed page as a PNG file: the platform's one-call PNG is the
// screen's, so the page is drawn for paper and encoded here.
bool RenderPrintedPng(kestk::View& view, const kestk::PageSetup& page,
                      const std::string& path, std::string* error) {
  std::string reason;
  const kcore::SmartPtr<kestimg::Image> image = kestk::RenderViewToImage(
      view, page, kestk::RenderMedium::kPaper, &reason);
  std::string bytes;
  if (!image ||
      !kestimg::EncodePng(*image->GetFrame(0),
                          kestcontext::Context2D::kPngCompressionLevel, &bytes,
                          &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return kcore::FileSystem::WriteFileAtomically(path, bytes, error);
}

}  // namespace

int RunRender(const Options& options) {
  const std::string output =
      options.output.empty() ? kDefaultOutput : options.output;
  const Format format = FormatOf(output);
  if (format == Format::kUnknown) {
    return Report(kExitUsage,
                  output + ": the output must end in .png, .pdf or .svg");
  }
  const bool printing = options.view.print || format == Format::kPdf;
  std::string error;
  if (!CheckPrintOptions(options.view, printing, &error)) {
    return Report(kExitUsage, error);
  }

  Definition definition;
  Failure failure;
  if (!ResolveDefinitionOrExample(options.definition, &definition, &failure)) {
    return Report(failure);
  }
  const std::unique_ptr<Session> session = Session::Open(
      definition, options.view, /*wait_for_images=*/true, &failure);
  if (!session) return Report(failure);

  const kestk::RenderMedium medium =
      printing ? kestk::RenderMedium::kPaper : kestk::RenderMedium::kScreen;
  const kestk::PageSetup page = session->GetPage(medium);
  bool written = false;
  switch (format) {
    case Format::kPng:
      written =
          printing
              ? RenderPrintedPng(session->view(), page, output, &error)
              : kestk::RenderViewToPng(session->view(), page, output, &error);
      break;
    case Format::kPdf:
      written = kestk::RenderViewToPdf(session->view(), page, output, &error);
      break;
    case Format::kSvg:
      written =
          kestk::RenderViewToSvg(session->view(), page, medium, output, &error);
      break;
    case Format::kUnknown:
      break;
  }
  if (!written) return Report(kExitUsage, error);
  std::printf("%s\n", output.c_str());
  return kExitOk;
}

}  // namespace wmtool
