#ifndef WATERMARK_DATA_DEFINITION_KEYS_H_
#define WATERMARK_DATA_DEFINITION_KEYS_H_

// The sections and keys of a watermark definition file, one row each
// (definition_keys.cc): where a key stands, its name, the kind of value it
// holds, its default, whether it is written back, on which pages it is
// read, the legacy keys and what they become, and the text of the guide's
// key reference. The model reads, writes and resets its settings through
// these rows; the command's lint and `check` find keys by them; the
// guide's key reference (docs/definitions.md) is made from them.
//
// The rows are a library of their own (watermark_keys), on the standard
// library and the INI store's number scanner only, so that the command's
// lint links the same rows without linking the component. No section or
// key name is written anywhere else in the component or the command.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace watermark {
namespace definition {

// A table of value names, in the order of the enumeration they spell.
struct NameTable {
  const char* const* names;
  int count;
  // The same names as strings, for IniFile's enumerated values; made once.
  const std::string* (*strings)();
};

// WMDataPrimitive::EUnitType, EXBaseType, EYBaseType;
// WMDataTextPrimitive::EJustification, EFillType;
// WMDataImagePrimitive::EMergeMode.
extern const NameTable kUnitTypes;
extern const NameTable kXBaseTypes;
extern const NameTable kYBaseTypes;
extern const NameTable kJustifications;
extern const NameTable kFillTypes;
extern const NameTable kMergeModes;

// Whether the views of a page show a model instance, whose component
// names and properties a text's variables fill in.
enum class ModelInstance {
  kNever,
  kSometimes,  // a drawing made from a 3D model has one
  kAlways,
};

// A section of the file.
struct Section {
  const char* name;
  // The view type (WMData::EViewType) whose page the section holds; -1 for
  // a global section.
  int view;
  // For a page: whether any view shows it, whether its views show a model
  // instance, and whether "{cr}" and "{lf}" break its texts' lines.
  bool shown;
  ModelInstance model_instance;
  bool breaks_lines;
};

// The six view sections, in the order of WMData::EViewType, and the global
// sections.
inline constexpr int kNumViewSections = 6;
extern const Section* const kViewSections[kNumViewSections];
inline constexpr int kNumGlobalSections = 5;
extern const Section* const kGlobalSections[kNumGlobalSections];

extern const Section kDrawingSection;
extern const Section kModelSection;
extern const Section kImageSection;
extern const Section kDocumentSection;
extern const Section kMarkupSection;
extern const Section kEcadSection;
extern const Section kVersionSection;
extern const Section kResolutionSection;
extern const Section kMarginSection;
extern const Section kFormatSection;
extern const Section kStyleSection;

// Where a key stands.
enum class KeyPlace {
  kGlobal,  // in its global section (Key::section)
  kPage,    // in every view section, once ("numtext")
  kText,    // a text primitive's, followed by the primitive's index
  kImage,   // an image primitive's, followed by the primitive's index
};

// The kind of value a key holds: how IniFile's typed getters and setters
// read and write it.
enum class ValueType {
  kString,
  kInt,     // "%d"
  kFlag,    // exactly "true" is true
  kName,    // one of the key's NameTable, exact bytes
  kPoint,   // "%d,%d"
  kSize,    // "%d,%d", a width and a height
  kBox,     // "%d,%d,%d,%d"
  kColour,  // "%d,%d,%d", red, green, blue
};

// How many numbers a value of `type` holds: 1 for an integer, 2 for a
// point or size, 3 for a colour, 4 for a box; 0 for a string, a flag or a
// name.
int NumbersIn(ValueType type);

// A value as the model holds it: for a string `text`, for every other kind
// numbers (the index of a name, 0 or 1 for a flag, the numbers of a point,
// size, box or colour).
struct Value {
  int n[4];
  const char* text;
};

// What an integer means beyond being a number, for the lint's findings.
enum class IntRange {
  kAny,
  kVersion,     // 1 or 2
  kResolution,  // above 0
  kMargin,      // 0 or above
  kCount,       // 0 or above
  kFontSize,    // above 0
};

// Whether the model writes a key back.
enum class Written {
  kAlways,
  // Only when its value is not the default: a key added to the format
  // leaves the files that do not use it as they were.
  kUnlessDefault,
  kNever,  // a legacy key
};

struct Legacy;

// One key.
struct Key {
  KeyPlace place;
  const Section* section;  // kGlobal: its section; otherwise null
  const char* name;        // without the index of a primitive's key
  ValueType type;
  const NameTable* names;  // kName: the names; otherwise null
  // The value of a fresh model.
  Value initial;
  // What reading a missing, empty or malformed value gives: the value the
  // model holds (false), or `fallback` (true).
  bool reads_fallback;
  Value fallback;
  Written written;
  // kPage, kText, kImage: the view sections that read it, one bit per view
  // type (1 << view).
  unsigned views;
  IntRange range;
  // A flag key of the same primitive without whose "true" this key changes
  // nothing ("angle" turns a text only when "diagonal" is true); or null.
  const Key* only_when;
  // kName: the names that are read but change nothing on the page, one bit
  // per index.
  unsigned inert_names;
  // Why the key has no effect without its flag or with an inert name, as
  // the lint says it after "has no effect"; "%s" stands for the flag key.
  const char* no_effect;
  // A legacy key: read only from a version-1 definition, never written; its
  // value sets present keys of the same primitive.
  const Legacy* legacy;
  // "text", "image": a non-empty value makes a primitive at the index.
  bool makes_primitive;
  // The guide's key reference: the unit of a number ("degrees"), and what
  // the key means, in Markdown. A row without a meaning goes into the
  // guide's row above it when it reads and defaults alike.
  const char* unit;
  const char* doc;
};

// A present key's value that a legacy key gives.
struct LegacySetting {
  const Key* key;
  // The value as written ("center", "100, 100"); null when the legacy
  // value's numbers make it: number i is the legacy value's number
  // from[i][0] minus its number from[i][1] (no subtraction when -1).
  const char* value;
  int from[2][2];
};

// One way of reading a legacy key's value, tried in order.
struct LegacyCase {
  enum Match {
    kWord,     // `word`, without regard to letter case
    kNonZero,  // a number other than 0 ("%d"; no number reads as 0)
    // Anything: `numbers` numbers "%d,%d,...". With `all_or_none`, a value
    // that does not hold them all reads as all 0; otherwise the numbers it
    // does not hold are 0.
    kNumbers,
  };
  Match match;
  const char* word;
  int numbers;
  bool all_or_none;
  const LegacySetting* settings;
  int count;
  // What the lint adds after the settings; what it says when a kNumbers
  // value does not hold all its numbers; and when a size made of them is
  // negative.
  const char* note;
  const char* incomplete;
  const char* negative;
  // The guide: the values of this case, what else it says about them, and
  // what a kNumbers value that does not hold all its numbers does.
  const char* doc_value;
  const char* doc_note;
  const char* doc_incomplete;
};

struct Legacy {
  const LegacyCase* cases;
  int count;
  // A value that no case takes changes nothing: why, for the lint; and
  // such values, for the guide (null: every value is taken).
  const char* no_effect;
  const char* doc_no_effect;
};

// Every key, in the order the model reads them: the global keys, the page
// keys, a text's, an image's.
struct KeyList {
  const Key* const* first;
  size_t size;
  const Key* const* begin() const { return first; }
  const Key* const* end() const { return first + size; }
};
KeyList AllKeys();

// The global keys.
extern const Key kVersion;
extern const Key kResolution;
extern const Key kTopMargin;
extern const Key kBottomMargin;
extern const Key kLeftMargin;
extern const Key kRightMargin;
extern const Key kDateFormat;
extern const Key kTimeFormat;
extern const Key kPrintFirst;
// A page's keys.
extern const Key kNumText;
extern const Key kNumImage;
// A text primitive's keys.
extern const Key kText;
extern const Key kTextUnitType;
extern const Key kTextXBaseType;
extern const Key kTextYBaseType;
extern const Key kTextBaseXY;
extern const Key kJustification;
extern const Key kDiagonal;
extern const Key kAngle;
extern const Key kColor;
extern const Key kFont;
extern const Key kSize;
extern const Key kBold;
extern const Key kItalic;
extern const Key kUnderline;
extern const Key kStrikeout;
extern const Key kFillType;
extern const Key kLegacyPos;
extern const Key kLegacyEscapement;
// An image primitive's keys.
extern const Key kImage;
extern const Key kImageUnitType;
extern const Key kImageXBaseType;
extern const Key kImageYBaseType;
extern const Key kImageBaseXY;
extern const Key kUseDeltaX;
extern const Key kUseDeltaY;
extern const Key kDeltaXY;
extern const Key kIsotropic;
extern const Key kMerge;
extern const Key kLegacyFrame;

// --- Finding sections and keys ---------------------------------------------

// The section named `name`, or null.
const Section* FindSection(std::string_view name);
// The key `name` of the global section `section`, or null.
const Key* FindGlobalKey(std::string_view section, std::string_view name);
// A view section's own key ("numtext"), or null.
const Key* FindPageKey(std::string_view name);
// A primitive's key by its name without the index ("angle"), or null.
const Key* FindPrimitiveKey(std::string_view name);
// The key whose non-empty value makes a primitive of `place` (kText or
// kImage).
const Key& PrimitiveKeyOf(KeyPlace place);

// Whether the view section of `view` reads `key` (a page or primitive key).
inline bool ReadsOn(const Key& key, int view) {
  return view >= 0 && view < 32 && (key.views >> view & 1u) != 0;
}

// The key as it stands in the file: a primitive's followed by `index` in
// decimal as "%d" writes it ("text3", "imagebasexy12"); other keys as
// they are.
std::string KeyName(const Key& key, int index);

// --- Values as written -------------------------------------------------------

// `numbers` (or, for a string, `text`) as the model writes the key's value:
// "%d", "true" or "false", the name, numbers separated by ", " (each
// saturated to the int range; a colour's cut to 0-255 as it is read).
std::string WrittenValue(const Key& key, const int64_t* numbers,
                         const char* text);
// The value of a fresh model, as written.
std::string WrittenInitial(const Key& key);
// What a fresh model reads for a missing, empty or malformed value, as
// written.
std::string WrittenFallback(const Key& key);

// --- Legacy keys -------------------------------------------------------------

// What a version-1 definition's `value` of the legacy key `key` becomes.
struct LegacyReading {
  struct Setting {
    const Key* key;
    int64_t n[2];         // the value: as Value::n, not saturated
    std::string written;  // as the model writes it
  };
  // The case that took the value; null when the value changes nothing
  // (empty, or taken by no case).
  const LegacyCase* taken = nullptr;
  // kNumbers: whether the value held all its numbers.
  bool complete = true;
  // A size made of the value's numbers is negative.
  bool negative = false;
  std::vector<Setting> settings;
};
LegacyReading ReadLegacy(const Key& key, const std::string& value);

}  // namespace definition
}  // namespace watermark

#endif  // WATERMARK_DATA_DEFINITION_KEYS_H_
