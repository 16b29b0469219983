#ifndef WATERMARK_DATA_DEFINITION_NAMES_H_
#define WATERMARK_DATA_DEFINITION_NAMES_H_

// The vocabulary of a watermark definition file, stated once: its section
// and key names, the names of its enumerated values (in the order of the
// enumerations they spell), the defaults a reader falls back to, and the
// text variables. The component reads and writes with these names; the
// command's lint checks definitions against them.
//
// Header only, and nothing but constants and one helper, so that code
// outside the component can use it without linking the component.

#include <array>
#include <cstddef>
#include <string>

namespace watermark {
namespace definition {

// The number of names in a table.
template <size_t N>
constexpr int CountOf(const char* const (&)[N]) {
  return static_cast<int>(N);
}

// The names of a table as strings, for IniFile's enumerated values.
template <size_t N>
std::array<std::string, N> NameStrings(const char* const (&names)[N]) {
  std::array<std::string, N> strings;
  for (size_t i = 0; i < N; ++i) strings[i] = names[i];
  return strings;
}

// The key of a primitive: `name` followed by `index` in decimal, as "%d"
// writes it ("text3", "imagebasexy12").
inline std::string IndexedKey(const char* name, int index) {
  return name + std::to_string(index);
}

// --- Sections -------------------------------------------------------------

// One section per view type, in the order of WMData::EViewType.
inline constexpr const char* kViewSections[] = {"drawing",  "model",  "image",
                                                "document", "markup", "ecad"};
inline constexpr int kNumViewSections = CountOf(kViewSections);

inline constexpr char kVersionSection[] = "version";
inline constexpr char kResolutionSection[] = "resolution";
inline constexpr char kMarginSection[] = "margin";
inline constexpr char kFormatSection[] = "format";
inline constexpr char kStyleSection[] = "style";

// --- Keys of the global sections ------------------------------------------

inline constexpr char kVersionKey[] = "number";           // [version]
inline constexpr char kResolutionKey[] = "dpi";           // [resolution]
inline constexpr char kTopMarginKey[] = "top";            // [margin]
inline constexpr char kBottomMarginKey[] = "bottom";      // [margin]
inline constexpr char kLeftMarginKey[] = "left";          // [margin]
inline constexpr char kRightMarginKey[] = "right";        // [margin]
inline constexpr char kDateFormatKey[] = "date";          // [format]
inline constexpr char kTimeFormatKey[] = "time";          // [format]
inline constexpr char kPrintFirstKey[] = "wmprintfirst";  // [style]

// --- Keys of a view section -----------------------------------------------

// How many primitive indexes of each kind the page reads.
inline constexpr char kNumTextKey[] = "numtext";
inline constexpr char kNumImageKey[] = "numimage";

// The keys of a primitive, each followed by the primitive's index
// (IndexedKey).

// Where a primitive is anchored: its unit, its anchors and its base point.
struct AnchorKeys {
  const char* unit_type;
  const char* x_base_type;
  const char* y_base_type;
  const char* base_xy;
};
inline constexpr AnchorKeys kTextAnchorKeys = {"textunittype", "textxbasetype",
                                               "textybasetype", "textbasexy"};
inline constexpr AnchorKeys kImageAnchorKeys = {
    "imageunittype", "imagexbasetype", "imageybasetype", "imagebasexy"};

// A text primitive.
inline constexpr char kTextKey[] = "text";
inline constexpr char kJustificationKey[] = "justification";
inline constexpr char kDiagonalKey[] = "diagonal";
inline constexpr char kAngleKey[] = "angle";
inline constexpr char kColorKey[] = "color";
inline constexpr char kFontKey[] = "font";
inline constexpr char kSizeKey[] = "size";
inline constexpr char kBoldKey[] = "bold";
inline constexpr char kItalicKey[] = "italic";
inline constexpr char kUnderlineKey[] = "underline";
inline constexpr char kStrikeoutKey[] = "strikeout";
inline constexpr char kFillTypeKey[] = "filltype";
// Read only from a version-1 definition.
inline constexpr char kLegacyPositionKey[] = "pos";
inline constexpr char kLegacyEscapementKey[] = "escapement";

// An image primitive.
inline constexpr char kImageKey[] = "image";
inline constexpr char kUseDeltaXKey[] = "usedeltax";
inline constexpr char kUseDeltaYKey[] = "usedeltay";
inline constexpr char kDeltaXYKey[] = "deltaxy";
inline constexpr char kIsotropicKey[] = "isotropic";
inline constexpr char kMergeKey[] = "merge";
// Read only from a version-1 definition.
inline constexpr char kLegacyFrameKey[] = "frame";

// The legacy position and frame value that centres a primitive, and the
// frame value that fills the page (any letter case).
inline constexpr char kLegacyCenter[] = "center";
inline constexpr char kLegacyFull[] = "full";

// --- Enumerated values, in the order of their enumerations -----------------

// WMDataPrimitive::EUnitType, EXBaseType, EYBaseType.
inline constexpr const char* kUnitTypeNames[] = {"percent", "abspixel",
                                                 "dpipixel"};
inline constexpr const char* kXBaseTypeNames[] = {"left", "center", "right"};
inline constexpr const char* kYBaseTypeNames[] = {"top", "center", "bottom"};
// WMDataTextPrimitive::EJustification, EFillType.
inline constexpr const char* kJustificationNames[] = {"left", "center",
                                                      "right"};
inline constexpr const char* kFillTypeNames[] = {
    "none",       "bdiagonal", "cross",  "diagcross", "fdiagonal",
    "horizontal", "vertical",  "opaque", "hollow"};
// WMDataImagePrimitive::EMergeMode.
inline constexpr const char* kMergeModeNames[] = {"copy", "and", "or", "xor"};

inline constexpr int kNumUnitTypes = CountOf(kUnitTypeNames);
inline constexpr int kNumXBaseTypes = CountOf(kXBaseTypeNames);
inline constexpr int kNumYBaseTypes = CountOf(kYBaseTypeNames);
inline constexpr int kNumJustifications = CountOf(kJustificationNames);
inline constexpr int kNumFillTypes = CountOf(kFillTypeNames);
inline constexpr int kNumMergeModes = CountOf(kMergeModeNames);

// The flag values; any other value reads as false.
inline constexpr char kTrue[] = "true";
inline constexpr char kFalse[] = "false";

// --- Defaults ----------------------------------------------------------------

// The version of a definition that states none.
inline constexpr int kUnstatedVersion = 1;
// The version of a model made in memory, and the one written.
inline constexpr int kDefaultVersion = 2;
inline constexpr int kDefaultResolution = 300;
inline constexpr int kDefaultMargin = 0;
// (Also as literals, for the character arrays that WMDataGlobal exports.)
#define WM_DEFAULT_DATE_FORMAT "%B %d, %Y"
#define WM_DEFAULT_TIME_FORMAT "%I:%M%p"
inline constexpr char kDefaultDateFormat[] = WM_DEFAULT_DATE_FORMAT;
inline constexpr char kDefaultTimeFormat[] = WM_DEFAULT_TIME_FORMAT;
inline constexpr bool kDefaultPrintFirst = false;
inline constexpr int kDefaultCount = 0;  // numtext, numimage

// A fresh primitive: indexes into the name tables above, and values.
inline constexpr int kDefaultUnitType = 2;   // "dpipixel"
inline constexpr int kDefaultXBaseType = 0;  // "left"
inline constexpr int kDefaultYBaseType = 0;  // "top"
inline constexpr int kDefaultBaseXY[2] = {0, 0};

inline constexpr char kDefaultText[] = "Label";
inline constexpr char kDefaultFont[] = "Arial";
inline constexpr int kDefaultFontSize = 10;
inline constexpr int kDefaultAngle = 45;
inline constexpr int kDefaultColor[3] = {128, 128, 128};  // red, green, blue
inline constexpr int kDefaultJustification = 0;           // "left"
inline constexpr int kDefaultFillType = 0;                // "none"
inline constexpr bool kDefaultDiagonal = false;
inline constexpr bool kDefaultFontStyle = false;  // bold, italic, underline,
                                                  // strikeout
inline constexpr int kDefaultLegacyEscapement = 0;

inline constexpr int kDefaultDeltaXY[2] = {0, 0};
inline constexpr bool kDefaultUseDelta = false;  // usedeltax, usedeltay
inline constexpr bool kDefaultIsotropic = true;
inline constexpr int kDefaultMergeMode = 0;  // "copy"

// --- Text variables
// ------------------------------------------------------------

// Written between braces in a text ("{date}").
inline constexpr char kRootCompNameVariable[] = "rootcompname";
inline constexpr char kCompNameVariable[] = "compname";
inline constexpr char kCompPathVariable[] = "comppath";
inline constexpr char kFileNameVariable[] = "filename";
inline constexpr char kUserNameVariable[] = "username";
inline constexpr char kTabVariable[] = "tab";
inline constexpr char kCrVariable[] = "cr";
inline constexpr char kLfVariable[] = "lf";
inline constexpr char kTimeVariable[] = "time";
inline constexpr char kDateVariable[] = "date";
inline constexpr char kUnitsVariable[] = "units";
inline constexpr const char* kVariables[] = {
    kRootCompNameVariable, kCompNameVariable, kCompPathVariable,
    kFileNameVariable,     kUserNameVariable, kTabVariable,
    kCrVariable,           kLfVariable,       kTimeVariable,
    kDateVariable,         kUnitsVariable};

// "{name}", as a variable stands in a text.
inline std::string Braced(const char* name) {
  return std::string("{") + name + "}";
}

}  // namespace definition
}  // namespace watermark

#endif  // WATERMARK_DATA_DEFINITION_NAMES_H_
