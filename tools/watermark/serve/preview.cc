/*
 * Keeps one viewer drawing the definition. Reload reads the file and refuses it when the
 * component's reader would skip a line. Otherwise it writes the bytes to a new temporary snapshot,
 * opens a session on it, and records pictures that fail to load as problems. Picture, DrawAhead
 * and Explain all go through SessionFor, which keeps the open session while both the settings'
 * session key and the snapshot's generation match. Drawn PNGs are cached by picture key, with the
 * reload they show and a rising use count; past kCachedPictures the least recently used one is
 * dropped. No picture or explanation exists until a Reload has written a snapshot.
 */
#include "tools/watermark/serve/preview.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestk/view_render.h"
#include "kestloader/url.h"
#include "kplat/settings.h"
#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/explain/explain.h"
#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/render/page_with_guides.h"
#include "tools/watermark/session/locate.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {
namespace {

// Pictures kept for the page: both sides of a few recent settings.
constexpr size_t kCachedPictures = 8;

// What the page says about a line that the component's reader skips.
std::string SkippedMessage(const SkippedLine& line) {
  // kNoEquals leaves the switch and reaches the final return, as would any kind not listed.
  switch (line.kind) {
    case SkippedLine::kOutsideSection:
      return "this line stands before any [section]; the component skips "
             "it: " +
             Quote(line.text);
    case SkippedLine::kUnclosedHeader:
      return "this section header has no ']'; the component skips it: " +
             Quote(line.text);
    case SkippedLine::kNoEquals:
      break;
  }
  return "this line has no '='; the component skips it: " + Quote(line.text);
}

// Loops over partial writes and retries on EINTR. An error or a zero-byte write gives false,
// leaving errno for the caller's message.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Preview::Preview(const Definition& definition, const ViewOptions& base)
    : definition_(definition), path_(definition.url), base_(base) {}

std::unique_ptr<Preview> Preview::Create(const Definition& definition,
                                         const ViewOptions& base,
                                         std::string* error) {
  // The plug-in is loaded before the viewer is made, the reverse of the order in which the
  // destructor lets them go.
  std::unique_ptr<Preview> preview(new Preview(definition, base));
  const std::string plugin = PluginPath();
  preview->library_ = kestk::ComponentLibrary::Load(plugin, error);
  if (!preview->library_) {
    *error = "cannot load the plug-in: " + *error;
    return nullptr;
  }
  preview->viewer_.reset(new ViewerHost());
  // A page that clears its user gets the command line's, or the login
  // name: the viewer keeps the last user a session set.
  if (!preview->base_.user) {
    preview->base_.user = preview->viewer_->world().GetUserName().str();
  }
  // recent_ starts from the base options. When the default shape text does not parse,
  // recent_.shape keeps its default.
  preview->recent_.view = preview->base_;
  preview->recent_.shape_text = DefaultShapeText(preview->base_);
  const std::optional<PageShape> shape =
      ParsePageShape(preview->recent_.shape_text);
  if (shape) preview->recent_.shape = *shape;
  return preview;
}

// The session is ended before the viewer shuts down, and the library goes last, after the viewer.
Preview::~Preview() {
  session_.reset();
  if (viewer_) viewer_->Shutdown();
  viewer_.reset();
  RemoveSnapshot();
  library_.reset();
}

// A new temporary file is made each time. The old snapshot is removed only once the new one is
// fully written, so a failure leaves the previous snapshot and snapshot_bytes_ in use.
bool Preview::WriteSnapshot(const std::string& bytes, std::string* error) {
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wm-serve", "ini");
  if (path.empty()) {
    *error =
        "cannot make a temporary file in " + kplat::Settings::GetTempFolder();
    return false;
  }
  auto listed = std::make_unique<kcore::ListedTempFile>(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const bool written = fd >= 0 && WriteAll(fd, bytes);
  if (fd >= 0) ::close(fd);
  if (!written) {
    *error = "cannot write " + path + ": " +
             std::error_code(errno, std::generic_category()).message();
    ::unlink(path.c_str());
    return false;
  }
  // Only now is the previous snapshot dropped, since the new one is complete.
  RemoveSnapshot();
  snapshot_path_ = path;
  snapshot_listed_ = std::move(listed);
  snapshot_bytes_ = bytes;
  return true;
}

void Preview::RemoveSnapshot() {
  if (snapshot_path_.empty()) return;
  ::unlink(snapshot_path_.c_str());
  snapshot_listed_.reset();
  snapshot_path_.clear();
}

// The generation rises on every call, even a failing one, e.g. from 3 to 4. An unreadable file
// leaves text_ and the snapshot as they were. ok stays false unless a session opens and has no
// picture problems.
PreviewStatus Preview::Reload() {
  PreviewStatus status;
  status.generation = status_.generation + 1;
  const std::string shown = BaseName(path_);
  std::string bytes;
  std::string error;
  if (!ReadLocalFile(path_, ViewerHost::LoaderSettings().max_definition_bytes,
                     &bytes, &error)) {
    status.problems.push_back(
        {shown, 0, "cannot read the definition: " + error});
    status_ = status;
    return status_;
  }
  // text_ is replaced before the skipped-line check, so text() and WatchedFiles see even a broken
  // text.
  text_ = std::make_shared<const std::string>(bytes);
  const LocatedIni ini = ReadLocatedIni(bytes);
  for (const SkippedLine& line : ini.skipped) {
    status.problems.push_back({shown, line.line, SkippedMessage(line)});
  }
  if (!status.problems.empty()) {
    status_ = status;
    return status_;
  }
  // The session of the old snapshot goes first: a picture is decoded anew
  // only once nothing holds the old one.
  session_.reset();
  if (!WriteSnapshot(bytes, &error)) {
    status.problems.push_back({shown, 0, error});
    status_ = status;
    return status_;
  }
  // Only a written snapshot moves snapshot_generation_. A broken text leaves it behind
  // status_.generation, which is how Picture knows to keep the last good pictures.
  snapshot_generation_ = status.generation;
  Session* session = SessionFor(recent_, &error);
  if (session == nullptr) {
    status.problems.push_back({shown, 0, error});
  } else {
    // On success the problems are only those of pictures that failed; an empty list makes the
    // reload ok.
    status.problems = PictureProblems(*session);
  }
  status.ok = status.problems.empty();
  status_ = status;
  return status_;
}

std::vector<PreviewProblem> Preview::PictureProblems(
    const Session& session) const {
  std::vector<PreviewProblem> problems;
  const SectionPrimitives primitives = FindSectionPrimitives(
      ReadLocatedIni(snapshot_bytes_),
      watermark::WMData::GetSectionName(session.page_type()));
  for (const Session::FailedImage& image : session.GetFailedImages()) {
    const int64_t line = image.primitive < primitives.lines.size()
                             ? primitives.lines[image.primitive]
                             : 0;
    std::string path;
    const std::string where =
        kestloader::FileUrlToPath(image.url, path) ? path : image.url;
    problems.push_back(
        {BaseName(path_), line,
         "the picture " + Quote(image.reference, 200) +
             (where.empty() || where == image.reference ? ""
                                                        : " (" + where + ")") +
             " cannot be loaded" +
             (image.reason.empty() ? "" : ": " + OneLine(image.reason, 300))});
  }
  return problems;
}

// The set removes duplicates and returns the paths sorted. Picture references come from the newest
// text, from keys that start with the image key in each view section, and are resolved against the
// definition's base folder. References that are not local files are not watched.
std::vector<std::string> Preview::WatchedFiles() const {
  std::set<std::string> files = {path_};
  if (text_) {
    const LocatedIni ini = ReadLocatedIni(*text_);
    const std::string image_key = watermark::definition::kImage.name;
    for (const watermark::definition::Section* view :
         watermark::definition::kViewSections) {
      const std::string section = view->name;
      const SectionPrimitives primitives = FindSectionPrimitives(ini, section);
      for (const std::string& name : primitives.names) {
        if (name.compare(0, image_key.size(), image_key) != 0) continue;
        const LocatedEntry* entry = ini.Find(section, name);
        if (entry == nullptr) continue;
        std::string path;
        if (kestloader::FileUrlToPath(
                kestloader::ResolveFileReference(entry->value,
                                                 definition_.base_folder),
                path)) {
          files.insert(path);
        }
      }
    }
  }
  if (!base_.background.empty()) {
    std::string path;
    if (kestloader::FileUrlToPath(
            kestloader::ResolveFileReference(base_.background, ""), path)) {
      files.insert(path);
    }
  }
  return std::vector<std::string>(files.begin(), files.end());
}

Session* Preview::SessionFor(const PreviewSettings& settings,
                             std::string* error) {
  if (snapshot_path_.empty()) {
    *error = status_.problems.empty() ? "the definition has not been read"
                                      : status_.problems.front().message;
    return nullptr;
  }
  const std::string key = settings.SessionKey();
  // The session is reused only when both the view (by session key) and the snapshot are unchanged;
  // otherwise it is reopened.
  if (session_ && session_key_ == key &&
      session_generation_ == snapshot_generation_) {
    return session_.get();
  }
  session_.reset();
  Definition snapshot = definition_;
  snapshot.url = snapshot_path_;
  Failure failure;
  session_ = Session::OpenOn(viewer_.get(), snapshot, settings.view,
                             /*wait_for_images=*/false, &failure);
  if (!session_) {
    // The session names the snapshot; the page names the definition.
    std::string message = failure.message;
    // Only the first mention of the snapshot path is replaced by the definition's name.
    const size_t at = message.find(snapshot_path_);
    if (at != std::string::npos) {
      message.replace(at, snapshot_path_.size(), BaseName(path_));
    }
    *error = message;
    return nullptr;
  }
  // The session is opened without waiting for images and then waits here, so a time-out gets its
  // own message and leaves no session open.
  if (!session_->WaitForImages()) {
    *error = "the page's pictures did not load in time";
    session_.reset();
    return nullptr;
  }
  session_key_ = key;
  session_generation_ = snapshot_generation_;
  return session_.get();
}

// recent_ is set even when drawing fails, so DrawAhead follows the page's latest settings.
bool Preview::Picture(const PreviewSettings& settings, PreviewSide side,
                      std::string* png, uint64_t* generation,
                      std::string* error) {
  recent_ = settings;
  const std::string key = settings.PictureKey(side);
  const auto cached = pictures_.find(key);
  // While the definition is broken the last good pictures stay; a setting
  // not drawn then is drawn from the snapshot as it stands.
  const uint64_t wanted =
      status_.ok ? status_.generation : snapshot_generation_;
  // A cached picture is served when it is at least as new as wanted, or always while the
  // definition is broken. Example: ok at 5 with a cache entry from 4 redraws it; broken at 6
  // (snapshot 5) with an entry from 3 serves the entry.
  if (cached != pictures_.end() &&
      (cached->second.generation >= wanted || !status_.ok)) {
    cached->second.used = ++uses_;
    *png = cached->second.png;
    *generation = cached->second.generation;
    return true;
  }
  Session* session = SessionFor(settings, error);
  if (session == nullptr) return false;
  const kestk::PageSetup page = settings.PageOf(side);
  const kestk::RenderMedium medium = side == PreviewSide::kPrint
                                         ? kestk::RenderMedium::kPaper
                                         : kestk::RenderMedium::kScreen;
  std::string bytes;
  const bool drawn =
      settings.guides
          ? EncodePageWithGuides(*session, page, medium, &bytes, error)
          : kestk::EncodeViewAsPng(session->view(), page, medium, &bytes,
                                   error);
  if (!drawn) return false;
  // Only a new key evicts; redrawing an existing key overwrites its entry in place.
  if (pictures_.size() >= kCachedPictures && pictures_.count(key) == 0) {
    pictures_.erase(std::min_element(pictures_.begin(), pictures_.end(),
                                     [](const auto& a, const auto& b) {
                                       return a.second.used < b.second.used;
                                     }));
  }
  Cached& entry = pictures_[key];
  // An entry records the snapshot it was drawn from, which equals status_.generation after an ok
  // reload.
  entry.generation = snapshot_generation_;
  entry.used = ++uses_;
  entry.png = bytes;
  *png = std::move(bytes);
  *generation = entry.generation;
  return true;
}

// The result and any error are dropped; the point is to leave the picture in the cache.
void Preview::DrawAhead(PreviewSide side) {
  std::string png;
  uint64_t generation = 0;
  std::string error;
  Picture(recent_, side, &png, &generation, &error);
}

bool Preview::Explain(const PreviewSettings& settings, PreviewSide side,
                      std::string* json, std::string* error) {
  Session* session = SessionFor(settings, error);
  if (session == nullptr) return false;
  // Lines come from snapshot_bytes_ so that they match the text the session draws, not a newer
  // broken text_.
  const SectionPrimitives primitives = FindSectionPrimitives(
      ReadLocatedIni(snapshot_bytes_),
      watermark::WMData::GetSectionName(session->page_type()));
  PageExplanation explanation =
      ExplainPage(*session, settings.PageOf(side),
                  side == PreviewSide::kPrint ? kestk::RenderMedium::kPaper
                                              : kestk::RenderMedium::kScreen,
                  primitives);
  explanation.definition = BaseName(path_);
  *json = ExplanationJson(explanation).Dump();
  return true;
}

}  // namespace wmtool
