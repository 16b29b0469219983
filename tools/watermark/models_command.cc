// watermark models: the markup and its models after one draw, as JSON.

#include <cstdio>
#include <memory>
#include <string>

#include "kestcontext/context2d.h"
#include "kestk/view_render.h"
#include "tools/watermark/commands.h"
#include "tools/watermark/definition.h"
#include "tools/watermark/models_json.h"
#include "tools/watermark/session.h"
#include "tools/watermark/status.h"

namespace wmtool {

int RunModels(const Options& options) {
  const bool printing = options.view.print;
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
  const kgeom::Pipeline pipeline = kestk::MakePipeline(page, medium);
  // The models are set up by a draw; it is made on a raster page as the
  // screen's would be, and the pixels are not kept.
  const std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  if (!context) {
    return Report(kExitUsage, "cannot make a page of " +
                                  std::to_string(page.width) + " x " +
                                  std::to_string(page.height) + " pixels");
  }
  session->view().Draw(pipeline, *context);
  const Json json =
      DescribeMarkup(session->markup(), session->page_type(), pipeline);
  const std::string text = json.Dump() + "\n";
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    return Report(kExitUsage, "cannot write to standard output");
  }
  return kExitOk;
}

}  // namespace wmtool
