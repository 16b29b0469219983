// watermark models: the markup and its models after one draw, as JSON.

#include <cstdio>
#include <memory>
#include <string>

#include "kestcontext/context2d.h"
#include "kestk/view_render.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/models/models_json.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"

namespace wmtool {

int RunModels(const Options& options) {
  Drawing drawing;
  Failure failure;
  if (!OpenDrawing(options.definition, options.view, options.view.print,
                   &drawing, &failure)) {
    return Report(failure);
  }
  const Session& session = *drawing.session;
  const kestk::PageSetup& page = drawing.page;
  const kgeom::Pipeline pipeline = kestk::MakePipeline(page, drawing.medium);
  // The models are set up by a draw; it is made on a raster page as the
  // screen's would be, and the pixels are not kept.
  const std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  if (!context) {
    return Report(kExitUsage, "cannot make a page of " +
                                  std::to_string(page.width) + " x " +
                                  std::to_string(page.height) + " pixels");
  }
  session.view().Draw(pipeline, *context);
  const Json json = DescribeMarkup(session.markup(), session.page_type(), page,
                                   drawing.medium);
  const std::string text = json.Dump() + "\n";
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    return Report(kExitUsage, "cannot write to standard output");
  }
  return kExitOk;
}

}  // namespace wmtool
