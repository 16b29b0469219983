#ifndef WATERMARK_DATA_DEFINITION_NAMES_H_
#define WATERMARK_DATA_DEFINITION_NAMES_H_

// The text variables of a watermark definition, and the defaults of its
// global settings that the exported classes state as constants
// (WMDataGlobal). The sections and keys themselves, with every other
// default, are the rows of the key table (definition_keys.h).
//
// Header only, and nothing but constants and one helper, so that code
// outside the component can use it without linking the component.

#include <string>

namespace watermark {
namespace definition {

// --- Defaults of the global settings -----------------------------------------

// The version of a definition that states none.
inline constexpr int kUnstatedVersion = 1;
// The version of a model made in memory, and the one written.
inline constexpr int kDefaultVersion = 2;
inline constexpr int kDefaultResolution = 300;
// (As literals, for the character arrays that WMDataGlobal exports.)
#define WM_DEFAULT_DATE_FORMAT "%B %d, %Y"
#define WM_DEFAULT_TIME_FORMAT "%I:%M%p"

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
// The variables that name the model instance a view shows.
inline constexpr const char* kModelInstanceVariables[] = {
    kRootCompNameVariable, kCompNameVariable, kCompPathVariable};

// "{name}", as a variable stands in a text.
inline std::string Braced(const char* name) {
  return std::string("{") + name + "}";
}

}  // namespace definition
}  // namespace watermark

#endif  // WATERMARK_DATA_DEFINITION_NAMES_H_
