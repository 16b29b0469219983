/*
 * Opens a watermark session. It loads the component plug-in, sets up a viewer host (its own or one
 * the caller lends), and applies the view options to the world's preferences, user, units and
 * fixed clock. It then builds the view and scene for the scene kind and creates the watermark
 * component. Finally it pumps the viewer until the component's markup appears or the definition
 * fails. The destructor releases these in reverse, restoring the clock only when the session owned
 * the viewer. GetFailedImages feeds WarnAboutFailedImages with page images that finished without
 * pixels, and OpenDrawing joins option checks, definition lookup and session opening into one
 * Drawing.
 */
#include "tools/watermark/session/session.h"

#include <string>
#include <utility>

#include "kcore/time.h"
#include "kestk/markup.h"
#include "kestloader/image_loader_event.h"
#include "kestloader/url.h"
#include "tools/watermark/session/locate.h"
#include "tools/watermark/session/scene_table.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"

namespace wmtool {
namespace {

constexpr char kComponentName[] = "watermark";

// The watermark markup in `view`, or null while there is none.
kcore::SmartPtr<watermark::WMMarkup> FindMarkup(const kestk::View& view) {
  // The first watermark markup among the view's markups is taken; any later ones are not looked
  // at.
  for (const kcore::SmartPtr<kestk::Markup>& markup : view.GetMarkups()) {
    kcore::SmartPtr<watermark::WMMarkup> found =
        kcore::DynamicCast<watermark::WMMarkup>(markup);
    if (found) return found;
  }
  return nullptr;
}

}  // namespace

// Only stores copies of the inputs; all loading happens in Start, which Open and OpenOn call.
Session::Session(const Definition& definition, const ViewOptions& options)
    : definition_(definition), options_(options) {}

std::unique_ptr<Session> Session::Open(const Definition& definition,
                                       const ViewOptions& options,
                                       bool wait_for_images, Failure* failure) {
  // When Start fails, the session is destroyed here, and its destructor releases whatever Start
  // had already set up.
  std::unique_ptr<Session> session(new Session(definition, options));
  if (!session->Start(wait_for_images, failure)) return nullptr;
  return session;
}

std::unique_ptr<Session> Session::OpenOn(ViewerHost* viewer,
                                         const Definition& definition,
                                         const ViewOptions& options,
                                         bool wait_for_images,
                                         Failure* failure) {
  std::unique_ptr<Session> session(new Session(definition, options));
  // Setting viewer_ before Start keeps Start from creating and owning a viewer, so a lent viewer
  // is neither shut down nor clock-reset by this session.
  session->viewer_ = viewer;
  if (!session->Start(wait_for_images, failure)) return nullptr;
  return session;
}

Session::~Session() {
  // The actor is destroyed before the view it was initialised with is closed. The view is closed
  // before an owned viewer is shut down. The library that made the actor is released last.
  if (actor_) actor_->Destroy();
  actor_ = nullptr;
  markup_ = nullptr;
  if (view_) view_->Close();
  view_ = nullptr;
  picture_ = nullptr;
  if (owned_viewer_) {
    owned_viewer_->Shutdown();
    owned_viewer_.reset();
    kcore::Time::SetFixedNow(std::nullopt);
  }
  library_.reset();
}

kestk::PageSetup Session::GetPage(kestk::RenderMedium medium) const {
  kestk::PageSetup page;
  page.dpi = options_.dpi;
  page.width = options_.size.width;
  page.height = options_.size.height;
  // On paper, a given print area replaces the page size and the print offsets apply; on screen the
  // full size is used with no offsets. For example, size 800x600 with print area 700x500 gives a
  // 700x500 paper page.
  if (medium == kestk::RenderMedium::kPaper) {
    if (options_.print_area) {
      page.width = options_.print_area->width;
      page.height = options_.print_area->height;
    }
    page.print_offset_x = options_.print_offset_x;
    page.print_offset_y = options_.print_offset_y;
  }
  return page;
}

bool Session::Start(bool wait_for_images, Failure* failure) {
  const SceneKind& kind = *options_.scene;
  // Options that the kind cannot use only warn; the session still starts.
  if (options_.HasModelOptions() && !kind.model_instance) {
    Warn(std::string("--component, --root, --path and --property are ignored: "
                     "the ") +
         kind.name + " scene shows no model instance");
  }
  if (!options_.background.empty() && !kind.picture) {
    Warn(std::string("--background is ignored: the ") + kind.name +
         " scene shows no picture");
  }

  const std::string plugin = PluginPath();
  std::string error;
  library_ = kestk::ComponentLibrary::Load(plugin, &error);
  if (!library_) {
    failure->status = kExitInternal;
    // An empty plug-in path means no plug-in was found, so the message names the expected library
    // instead of quoting a loader error.
    failure->message =
        plugin.empty()
            ? std::string("cannot find the loaded plug-in ") + WM_PLUGIN_SONAME
            : "cannot load the plug-in: " + error;
    return false;
  }

  if (viewer_ == nullptr) {
    owned_viewer_.reset(new ViewerHost());
    viewer_ = owned_viewer_.get();
  }
  // A lent viewer may still hold a failure from an earlier session; clearing it keeps the wait
  // below from stopping at once.
  viewer_->ClearDefinitionFailure();
  kestk::World& world = viewer_->world();
  const kcore::SmartPtr<kestk::Preferences> preferences =
      world.GetPreferences();
  preferences->SetBaseFolder(definition_.base_folder);
  for (const auto& preference : options_.preferences) {
    preferences->SetBool(kcore::Symbol(preference.first), preference.second);
  }
  if (options_.user) world.SetUserName(kcore::Symbol(*options_.user));
  if (options_.units) world.SetActiveUnits(*options_.units);
  kcore::Time::SetFixedNow(options_.time);

  // The picture must load before the scene is made, because make_scene hands picture_ to picture
  // scenes. Without a background, picture_ stays null.
  if (kind.picture && !options_.background.empty() && !LoadPicture(failure)) {
    return false;
  }

  view_ = kind.make_view();
  view_->SetScene(kind.make_scene(options_, picture_));
  view_->SetWatermarkURL(kcore::Symbol(definition_.url), true);
  page_type_ = kind.page;

  // The actor is created for the view's component type, so the view must exist first. Init then
  // attaches the component to that view.
  actor_ = library_->CreateViewActor(view_->GetComponentViewType(),
                                     kComponentName, &error);
  if (!actor_) {
    failure->status = kExitInternal;
    failure->message = "the plug-in made no watermark component: " + error;
    return false;
  }
  actor_->Init(view_);

  // The component fetches the definition through the loader and, once it
  // has read it, puts its markup into the view; a failed fetch it reports
  // only through its tracer, which the viewer watches.
  const bool settled = viewer_->RunUntil(
      [&] {
        markup_ = FindMarkup(*view_);
        return markup_ || !viewer_->GetDefinitionFailure().empty();
      },
      ViewerHost::kWaitBoundMs);
  // A reason from the tracer is reported first. Otherwise a wait that settled is told apart from
  // one that ran past the bound.
  if (!markup_) {
    const std::string reason = viewer_->GetDefinitionFailure();
    failure->status = kExitUsage;
    failure->message =
        definition_.shown + ": cannot load the definition: " +
        (reason.empty() ? (settled ? "the component read nothing" : "timed out")
                        : reason);
    return false;
  }

  // A timeout or failed images only warn; the session still opens, and those images are left
  // undrawn.
  if (wait_for_images) {
    if (!WaitForImages()) {
      Warn("timed out waiting for the images of the page; they are not drawn");
    }
    WarnAboutFailedImages();
  }
  return true;
}

bool Session::LoadPicture(Failure* failure) {
  const std::string url =
      kestloader::ResolveFileReference(options_.background, "");
  picture_ = new kestk::Image();
  picture_->SetURL(kcore::Symbol(url));
  kcore::SmartPtr<kestloader::ImageLoaderEvent> event(
      new kestloader::ImageLoaderEvent());
  std::string reason;
  // Loading fails in three ways. The loader may refuse at once. The event may stay pending past
  // the bound, in which case it is cancelled. Or it may end without success, where the event's own
  // error text is used when it has one.
  if (!viewer_->loader().LoadImage(picture_, event.Get(),
                                   kcore::Symbol::EMPTY)) {
    reason = "the loader refused it";
  } else if (!viewer_->RunUntil([&] { return !event->IsPending(); },
                                ViewerHost::kWaitBoundMs)) {
    event->Cancel();
    reason = "timed out";
  } else if (event->GetStatus() != kestk::BaseAsyncEvent::kSuccess) {
    reason = event->GetErrorText().empty() ? "the load failed"
                                           : event->GetErrorText();
  }
  if (reason.empty()) return true;
  failure->status = kExitUsage;
  failure->message =
      options_.background + ": cannot load the background picture: " + reason;
  return false;
}

bool Session::WaitForImages() {
  return viewer_->RunUntil([&] { return markup_->IsWMFullyLoaded(page_type_); },
                           ViewerHost::kWaitBoundMs);
}

std::vector<Session::FailedImage> Session::GetFailedImages() const {
  std::vector<FailedImage> failed;
  const kcore::SmartPtr<watermark::WMData>& data = markup_->GetWMData();
  if (!data) return failed;
  watermark::WMDataPage& page = data->GetPage(page_type_);
  watermark::WMDataPage::iterator it;
  // The position counts every primitive of the page, images or not, so it gives the image's place
  // among all the page's primitives.
  size_t position = 0;
  for (watermark::WMDataPrimitive* p =
           page.GetFirstPrimitive(it, watermark::WMDataPage::eAnyPrimitive);
       p != nullptr;
       p = page.GetNextPrimitive(it, watermark::WMDataPage::eAnyPrimitive),
                                   ++position) {
    auto* image = dynamic_cast<watermark::WMDataImagePrimitive*>(p);
    // Images still loading are not reported. A finished image is reported when it has no bitmap,
    // no image data or zero frames.
    if (image == nullptr || image->IsLoading()) continue;
    const kcore::SmartPtr<kestk::Image>& bitmap = image->GetBitmap();
    const kcore::SmartPtr<kestimg::Image> pixels =
        bitmap ? bitmap->GetImageData() : nullptr;
    if (pixels && pixels->GetNumFrames() > 0) continue;
    failed.push_back({position, image->GetImage(),
                      bitmap ? bitmap->GetURL().str() : "",
                      bitmap ? bitmap->GetLoadError() : ""});
  }
  return failed;
}

void Session::WarnAboutFailedImages() {
  for (const FailedImage& image : GetFailedImages()) {
    // For example, reference a.png with URL /d/a.png and reason "not found" gives "image 'a.png'
    // (/d/a.png) could not be loaded: not found; it is not drawn". The URL is left out when it is
    // empty or equal to the reference.
    Warn("image '" + image.reference + "'" +
         (image.url.empty() || image.url == image.reference
              ? ""
              : " (" + image.url + ")") +
         " could not be loaded" +
         (image.reason.empty() ? "" : ": " + image.reason) +
         "; it is not drawn");
  }
}

bool OpenDrawing(const std::string& argument, const ViewOptions& view,
                 bool printing, Drawing* drawing, Failure* failure) {
  // Print options are checked before any definition or plug-in work, and a rejection is a usage
  // failure.
  if (!CheckPrintOptions(view, printing, &failure->message)) {
    failure->status = kExitUsage;
    return false;
  }
  Definition definition;
  if (!ResolveDefinitionOrExample(argument, &definition, failure)) {
    return false;
  }
  std::unique_ptr<Session> session =
      Session::Open(definition, view, /*wait_for_images=*/true, failure);
  if (!session) return false;
  // The page is taken for the same medium the drawing will render on. The drawing then owns the
  // session, which keeps the view and markup alive for as long as the drawing lives.
  drawing->medium =
      printing ? kestk::RenderMedium::kPaper : kestk::RenderMedium::kScreen;
  drawing->page = session->GetPage(drawing->medium);
  drawing->session = std::move(session);
  return true;
}

}  // namespace wmtool
