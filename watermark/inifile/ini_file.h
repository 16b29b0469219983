#ifndef WATERMARK_INIFILE_INI_FILE_H_
#define WATERMARK_INIFILE_INI_FILE_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kgeom/color.h"
#include "kgeom/geometry.h"
#include "watermark/export.h"

namespace kcore {
class FileReader;
class FileWriter;
}  // namespace kcore

namespace watermark {

class IniFileBuilder;

// A watermark definition file in memory: named sections of key/value pairs,
// with typed reading and writing of values.
//
// File syntax: a line whose first byte is '[' and that holds a ']' names a
// section (the bytes between them); other lines under a section that hold
// an '=' define the key before the first '=' and the value after it. One
// double quote is dropped from the start of a key or value, and then one
// from its end. Nothing is trimmed and nothing else is a comment. A later
// header of the same name empties the section; a later key replaces the
// value. Names are case-sensitive byte strings and are kept in byte order.
//
// Typed values: integer "%d" (decimal, optional sign, leading white space,
// anything after the digits ignored; values beyond the 32-bit range
// saturate at INT_MIN or INT_MAX), double word "dword:%x", flag (exactly
// "true" is true, any other non-empty value false), a name from a table
// (exact bytes), point and vector "%d,%d", box "%d,%d,%d,%d", colour
// "%d,%d,%d" (each number cut to its low 8 bits, alpha 255). Setters write
// "%d", "true"/"false", the name, and numbers separated by ", ".
//
// The store also carries an images-path map and its flag, which are copied
// with it but never read from or written to a file.
//
// Not thread-safe: one thread at a time.
class WM_EXPORT IniFile {
 public:
  // An empty store; when `reader` is not null, reads it (see `Read`).
  explicit IniFile(kcore::FileReader* reader = nullptr);
  IniFile(const IniFile& other);
  IniFile& operator=(const IniFile& other);
  ~IniFile();

  // Adds the sections and keys of the file to the store. The reader must be
  // open; it is held by a counted reference while it is read, so a reader
  // that nobody else holds is destroyed at the end. Never fails: lines that
  // fit no form are skipped.
  void Read(kcore::FileReader& reader);

  // Writes every section and key, in byte order, one per line with LF
  // ends. The writer must be open; it is neither opened nor closed here.
  void Write(kcore::FileWriter& writer);

  // Removes every section. The images-path map and its flag stay.
  void Reset();

  // The stored value, even when it is empty; `def` when the section or key
  // is missing.
  const std::string GetValueAsString(const std::string& section,
                                     const std::string& key,
                                     const std::string& def);

  // Every typed getter returns `def` when the section or key is missing, the
  // value is empty, or the value does not scan (see the class comment). The
  // getters never change the store.
  int GetValueAsInt(const std::string& section, const std::string& key,
                    int def);
  // "dword:" and hexadecimal digits, the 32-bit number as an int
  // ("dword:ffffffff" gives -1; more than 32 bits saturate at 0xffffffff).
  int GetDwordValueAsInt(const std::string& section, const std::string& key,
                         int def);
  // True for exactly "true", false for any other non-empty value.
  bool GetValueAsBool(const std::string& section, const std::string& key,
                      bool def);
  // The index of the first of names[0..count-1] equal to the value; `def`
  // when none is, or when `count` < 1.
  int GetValueAsEnum(const std::string& section, const std::string& key,
                     int def, const std::string* names, int count);
  kgeom::DPoint2D GetValueAsPoint(const std::string& section,
                                  const std::string& key,
                                  const kgeom::DPoint2D& def);
  kgeom::DVec2 GetValueAsVec(const std::string& section, const std::string& key,
                             const kgeom::DVec2& def);
  // The box from the corners (a, b) and (c, d) of "a,b,c,d".
  kgeom::DBox2D GetValueAsBox(const std::string& section,
                              const std::string& key, const kgeom::DBox2D& def);
  kgeom::Color GetValueAsColor(const std::string& section,
                               const std::string& key, const kgeom::Color& def);

  // Creates the section and the key when they are missing, and sets the
  // value, whatever bytes it holds.
  void SetValueAsString(const std::string& section, const std::string& key,
                        const std::string& value);
  void SetValueAsInt(const std::string& section, const std::string& key,
                     int value);
  void SetValueAsBool(const std::string& section, const std::string& key,
                      bool value);
  // Writes names[value], or names[0] when value is outside 0..count-1.
  // Writes nothing when there is no name at all (`count` < 1).
  void SetValueAsEnum(const std::string& section, const std::string& key,
                      int value, const std::string* names, int count);
  // Coordinates are truncated toward zero (saturating at the int range).
  void SetValueAsPoint(const std::string& section, const std::string& key,
                       const kgeom::DPoint2D& value);
  void SetValueAsVec(const std::string& section, const std::string& key,
                     const kgeom::DVec2& value);
  void SetValueAsBox(const std::string& section, const std::string& key,
                     const kgeom::DBox2D& value);
  // Red, green and blue, each component × 255 in single precision,
  // truncated; alpha is not written.
  void SetValueAsColor(const std::string& section, const std::string& key,
                       const kgeom::Color& value);

  // Calls `fn` with each key and value of `section`, in byte order of the
  // keys; nothing when the section is missing. `fn` must not change the
  // store.
  void ForEachKey(
      const std::string& section,
      const std::function<void(const std::string& key,
                               const std::string& value)>& fn) const;

  // The map from image references to the locations they were resolved to,
  // filled while image primitives are written with the flag set.
  std::map<std::string, std::string>& GetImagesPathsMap();
  bool GetStoreImagesPaths() const;
  void SetStoreImagesPaths(bool store);

 private:
  friend class IniFileBuilder;

  // The sections (inifile/sections.h), apart so that this header, which
  // hosts include, shows nothing of how keys are stored.
  struct Sections;

  // The value under section/key, or nothing; followed by a NUL, valid until
  // the store changes.
  std::optional<std::string_view> Find(const std::string& section,
                                       const std::string& key) const;
  // The value when present and not empty, else nothing: the typed getters'
  // common first step.
  std::optional<std::string_view> FindNonEmpty(const std::string& section,
                                               const std::string& key) const;

  std::unique_ptr<Sections> sections_;  // never null
  bool store_images_paths_ = false;
  std::map<std::string, std::string> images_paths_;
};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_INI_FILE_H_
