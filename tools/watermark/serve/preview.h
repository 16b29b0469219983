#ifndef TOOLS_WATERMARK_SERVE_PREVIEW_H_
#define TOOLS_WATERMARK_SERVE_PREVIEW_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kcore/temp_files.h"
#include "kestk/component_library.h"
#include "tools/watermark/cli/options.h"
#include "tools/watermark/serve/preview_settings.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {

// Something that keeps the preview from drawing the definition as it is
// now: the file, the line (0: the file as a whole) and what is wrong.
struct PreviewProblem {
  std::string file;
  int64_t line = 0;
  std::string message;
};

// What a reload found.
struct PreviewStatus {
  // Counts the reads of the definition, from 1.
  uint64_t generation = 0;
  // False when the definition or a picture of the page shown is broken:
  // the pictures drawn before stay shown under `problems`.
  bool ok = false;
  std::vector<PreviewProblem> problems;
};

// The definition of the preview as the viewer shows it, read again on
// every reload: its own viewer (a kestk::Host whose viewer thread is the
// thread that makes the preview), its own copy of the plug-in, and one
// session at a time on a private copy of the definition's bytes (a
// snapshot), so that what is drawn, linted and explained is one and the
// same text even while an editor writes the file.
//
// Each reload reads the file whole; when it cannot be read, or a line of
// it is one the component skips (no '=', an unclosed header, text before
// the first section), or a picture of the page shown does not load, the
// reload is not ok and the pictures of the last good one are the ones the
// page is given again. Everything but construction runs on the viewer
// thread, which the preview's user runs (world().RunUntil...).
class Preview {
 public:
  // Makes the viewer on the calling thread. `definition` must be a local
  // file. Returns null with a one-line reason in `error` when the plug-in
  // cannot be loaded.
  static std::unique_ptr<Preview> Create(const Definition& definition,
                                         const ViewOptions& base,
                                         std::string* error);
  // Ends the session, shuts the viewer down, removes the snapshot.
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  ViewerHost& viewer() { return *viewer_; }
  // The command line's view options, with the user filled in.
  const ViewOptions& base() const { return base_; }

  // Reads the definition (and its pictures) again.
  PreviewStatus Reload();
  // The last reload's status.
  const PreviewStatus& status() const { return status_; }

  // The definition's text as last read (also when broken); null before.
  std::shared_ptr<const std::string> text() const { return text_; }
  // The snapshot drawn from (the last text that had no broken line); empty
  // before.
  const std::string& snapshot_path() const { return snapshot_path_; }
  // The reload that wrote the snapshot.
  uint64_t snapshot_generation() const { return snapshot_generation_; }
  // The settings of the last picture asked for (the base ones before).
  const PreviewSettings& recent() const { return recent_; }

  // The files whose saves change the pictures: the definition, every
  // local picture that a page of its last text references, and the
  // --background picture.
  std::vector<std::string> WatchedFiles() const;

  // `side` drawn with `settings` as a PNG file's bytes, from the last good
  // reload; or, when no good one has drawn these settings yet, from the
  // snapshot as it stands. `generation` tells which reload it shows.
  // Returns false with a one-line reason in `error`.
  bool Picture(const PreviewSettings& settings, PreviewSide side,
               std::string* png, uint64_t* generation, std::string* error);

  // Draws `side` with the recent settings into the pictures kept, so that
  // the next Picture of it finds it.
  void DrawAhead(PreviewSide side);

  // How the marks of `side` got where they are (explain/explain.h), as
  // JSON, from the session that draws `settings`.
  bool Explain(const PreviewSettings& settings, PreviewSide side,
               std::string* json, std::string* error);

 private:
  Preview(const Definition& definition, const ViewOptions& base);

  // The session that shows the snapshot with `settings`, opened anew when
  // the settings' view or the snapshot changed. Null with `error` set.
  Session* SessionFor(const PreviewSettings& settings, std::string* error);
  // Problems of the session shown: pictures of its page that failed.
  std::vector<PreviewProblem> PictureProblems(const Session& session) const;
  bool WriteSnapshot(const std::string& bytes, std::string* error);
  void RemoveSnapshot();

  const Definition definition_;
  const std::string path_;  // the definition's local path
  ViewOptions base_;
  // Loaded before the viewer and let go of after it: the world may hold
  // the component's objects until it shuts down.
  std::unique_ptr<kestk::ComponentLibrary> library_;
  std::unique_ptr<ViewerHost> viewer_;

  PreviewStatus status_;
  std::shared_ptr<const std::string> text_;
  std::string snapshot_bytes_;
  std::string snapshot_path_;
  std::unique_ptr<kcore::ListedTempFile> snapshot_listed_;
  uint64_t snapshot_generation_ = 0;

  std::unique_ptr<Session> session_;
  std::string session_key_;
  uint64_t session_generation_ = 0;

  PreviewSettings recent_;

  // The pictures last drawn, by PreviewSettings::PictureKey, with the
  // reload they show; the oldest are let go of past kCachedPictures.
  struct Cached {
    uint64_t generation = 0;
    uint64_t used = 0;
    std::string png;
  };
  std::map<std::string, Cached> pictures_;
  uint64_t uses_ = 0;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_PREVIEW_H_
