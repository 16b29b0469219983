#ifndef KESTFONT_FONT_FACE_H_
#define KESTFONT_FONT_FACE_H_

#include <memory>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/symbol.h"

namespace kestfont {

// A resolved font face: the installed family that a requested face name,
// with a bold and an italic flag, stands for (FontLib states how a family
// that is not installed is replaced). Made only by FontLib, which shares one
// face per request between all callers. Immutable, and so safe to use from
// any thread.
class FontFace : public kcore::RefCounted {
 public:
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // The name that was asked for ("Arial").
  const kcore::Symbol& GetRequestedName() const { return requested_name_; }
  // The installed family that is drawn ("Liberation Sans").
  const std::string& GetFamily() const { return family_; }
  // How the family drawn relates to the one asked for.
  enum class Replacement {
    // The requested family is installed and drawn (in whatever letter case
    // it was asked for), or the request was the empty name or a generic
    // name that FontLib lists, which ask for a default face.
    kNone,
    // The requested family is not installed; GetFamily() is its
    // metric-compatible stand-in (every character keeps its advance).
    kMetricCompatible,
    // The requested family is not installed and has no stand-in installed;
    // GetFamily() is the default face of its style.
    kDefaultFace,
  };
  Replacement GetReplacement() const { return replacement_; }
  // True when the requested family is not installed and GetFamily() is the
  // replacement that FontLib chose for it.
  bool IsReplacement() const { return replacement_ != Replacement::kNone; }
  // The font file of the best match; empty when it is not known.
  const std::string& GetFilePath() const { return file_path_; }
  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }

  // The face's description for the text engine, without a size. Owned by
  // the face; valid while the face lives. For the library's own use.
  struct Description;
  const Description& GetDescription() const { return *description_; }

 private:
  friend class FontLib;
  FontFace(const kcore::Symbol& requested_name, std::string family,
           std::string file_path, Replacement replacement, bool italic,
           bool bold);
  ~FontFace() override;

  const kcore::Symbol requested_name_;
  const std::string family_;
  const std::string file_path_;
  const Replacement replacement_;
  const bool italic_;
  const bool bold_;
  std::unique_ptr<Description> description_;
};

}  // namespace kestfont

#endif  // KESTFONT_FONT_FACE_H_
