// A host of the watermark plug-in, as small as it can be: it starts the
// viewer host (the world and the loader), loads libwatermark through its entry
// points, binds the component to a drawing view showing the definition given on
// the command line, waits until the watermark and its pictures are loaded,
// and writes the drawn view to a PNG file.
//
//   watermark-host PLUGIN DEFINITION OUT.png
//
// PLUGIN is the plug-in's file (the CMake package names it in
// libwatermark_PLUGIN, pkg-config in its "plugin" variable).

#include <cstdio>
#include <memory>
#include <string>

#include "kcore/symbol.h"
#include "kestk/component_library.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/host.h"
#include "kestk/view_actor.h"
#include "kestk/view_render.h"
#include "kestloader/url.h"
#include "watermark/display/wm_markup.h"

namespace {

constexpr unsigned kTimeoutMs = 30000;

int Fail(const std::string& message) {
  std::fprintf(stderr, "watermark-host: %s\n", message.c_str());
  return 1;
}

// The component's markup, once it has read the definition.
kcore::SmartPtr<watermark::WMMarkup> FindWatermark(const kestk::View& view) {
  for (const kcore::SmartPtr<kestk::Markup>& markup : view.GetMarkups()) {
    if (auto found = kcore::DynamicCast<watermark::WMMarkup>(markup))
      return found;
  }
  return nullptr;
}

int Run(const std::string& plugin, const std::string& definition,
        const std::string& out) {
  std::string error;
  // The plug-in is unloaded last, after the world has let go of what the
  // component gave it.
  std::unique_ptr<kestk::ComponentLibrary> library =
      kestk::ComponentLibrary::Load(plugin, &error);
  if (!library) return Fail(error);

  // The world runs the viewer's queue on this thread; the loader fetches
  // files and pictures for it. Both are current for the component to find.
  kestk::Host host;

  int status = 0;
  {
    kcore::SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
    view->SetScene(new kestk::DrawingScene());
    view->SetWatermarkURL(
        kcore::Symbol(kestloader::ResolveFileReference(definition, "")), true);
    kcore::SmartPtr<kestk::ViewActor> actor = library->CreateViewActor(
        view->GetComponentViewType(), "watermark", &error);
    if (!actor) {
      status = Fail(error);
    } else {
      actor->Init(view);
      kcore::SmartPtr<watermark::WMMarkup> markup;
      const bool loaded = host.RunUntil(
          [&] {
            if (!markup) markup = FindWatermark(*view);
            return markup &&
                   markup->IsWMFullyLoaded(watermark::WMData::eViewDrawing);
          },
          kTimeoutMs);
      kestk::PageSetup page;
      page.width = 1280;
      page.height = 720;
      if (!loaded) {
        status = Fail(definition + ": the watermark did not load");
      } else if (!kestk::RenderViewToPng(*view, page, out, &error)) {
        status = Fail(error);
      } else {
        std::printf("%s\n", out.c_str());
      }
      // The component lets go of the view and of its markup.
      markup = nullptr;
      actor->Destroy();
    }
    view->Close();
  }

  // Shut down in order: the loader and the world, then the plug-in.
  host.Shutdown();
  library.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: watermark-host PLUGIN DEFINITION OUT.png\n");
    return 2;
  }
  return Run(argv[1], argv[2], argv[3]);
}
