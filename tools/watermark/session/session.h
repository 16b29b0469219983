#ifndef TOOLS_WATERMARK_SESSION_SESSION_H_
#define TOOLS_WATERMARK_SESSION_SESSION_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestk/component_library.h"
#include "kestk/image.h"
#include "kestk/view.h"
#include "kestk/view_actor.h"
#include "kestk/view_render.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/view_options.h"
#include "tools/watermark/session/viewer_host.h"
#include "watermark/data/wm_data.h"
#include "watermark/display/wm_markup.h"

namespace wmtool {

// One watermark definition shown in one view, exactly as the viewer shows
// it: the plug-in loaded through its entry points, a world and a loader,
// the scene and view of the options' kind with the host settings they
// give (user, clock, units, displayed file, model instance, preferences),
// and the watermark component that the plug-in's factory makes, bound to
// the view. The view's watermark URL is the definition; relative image
// references resolve against the definition's folder.
//
// The destructor ends everything in the order the viewer does: the
// component is destroyed, the view closed, the loader and then the world
// shut down, and the plug-in unloaded last. One thread only.
class Session {
 public:
  // Opens a session for `definition` with the settings of `options`, and
  // runs the world's loop until the component has put its markup into the
  // view; with `wait_for_images` also until every image of the page shown
  // has loaded or failed (failures are warned about on standard error).
  // Every wait is bounded. Returns null with the reason in `failure` when
  // the plug-in cannot be loaded or makes no component (kExitInternal), or
  // the definition or the --background picture cannot be loaded
  // (kExitUsage).
  static std::unique_ptr<Session> Open(const Definition& definition,
                                       const ViewOptions& options,
                                       bool wait_for_images, Failure* failure);

  // The same on `viewer`, which runs on the calling thread and outlives
  // the session, for a program that shows one definition after another
  // (serve). The session leaves the viewer running, and the plug-in
  // loaded for as long as its caller keeps a ComponentLibrary of its own:
  // the world may hold the component's objects until it shuts down. The
  // host settings the options give (user, clock, units, preferences) stay
  // set on the viewer.
  static std::unique_ptr<Session> OpenOn(ViewerHost* viewer,
                                         const Definition& definition,
                                         const ViewOptions& options,
                                         bool wait_for_images,
                                         Failure* failure);

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  kestk::View& view() const { return *view_; }
  // The watermark markup that the component put into the view.
  watermark::WMMarkup& markup() const { return *markup_; }
  // The definition shown.
  const Definition& definition() const { return definition_; }
  // The page of the definition that the view shows.
  watermark::WMData::EViewType page_type() const { return page_type_; }

  // The page drawn for `medium`: the --size on screen, the --print-area
  // (else the --size) with the --print-offset on paper; the --dpi on both.
  kestk::PageSetup GetPage(kestk::RenderMedium medium) const;

  // Runs the world's loop until every image of the page shown has loaded
  // or failed, at most ViewerHost::kWaitBoundMs. Returns false when the wait
  // timed out.
  bool WaitForImages();

  // An image of the page shown that has no picture to draw.
  struct FailedImage {
    size_t primitive = 0;   // its position among the page's primitives
    std::string reference;  // as the definition writes it
    std::string url;        // what it resolved to; empty when unknown
    std::string reason;     // the loader's; may be empty
  };
  // The images of the page shown that finished loading without a picture,
  // in page order. Images still loading are not listed.
  std::vector<FailedImage> GetFailedImages() const;

 private:
  Session(const Definition& definition, const ViewOptions& options);

  [[nodiscard]] bool Start(bool wait_for_images, Failure* failure);
  [[nodiscard]] bool LoadPicture(Failure* failure);
  void WarnAboutFailedImages();

  const Definition definition_;
  const ViewOptions options_;
  // Declared before the parts that run its code, so it is let go of last.
  std::unique_ptr<kestk::ComponentLibrary> library_;
  std::unique_ptr<ViewerHost> owned_viewer_;  // null when it runs on another's
  ViewerHost* viewer_ = nullptr;
  kcore::SmartPtr<kestk::Image> picture_;
  kcore::SmartPtr<kestk::View> view_;
  kcore::SmartPtr<kestk::ViewActor> actor_;
  kcore::SmartPtr<watermark::WMMarkup> markup_;
  watermark::WMData::EViewType page_type_ = watermark::WMData::eViewDrawing;
};

// A session opened for one draw: on paper or on the screen, and its page
// there (Session::GetPage).
struct Drawing {
  std::unique_ptr<Session> session;
  kestk::RenderMedium medium = kestk::RenderMedium::kScreen;
  kestk::PageSetup page;
};

// What render and models do before they draw: checks that --print-area
// and --print-offset come only with a draw that prints (`printing`, which
// also chooses the medium), resolves the definition `argument` (or the
// bundled example when it is empty), and opens a session on it with
// `view` that waits for the page's images. Returns false with the reason
// in `failure`, leaving `drawing` unchanged.
[[nodiscard]] bool OpenDrawing(const std::string& argument,
                               const ViewOptions& view, bool printing,
                               Drawing* drawing, Failure* failure);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_SESSION_H_
