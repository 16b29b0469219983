/*
 * Defines the table of watermark-definition keys as constexpr rows and the lookups over it. Each
 * Key starts as Row's defaults for its place and is adjusted through With's chained copies; name
 * tables, sections and legacy cases are separate constants that the rows point to. kKeys lists
 * every row in reading order, and the Find functions search it linearly. WrittenValue and its
 * wrappers format a value as it appears in a file. ReadLegacy matches an old-style value against
 * its key's cases in order, and turns the first match into settings of current keys along with
 * their written text.
 */
#include "watermark/data/definition_keys.h"

#include <array>
#include <climits>

#include "watermark/data/ascii.h"
#include "watermark/data/definition_names.h"
#include "watermark/inifile/value_scan.h"

namespace watermark {
namespace definition {

// --- How a row is written --------------------------------------------------

namespace {

// A kind of value with its default.
struct Typed {
  // `names` is set only for kName values, where `value.n[0]` is the index into that table; strings
  // keep their text in `value.text` with all numbers 0.
  ValueType type;
  const NameTable* names;
  Value value;
};

// Unused slots are 0 and the text is null, so a number-only value never carries text.
constexpr Value Numbers(int a, int b = 0, int c = 0, int d = 0) {
  return Value{{a, b, c, d}, nullptr};
}
constexpr Typed Int(int v) { return {ValueType::kInt, nullptr, Numbers(v)}; }
// A flag is stored as the number 1 or 0, which WrittenValue turns back into "true" or "false".
constexpr Typed Flag(bool v) {
  return {ValueType::kFlag, nullptr, Numbers(v ? 1 : 0)};
}
constexpr Typed Text(const char* v) {
  return {ValueType::kString, nullptr, Value{{0, 0, 0, 0}, v}};
}
constexpr Typed Name(const NameTable& names, int index) {
  return {ValueType::kName, &names, Numbers(index)};
}
constexpr Typed Point(int x, int y) {
  return {ValueType::kPoint, nullptr, Numbers(x, y)};
}
constexpr Typed Size(int w, int h) {
  return {ValueType::kSize, nullptr, Numbers(w, h)};
}
constexpr Typed Colour(int r, int g, int b) {
  return {ValueType::kColour, nullptr, Numbers(r, g, b)};
}

// One bit per view section, bits 0 to kNumViewSections-1; with the six sections of kViewSections,
// this is 0x3F.
constexpr unsigned kEveryView = (1u << kNumViewSections) - 1;

// A row with its defaults: read falling back to the value held, written
// always, read on every page, nothing more to say.
constexpr Key Row(KeyPlace place, const Section* section, const char* name,
                  Typed typed) {
  // Aggregate initialisation is positional, so this list must follow Key's field order. The
  // fallback equals the default and is unused while reads_fallback is false. Global keys get an
  // empty view mask because they belong to no view section.
  return Key{place,
             section,
             name,
             typed.type,
             typed.names,
             typed.value,
             false,
             typed.value,
             Written::kAlways,
             place == KeyPlace::kGlobal ? 0u : kEveryView,
             IntRange::kAny,
             nullptr,
             0u,
             nullptr,
             nullptr,
             false,
             nullptr,
             nullptr};
}

constexpr Key GlobalKey(const Section& section, const char* name, Typed t) {
  return Row(KeyPlace::kGlobal, &section, name, t);
}
constexpr Key PageKey(const char* name, Typed t) {
  return Row(KeyPlace::kPage, nullptr, name, t);
}
constexpr Key TextKey(const char* name, Typed t) {
  return Row(KeyPlace::kText, nullptr, name, t);
}
constexpr Key ImageKey(const char* name, Typed t) {
  return Row(KeyPlace::kImage, nullptr, name, t);
}
// A legacy key of `place`, read as a string.
constexpr Key LegacyKey(KeyPlace place, const char* name,
                        const Legacy& legacy) {
  // The empty string default and Written::kNever mean the key is only read, for ReadLegacy to
  // convert; it is never written back.
  Key k = Row(place, nullptr, name, Text(""));
  k.legacy = &legacy;
  k.written = Written::kNever;
  return k;
}

// The changes a row makes to the defaults above.
struct With {
  // Each modifier copies the whole row and returns the copy, so chains stay constexpr. Doc ends a
  // chain with a Key, and the conversion operator lets a row without Doc, such as kNumImage, be
  // used directly.
  Key k;
  // Reading a missing, empty or malformed value gives `v`, not the value
  // the model holds.
  constexpr With ReadsMissingAs(Typed v) const {
    With w = *this;
    w.k.reads_fallback = true;
    w.k.fallback = v.value;
    return w;
  }
  constexpr With Range(IntRange r) const {
    With w = *this;
    w.k.range = r;
    return w;
  }
  // The key changes nothing unless `flag` is true; `why` ("%s": the flag).
  constexpr With OnlyWhen(const Key& flag, const char* why) const {
    With w = *this;
    w.k.only_when = &flag;
    w.k.no_effect = why;
    return w;
  }
  // The names of `bits` are read and change nothing, `why`.
  constexpr With InertNames(unsigned bits, const char* why) const {
    With w = *this;
    w.k.inert_names = bits;
    w.k.no_effect = why;
    return w;
  }
  constexpr With MakesPrimitive() const {
    With w = *this;
    w.k.makes_primitive = true;
    return w;
  }
  constexpr With WrittenUnlessDefault() const {
    With w = *this;
    w.k.written = Written::kUnlessDefault;
    return w;
  }
  // Replaces the view mask wholesale; it does not add to kEveryView.
  constexpr With OnlyOn(unsigned views) const {
    With w = *this;
    w.k.views = views;
    return w;
  }
  constexpr With Unit(const char* unit) const {
    With w = *this;
    w.k.unit = unit;
    return w;
  }
  constexpr Key Doc(const char* doc) const {
    Key row = k;
    row.doc = doc;
    return row;
  }
  constexpr operator Key() const { return k; }
};

// Strings of a name table, made once.
template <const char* const* Names, int Count>
const std::string* Strings() {
  // One array per name table, built on the first call; the initialisation of a function-local
  // static runs once, even when threads race.
  static const std::array<std::string, Count> kStrings = [] {
    std::array<std::string, Count> s;
    for (int i = 0; i < Count; ++i) s[i] = Names[i];
    return s;
  }();
  return kStrings.data();
}

constexpr const char* kUnitTypeNames[] = {"percent", "abspixel", "dpipixel"};
constexpr const char* kXBaseTypeNames[] = {"left", "center", "right"};
constexpr const char* kYBaseTypeNames[] = {"top", "center", "bottom"};
constexpr const char* kJustificationNames[] = {"left", "center", "right"};
constexpr const char* kFillTypeNames[] = {
    "none",       "bdiagonal", "cross",  "diagcross", "fdiagonal",
    "horizontal", "vertical",  "opaque", "hollow"};
constexpr const char* kMergeModeNames[] = {"copy", "and", "or", "xor"};

// Works out the count from the array's size, so a name added to the list is counted without
// further edits; the third field is the Strings instantiation for the same array.
#define WM_NAME_TABLE(names)                                                \
  NameTable {                                                               \
    names, static_cast<int>(sizeof(names) / sizeof(names[0])),              \
        &Strings<names, static_cast<int>(sizeof(names) / sizeof(names[0]))> \
  }

}  // namespace

// These tables are outside the unnamed namespace, so rows and code elsewhere can refer to them.
constexpr NameTable kUnitTypes = WM_NAME_TABLE(kUnitTypeNames);
constexpr NameTable kXBaseTypes = WM_NAME_TABLE(kXBaseTypeNames);
constexpr NameTable kYBaseTypes = WM_NAME_TABLE(kYBaseTypeNames);
constexpr NameTable kJustifications = WM_NAME_TABLE(kJustificationNames);
constexpr NameTable kFillTypes = WM_NAME_TABLE(kFillTypeNames);
constexpr NameTable kMergeModes = WM_NAME_TABLE(kMergeModeNames);

#undef WM_NAME_TABLE

// --- Sections --------------------------------------------------------------

constexpr Section kDrawingSection = {"drawing", 0, true,
                                     ModelInstance::kSometimes, true};
// The second field numbers the view sections 0 to 5, in the same order kViewSections lists them;
// global sections carry -1.
constexpr Section kModelSection = {"model", 1, true, ModelInstance::kAlways,
                                   true};
constexpr Section kImageSection = {"image", 2, true, ModelInstance::kNever,
                                   true};
constexpr Section kDocumentSection = {"document", 3, true,
                                      ModelInstance::kNever, false};
constexpr Section kMarkupSection = {"markup", 4, false, ModelInstance::kNever,
                                    true};
constexpr Section kEcadSection = {"ecad", 5, true, ModelInstance::kNever, true};

constexpr Section kVersionSection = {"version", -1, false,
                                     ModelInstance::kNever, false};
constexpr Section kResolutionSection = {"resolution", -1, false,
                                        ModelInstance::kNever, false};
constexpr Section kMarginSection = {"margin", -1, false, ModelInstance::kNever,
                                    false};
constexpr Section kFormatSection = {"format", -1, false, ModelInstance::kNever,
                                    false};
constexpr Section kStyleSection = {"style", -1, false, ModelInstance::kNever,
                                   false};

// Both lists are searched by FindSection, view sections first.
const Section* const kViewSections[kNumViewSections] = {
    &kDrawingSection,  &kModelSection,  &kImageSection,
    &kDocumentSection, &kMarkupSection, &kEcadSection};
const Section* const kGlobalSections[kNumGlobalSections] = {
    &kVersionSection, &kResolutionSection, &kMarginSection, &kFormatSection,
    &kStyleSection};

// --- Legacy keys -----------------------------------------------------------

namespace {

// A present key set to a value as written, or to numbers of the legacy
// value (each the number at `a` minus the one at `b`; -1: none).
constexpr LegacySetting Set(const Key& key, const char* value) {
  // Literal settings use no numbers from the legacy value; the -1 pairs mark both numbers as
  // unused.
  return LegacySetting{&key, value, {{-1, -1}, {-1, -1}}};
}
// Number i of the setting is the legacy number at index a_i, minus the one at b_i when b_i is not
// -1. Example: SetNumbers(kDeltaXY, 2, 0, 3, 1) on "10,20,110,70" gives 110-10 and 70-20, that is
// 100, 50.
constexpr LegacySetting SetNumbers(const Key& key, int a0, int b0, int a1,
                                   int b1) {
  return LegacySetting{&key, nullptr, {{a0, b0}, {a1, b1}}};
}

// The array's length, taken from the template argument, so the count written next to each array
// always matches it.
template <size_t N>
constexpr int CountOf(const LegacySetting (&)[N]) {
  return static_cast<int>(N);
}
template <size_t N>
constexpr int CountOf(const LegacyCase (&)[N]) {
  return static_cast<int>(N);
}

constexpr const char kReplacing[] = " (replacing those keys)";

// The cases below, field by field (LegacyCase): how the value is matched
// (the word, or how many numbers and whether all or none), the settings;
// the lint's note, what it says of too few numbers and of a negative size;
// the guide's value, note, and what too few numbers do.

// "pos": centred, or a position in design pixels from the top left.
constexpr LegacySetting kPosCenter[] = {
    Set(kTextXBaseType, "center"), Set(kTextYBaseType, "center"),
    Set(kJustification, "center"), Set(kTextBaseXY, "0, 0")};
constexpr LegacySetting kPosAt[] = {
    Set(kTextUnitType, "dpipixel"), Set(kTextXBaseType, "left"),
    Set(kTextYBaseType, "top"), Set(kJustification, "left"),
    SetNumbers(kTextBaseXY, 0, -1, 1, -1)};
// The word case comes first because ReadLegacy always takes a kNumbers case. Any non-empty value
// other than "center" in any letter case reads as numbers, and "5" gives the position 5, 0.
constexpr LegacyCase kPosCases[] = {
    {LegacyCase::kWord, "center", 0, false, kPosCenter, CountOf(kPosCenter),
     kReplacing, nullptr, nullptr, "`center`, any letter case",
     "the unit is left as it is", nullptr},
    {LegacyCase::kNumbers, nullptr, 2, false, kPosAt, CountOf(kPosAt),
     kReplacing, "it is not \"x,y\" or \"center\", so missing numbers are 0",
     nullptr, "`x,y`", nullptr,
     "as `x,y`, each number that cannot be read being 0"},
};
constexpr Legacy kPosLegacy = {kPosCases, CountOf(kPosCases), nullptr, nullptr};

// "escapement": any number but 0 turns the text.
constexpr LegacySetting kEscapementTurns[] = {Set(kDiagonal, "true")};
// Only a value whose first number reads as non-zero sets anything; "0" or text with no number
// matches no case, so the legacy key adds no settings.
constexpr LegacyCase kEscapementCases[] = {
    {LegacyCase::kNonZero, nullptr, 1, false, kEscapementTurns,
     CountOf(kEscapementTurns), "; its number is not the angle", nullptr,
     nullptr, "a number other than 0",
     "the angle stays `angleN` (default 45): the number is not the angle",
     nullptr},
};
constexpr Legacy kEscapementLegacy = {
    kEscapementCases, CountOf(kEscapementCases),
    "only a number other than 0 makes the text diagonal", "0"};

// "frame": centred at the picture's own size, filling the area, or a box
// in design pixels.
constexpr LegacySetting kFrameCenter[] = {
    Set(kImageUnitType, "dpipixel"), Set(kImageXBaseType, "center"),
    Set(kImageYBaseType, "center"),  Set(kUseDeltaX, "false"),
    Set(kUseDeltaY, "false"),        Set(kIsotropic, "true")};
constexpr LegacySetting kFrameFull[] = {
    Set(kImageUnitType, "percent"), Set(kImageXBaseType, "center"),
    Set(kImageYBaseType, "center"), Set(kUseDeltaX, "true"),
    Set(kUseDeltaY, "true"),        Set(kDeltaXY, "100, 100"),
    Set(kIsotropic, "true")};
constexpr LegacySetting kFrameBox[] = {
    Set(kImageUnitType, "dpipixel"),  Set(kImageXBaseType, "left"),
    Set(kImageYBaseType, "top"),      SetNumbers(kImageBaseXY, 0, -1, 1, -1),
    Set(kUseDeltaX, "true"),          Set(kUseDeltaY, "true"),
    SetNumbers(kDeltaXY, 2, 0, 3, 1), Set(kIsotropic, "false")};
// The box case has all_or_none set, so a value with fewer than four numbers, such as "10,20,30",
// becomes 0,0,0,0. A full box "10,20,110,70" sets the base to 10, 20 and the size to 100, 50.
constexpr LegacyCase kFrameCases[] = {
    {LegacyCase::kWord, "center", 0, false, kFrameCenter, CountOf(kFrameCenter),
     kReplacing, nullptr, nullptr, "`center`, any letter case",
     "the picture at its own size; the base offset and `deltaxyN` stay",
     nullptr},
    {LegacyCase::kWord, "full", 0, false, kFrameFull, CountOf(kFrameFull),
     kReplacing, nullptr, nullptr, "`full`, any letter case",
     "the picture covers the whole available area, overflowing it in one "
     "direction",
     nullptr},
    {LegacyCase::kNumbers, nullptr, 4, true, kFrameBox, CountOf(kFrameBox),
     kReplacing,
     "it is not \"center\", \"full\" or a box \"x0,y0,x1,y1\", so it reads "
     "as 0,0,0,0",
     "its second corner lies left of or above the first", "`x0,y0,x1,y1`",
     "the picture stretched over the box",
     "as the box `0,0,0,0`: the picture is drawn 0 × 0, that is not at all"},
};
constexpr Legacy kFrameLegacy = {kFrameCases, CountOf(kFrameCases), nullptr,
                                 nullptr};

}  // namespace

// --- Keys ------------------------------------------------------------------
//
// One row per key, in the order the model reads them. What a row says
// beyond its place, name, kind of value and default is in `With`.

// The global sections.
constexpr Key kVersion =
    With{GlobalKey(kVersionSection, "number", Int(kDefaultVersion))}
        .ReadsMissingAs(Int(kUnstatedVersion))
        .Range(IntRange::kVersion)
        .Doc(
            "The format version. Write `2`. A definition that states no "
            "version is a version 1 definition (below).");
constexpr Key kResolution =
    With{GlobalKey(kResolutionSection, "dpi", Int(kDefaultResolution))}
        .Range(IntRange::kResolution)
        .Doc(
            "The **design resolution**: `dpipixel` lengths and the margins "
            "are pixels at this resolution ([Units](#units)). 0 or below "
            "counts as 300.");
constexpr Key kTopMargin =
    With{GlobalKey(kMarginSection, "top", Int(0))}
        .Range(IntRange::kMargin)
        .Doc(
            "The margins, in pixels at the design resolution, whatever "
            "unit the primitives use. Negative values are read as they are "
            "and widen the area past the page.");
constexpr Key kBottomMargin =
    With{GlobalKey(kMarginSection, "bottom", Int(0))}.Range(IntRange::kMargin);
constexpr Key kLeftMargin =
    With{GlobalKey(kMarginSection, "left", Int(0))}.Range(IntRange::kMargin);
constexpr Key kRightMargin =
    With{GlobalKey(kMarginSection, "right", Int(0))}.Range(IntRange::kMargin);
constexpr Key kDateFormat =
    With{GlobalKey(kFormatSection, "date", Text(WM_DEFAULT_DATE_FORMAT))}.Doc(
        "How `{date}` is written ([Variables](#variables-and-property-"
        "references)). An empty value gives an empty date.");
constexpr Key kTimeFormat =
    With{GlobalKey(kFormatSection, "time", Text(WM_DEFAULT_TIME_FORMAT))}.Doc(
        "How `{time}` is written.");
constexpr Key kPrintFirst =
    With{GlobalKey(kStyleSection, "wmprintfirst", Flag(false))}.Doc(
        "true puts the watermark *under* the view's content, false over it "
        "([Screen and paper](#screen-and-paper)).");

// A view section's own keys.
constexpr Key kNumText =
    With{PageKey("numtext", Int(0))}
        .Range(IntRange::kCount)
        .Doc("Added together, how far to look for primitives.");
constexpr Key kNumImage =
    With{PageKey("numimage", Int(0))}.Range(IntRange::kCount);

// A text primitive.
constexpr Key kText = With{TextKey("text", Text("Label"))}.MakesPrimitive().Doc(
    "What is shown; may hold variables and property references.");
constexpr Key kTextUnitType =
    With{TextKey("textunittype", Name(kUnitTypes, 2))}.Doc(
        "Unit of the base offset.");
constexpr Key kTextXBaseType =
    With{TextKey("textxbasetype", Name(kXBaseTypes, 0))}.Doc(
        "Horizontal anchor.");
constexpr Key kTextYBaseType =
    With{TextKey("textybasetype", Name(kYBaseTypes, 0))}.Doc(
        "Vertical anchor.");
constexpr Key kTextBaseXY = With{TextKey("textbasexy", Point(0, 0))}.Doc(
    "Base offset from the anchor, inward.");
constexpr Key kJustification =
    With{TextKey("justification", Name(kJustifications, 0))}.Doc(
        "How the lines are aligned inside the text's block. It does not "
        "move the block: to put a text at the right edge, use "
        "`textxbasetypeN=right`.");
constexpr Key kDiagonal = With{TextKey("diagonal", Flag(false))}.Doc(
    "true rotates the text by `angleN`.");
constexpr Key kAngle =
    With{TextKey("angle", Int(45))}
        .OnlyWhen(kDiagonal,
                  ": the text is turned only with %s=true, and is drawn "
                  "upright")
        .Unit("degrees")
        .Doc(
            "The rotation, counter-clockwise; used only when "
            "`diagonalN=true`. Negative angles turn clockwise.");
constexpr Key kColor = With{TextKey("color", Colour(128, 128, 128))}.Doc(
    "The text's colour (always opaque).");
constexpr Key kLegacyPos = LegacyKey(KeyPlace::kText, "pos", kPosLegacy);
constexpr Key kLegacyEscapement =
    LegacyKey(KeyPlace::kText, "escapement", kEscapementLegacy);
constexpr Key kFont = With{TextKey("font", Text("Arial"))}.Doc(
    "The font family. A family that is not installed is replaced by a "
    "metric-compatible or a plain face of its style, never by a decorative "
    "one; an empty name gives the default sans-serif face. See [Fonts and "
    "other scripts](#fonts-and-other-scripts).");
// Reading a missing or malformed size gives 10 whatever the model held, unlike keys without
// ReadsMissingAs, which keep the held value.
constexpr Key kSize =
    With{TextKey("size", Int(10))}
        .ReadsMissingAs(Int(10))
        .Range(IntRange::kFontSize)
        .Unit("points")
        .Doc(
            "The font size. It is in points at the device's resolution "
            "(*size* × dpi / 72 pixels): the text keeps its physical size on "
            "every device, whatever the unit and the design resolution. A "
            "size of 0 or below draws nothing.");
constexpr Key kBold = With{TextKey("bold", Flag(false))}
                          .ReadsMissingAs(Flag(false))
                          .Doc("Font style.");
constexpr Key kItalic = TextKey("italic", Flag(false));
constexpr Key kUnderline = TextKey("underline", Flag(false));
constexpr Key kStrikeout = TextKey("strikeout", Flag(false));
// Inert bits 0x0FE are names 1 to 7 of kFillTypes; only index 0 "none" and index 8 "hollow" stay
// active.
constexpr Key kFillType =
    With{TextKey("filltype", Name(kFillTypes, 0))}
        .ReadsMissingAs(Name(kFillTypes, 0))
        // Only "hollow" (outlines) is drawn otherwise than "none".
        .InertNames(0x0FEu,
                    " on the page: the text is drawn filled, as with \"none\"; "
                    "only \"hollow\" changes it (outlines)")
        .Doc(
            "`hollow` draws the outline of the letters only. Every other "
            "value draws filled letters; those names are kept for files "
            "that use them and have no other effect.");

// An image primitive.
constexpr Key kImage = With{ImageKey("image", Text(""))}.MakesPrimitive().Doc(
    "The picture: a path relative to the definition's folder (or to its "
    "URL), an absolute path, or an `http://` or `https://` URL. PNG or "
    "JPEG.");
constexpr Key kImageUnitType =
    With{ImageKey("imageunittype", Name(kUnitTypes, 2))}.Doc(
        "Unit of the base offset and the size.");
constexpr Key kImageXBaseType =
    With{ImageKey("imagexbasetype", Name(kXBaseTypes, 0))}.Doc(
        "Horizontal anchor.");
constexpr Key kImageYBaseType =
    With{ImageKey("imageybasetype", Name(kYBaseTypes, 0))}.Doc(
        "Vertical anchor.");
constexpr Key kImageBaseXY = With{ImageKey("imagebasexy", Point(0, 0))}.Doc(
    "Base offset; positive x moves right and positive y down, whatever the "
    "anchor.");
constexpr Key kUseDeltaX = With{ImageKey("usedeltax", Flag(false))}.Doc(
    "true: the width is the first number of `deltaxyN`, not the picture's "
    "own width.");
constexpr Key kUseDeltaY = With{ImageKey("usedeltay", Flag(false))}.Doc(
    "true: the height is the second number of `deltaxyN`.");
constexpr Key kDeltaXY = With{ImageKey("deltaxy", Size(0, 0))}.Doc(
    "The size to show the picture at, in the unit.");
constexpr Key kIsotropic = With{ImageKey("isotropic", Flag(true))}.Doc(
    "Keep the picture's proportions (below). Beware: `isotropicN=True` or "
    "any other malformed value is false, so the picture is stretched; only "
    "a missing or empty value gives true.");
// 0xE marks "and", "or" and "xor" (indices 1 to 3) as inert and leaves "copy" (0).
constexpr Key kMerge =
    With{ImageKey("merge", Name(kMergeModes, 0))}
        .InertNames(0xEu,
                    ": the picture is laid over the page as with \"copy\" "
                    "(its own transparency still shows)")
        .Doc(
            "Kept and written back, not used: every picture is drawn as it "
            "is.");
constexpr Key kLegacyFrame = LegacyKey(KeyPlace::kImage, "frame", kFrameLegacy);

#ifdef WATERMARK_TEST_KEY
// A key that only test builds have: the tests show that a row is all it
// takes for the model, the lint and the guide to know a key.
constexpr Key kTestShade = With{TextKey("shade", Int(0))}
                               .WrittenUnlessDefault()
                               .OnlyOn(1u << 0 | 1u << 1)
                               .Unit("percent")
                               .Doc("How much darker the text is drawn.");
#endif

namespace {

// Reading order: globals, page counts, text keys, then image keys. The test key sits among the
// text keys, so it reads with them.
const Key* const kKeys[] = {
    &kVersion,        &kResolution,
    &kTopMargin,      &kBottomMargin,
    &kLeftMargin,     &kRightMargin,
    &kDateFormat,     &kTimeFormat,
    &kPrintFirst,     &kNumText,
    &kNumImage,       &kText,
    &kTextUnitType,   &kTextXBaseType,
    &kTextYBaseType,  &kTextBaseXY,
    &kJustification,  &kDiagonal,
    &kAngle,          &kColor,
    &kLegacyPos,      &kLegacyEscapement,
    &kFont,           &kSize,
    &kBold,           &kItalic,
    &kUnderline,      &kStrikeout,
    &kFillType,
#ifdef WATERMARK_TEST_KEY
    &kTestShade,
#endif
    &kImage,          &kImageUnitType,
    &kImageXBaseType, &kImageYBaseType,
    &kImageBaseXY,    &kUseDeltaX,
    &kUseDeltaY,      &kDeltaXY,
    &kIsotropic,      &kMerge,
    &kLegacyFrame,
};

}  // namespace

// The count comes from the array's size, so the optional test row is counted only when it is
// compiled in.
KeyList AllKeys() { return KeyList{kKeys, sizeof kKeys / sizeof kKeys[0]}; }

// --- Finding sections and keys ---------------------------------------------

const Section* FindSection(std::string_view name) {
  // Returns the first section with this exact, case-sensitive name, or null.
  for (const Section* s : kViewSections) {
    if (name == s->name) return s;
  }
  for (const Section* s : kGlobalSections) {
    if (name == s->name) return s;
  }
  return nullptr;
}

const Key* FindGlobalKey(std::string_view section, std::string_view name) {
  for (const Key* k : AllKeys()) {
    // Checking the place first matters: only global rows have a section, and page and primitive
    // rows have a null section that would be dereferenced otherwise.
    if (k->place == KeyPlace::kGlobal && section == k->section->name &&
        name == k->name) {
      return k;
    }
  }
  return nullptr;
}

const Key* FindPageKey(std::string_view name) {
  for (const Key* k : AllKeys()) {
    if (k->place == KeyPlace::kPage && name == k->name) return k;
  }
  return nullptr;
}

// Text and image keys are searched together and the first row whose name matches is returned, so a
// primitive key name must not repeat across the two kinds.
const Key* FindPrimitiveKey(std::string_view name) {
  for (const Key* k : AllKeys()) {
    if ((k->place == KeyPlace::kText || k->place == KeyPlace::kImage) &&
        name == k->name) {
      return k;
    }
  }
  return nullptr;
}

// Every place other than kImage gives the text key, including the global and page places.
const Key& PrimitiveKeyOf(KeyPlace place) {
  return place == KeyPlace::kImage ? kImage : kText;
}

// Primitive keys take their index as a suffix, for example kAngle with index 3 gives "angle3";
// global and page names come back unchanged.
std::string KeyName(const Key& key, int index) {
  if (key.place != KeyPlace::kText && key.place != KeyPlace::kImage)
    return key.name;
  return key.name + std::to_string(index);
}

// --- Values as written -----------------------------------------------------

int NumbersIn(ValueType type) {
  // String, flag and name values have no comma-separated numbers, so they count 0.
  switch (type) {
    case ValueType::kInt:
      return 1;
    case ValueType::kPoint:
    case ValueType::kSize:
      return 2;
    case ValueType::kColour:
      return 3;
    case ValueType::kBox:
      return 4;
    case ValueType::kString:
    case ValueType::kFlag:
    case ValueType::kName:
      break;
  }
  return 0;
}

namespace {

// Clamps to the int range, for example 3000000000 becomes INT_MAX, so to_string writes a value
// that fits an int.
int Saturate(int64_t v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Widens the stored ints to the 64-bit form that WrittenValue takes.
std::string WrittenOf(const Key& key, const Value& v) {
  const int64_t n[4] = {v.n[0], v.n[1], v.n[2], v.n[3]};
  return WrittenValue(key, n, v.text);
}

}  // namespace

// Strings are written as their text (null gives ""), flags as "true" or "false", and names as
// their table entry; every other type is written as its NumbersIn numbers joined by ", ".
std::string WrittenValue(const Key& key, const int64_t* numbers,
                         const char* text) {
  switch (key.type) {
    case ValueType::kString:
      return text != nullptr ? text : "";
    case ValueType::kFlag:
      return numbers[0] != 0 ? "true" : "false";
    case ValueType::kName: {
      const int64_t i = numbers[0];
      // An index outside the table writes the first name rather than reading past the array.
      return key.names->names[i >= 0 && i < key.names->count ? i : 0];
    }
    default:
      break;
  }
  std::string out;
  for (int i = 0; i < NumbersIn(key.type); ++i) {
    int n = Saturate(numbers[i]);
    // Colour parts keep their low eight bits after saturation, for example 300 becomes 44 and -1
    // becomes 255.
    if (key.type == ValueType::kColour) n &= 0xFF;
    if (i > 0) out += ", ";
    out += std::to_string(n);
  }
  return out;
}

std::string WrittenInitial(const Key& key) {
  return WrittenOf(key, key.initial);
}

// A key that does not read missing values as a separate fallback falls back to its default.
std::string WrittenFallback(const Key& key) {
  return WrittenOf(key, key.reads_fallback ? key.fallback : key.initial);
}

// --- Legacy keys -----------------------------------------------------------

namespace {

// A setting's value as written, in numbers.
void NumbersOf(const Key& key, const char* value, int64_t* n) {
  n[0] = n[1] = 0;
  switch (key.type) {
    case ValueType::kFlag:
      n[0] = std::string_view(value) == "true" ? 1 : 0;
      return;
    case ValueType::kName:
      for (int i = 0; i < key.names->count; ++i) {
        if (std::string_view(value) == key.names->names[i]) n[0] = i;
      }
      return;
    default: {
      int scanned[2] = {0, 0};
      ScanInts(value, scanned, 2);
      n[0] = scanned[0];
      n[1] = scanned[1];
      return;
    }
  }
}

}  // namespace

// Returns an empty reading for a key with no legacy cases or for an empty value. Otherwise the
// cases are tried in order, and the first match supplies the settings, each with its numbers and
// written text.
LegacyReading ReadLegacy(const Key& key, const std::string& value) {
  LegacyReading reading;
  if (key.legacy == nullptr || value.empty()) return reading;
  int numbers[4] = {0, 0, 0, 0};
  int scanned = 0;
  // The loop stops at the first case taken, so order in a case list decides priority.
  for (int c = 0; c < key.legacy->count && reading.taken == nullptr; ++c) {
    const LegacyCase& option = key.legacy->cases[c];
    switch (option.match) {
      case LegacyCase::kWord:
        if (EqualsIgnoringAsciiCase(value, option.word))
          reading.taken = &option;
        break;
      case LegacyCase::kNonZero:
        if (ScanInts(value.c_str(), numbers, 1) == 1 && numbers[0] != 0)
          reading.taken = &option;
        break;
      case LegacyCase::kNumbers:
        scanned = ScanInts(value.c_str(), numbers, option.numbers);
        reading.complete = scanned >= option.numbers;
        // What the scan did not reach is 0; with all_or_none, all of it.
        for (int i = option.all_or_none && !reading.complete ? 0 : scanned;
             i < 4; ++i) {
          numbers[i] = 0;
        }
        reading.taken = &option;
        break;
    }
  }
  // No case matched: the reading has no settings.
  if (reading.taken == nullptr) return reading;
  for (int s = 0; s < reading.taken->count; ++s) {
    const LegacySetting& setting = reading.taken->settings[s];
    LegacyReading::Setting out{setting.key, {0, 0}, ""};
    // A literal value is converted with the key's own rules, so the written text is normalised:
    // for a name or flag it comes from the stored number, not from the literal as typed.
    if (setting.value != nullptr) {
      NumbersOf(*setting.key, setting.value, out.n);
    } else {
      for (int i = 0; i < 2; ++i) {
        const int a = setting.from[i][0];
        const int b = setting.from[i][1];
        // Subtracting in 64 bits cannot overflow, for example INT_MAX minus INT_MIN; WrittenValue
        // later saturates the result to the int range.
        out.n[i] = int64_t{numbers[a]} - (b >= 0 ? int64_t{numbers[b]} : 0);
        // Only a real difference can be negative, for example box "100,0,50,10" gives a width of
        // -50; copied numbers never set the flag.
        if (b >= 0 && out.n[i] < 0) reading.negative = true;
      }
    }
    out.written = WrittenValue(*setting.key, out.n, setting.value);
    reading.settings.push_back(std::move(out));
  }
  return reading;
}

}  // namespace definition
}  // namespace watermark
