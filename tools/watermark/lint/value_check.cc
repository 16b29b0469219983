/*
 * Checks single definition values the way the component's getters would read them, and adds a
 * finding for each value that reads differently from how it looks. CheckValue dispatches on the
 * rule's value type: text keys go to CheckString, flags to CheckFlag, named values to CheckEnum
 * and numeric kinds to CheckNumbers. CheckNumbers relies on ScanNumbers, which repeats the
 * component's integer scan step by step so it can also tell where the scan stopped and whether a
 * number was saturated. ReadIntValue shares that scan, and CheckTextVariables separately walks the
 * braced words of a text.
 */
#include "tools/watermark/lint/value_check.h"

#include <cstdint>
#include <set>
#include <string>

#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/session/page_variable_names.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/definition_names.h"
#include "watermark/inifile/value_scan.h"

namespace wmtool {
namespace {

namespace def = watermark::definition;
using def::IntRange;
using def::Key;
using def::ValueType;

// The white space that "%d" skips.
bool IsScanSpace(char c) {
  // These are the six characters isspace accepts in the C locale, the set that "%d" skips before a
  // number.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The two flag values.
constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

// The number that the text at `p` spells (white space, sign, digits),
// without the saturation of the scanner; large values stop growing well
// beyond the int range.
int64_t SpelledNumber(const char* p) {
  while (IsScanSpace(*p)) ++p;
  bool negative = false;
  // A '+' leaves negative false and a '-' sets it; the pointer moves past either sign.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  // Once v reaches 2^40 further digits are ignored, so v cannot overflow; any such value is far
  // outside int, which is all the comparison with the scanned number needs.
  constexpr int64_t kCap = int64_t{1} << 40;
  for (; IsDigit(*p); ++p) {
    if (v < kCap) v = v * 10 + (*p - '0');
  }
  return negative ? -v : v;
}

// Joins the first n values with ", ", e.g. {255, 0, 16} gives "255, 0, 16".
std::string JoinNumbers(const int* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(v[i]);
  }
  return out;
}

// The form of a value with several numbers, for messages.
const char* FormOf(ValueType kind) {
  switch (kind) {
    case ValueType::kPoint:
      return "a point \"x,y\"";
    case ValueType::kSize:
      return "a size \"width,height\"";
    case ValueType::kBox:
      return "a box \"x0,y0,x1,y1\"";
    case ValueType::kColour:
      return "a colour \"red,green,blue\"";
    default:
      return "a number";
  }
}

// The thing after which trailing text is ignored, for messages.
const char* NounOf(ValueType kind) {
  switch (kind) {
    case ValueType::kPoint:
      return "point";
    case ValueType::kSize:
      return "size";
    case ValueType::kBox:
      return "box";
    case ValueType::kColour:
      return "colour";
    default:
      return "number";
  }
}

bool HasBlankBeforeComma(const std::string& value) {
  // Starts at 1 because a comma at 0 has nothing before it; "10 ,20" returns true, since the scan
  // wants the comma directly after the digits.
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ',' && IsScanSpace(value[i - 1])) return true;
  }
  return false;
}

void Add(FindingList* out, int64_t line, std::string message) {
  out->Add(line, std::move(message));
}

void CheckIntRule(const Key& rule, const std::string& key, int v, int64_t line,
                  FindingList* out) {
  const std::string n = std::to_string(v);
  // Each range checks only the bound it names; values within it add nothing.
  switch (rule.range) {
    case IntRange::kAny:
      return;
    case IntRange::kVersion:
      // Any version other than 1 or 2 gets a finding, including 0 and negative values.
      if (v != 1 && v != 2) {
        Add(out, line,
            "version " + n +
                " is neither 1 nor 2; the component reads the definition as "
                "version 2, ignoring legacy keys");
      }
      return;
    case IntRange::kResolution:
      // Zero counts as not positive here, so a resolution of 0 gets the finding.
      if (v <= 0) {
        Add(out, line,
            "design resolution " + n + " is not positive; the component uses " +
                def::WrittenInitial(rule) + " instead");
      }
      return;
    case IntRange::kMargin:
      if (v < 0) {
        Add(out, line,
            "margin " + key + " is " + n +
                "; a negative margin moves primitives past that edge of the "
                "page");
      }
      return;
    case IntRange::kCount:
      if (v < 0) {
        Add(out, line,
            key + " is " + n +
                "; a negative count lowers the number of primitive indexes "
                "read");
      }
      return;
    case IntRange::kFontSize:
      if (v < 1) {
        Add(out, line,
            "font size " + n + " in " + key +
                " is not positive, so the text is not drawn");
      }
      return;
  }
}

void CheckNumbers(const Key& rule, const std::string& key,
                  const LocatedEntry& entry, FindingList* out) {
  // want is the count of numbers the type holds, as NumbersIn gives it; the scan reads no more
  // than that.
  const int want = def::NumbersIn(rule.type);
  const ScannedNumbers scan = ScanNumbers(entry.value, want);
  const std::string value = Quote(entry.value);
  // Too few numbers means the component uses the fallback, so no range, trailing or colour finding
  // is added for the same value.
  if (scan.count < want) {
    std::string message = value + " is not " + FormOf(rule.type) + " for " +
                          key + "; the component reads " +
                          def::WrittenFallback(rule);
    if (want > 1 && HasBlankBeforeComma(entry.value))
      message += " (no blank may come before a comma)";
    Add(out, entry.line, std::move(message));
    return;
  }
  // Copies the scanned values so that masking the colour parts leaves scan.values intact for the
  // comparison below.
  int read[4] = {scan.values[0], scan.values[1], scan.values[2],
                 scan.values[3]};
  if (rule.type == ValueType::kColour) {
    // Keeps the low 8 bits of each of the first three parts: 300 reads as 44 and -1 as 255.
    for (int i = 0; i < 3; ++i) read[i] = read[i] & 0xff;
  }
  const std::string reads = JoinNumbers(read, want);
  if (scan.out_of_range) {
    Add(out, entry.line,
        value + " in " + key + " is out of range; the component reads " +
            reads);
  }
  if (scan.trailing) {
    Add(out, entry.line,
        value + " in " + key + " has text after the " + NounOf(rule.type) +
            "; the component reads " + reads);
  }
  // A saturated colour part already has its out-of-range finding, so it is not reported again as
  // outside 0-255.
  if (rule.type == ValueType::kColour && !scan.out_of_range) {
    bool outside = false;
    for (int i = 0; i < 3; ++i) outside = outside || read[i] != scan.values[i];
    if (outside) {
      Add(out, entry.line,
          value + " in " + key + " is outside 0-255; the component reads " +
              reads);
    }
  }
  // The range rule sees the unmasked first number; only kInt values are range-checked.
  if (rule.type == ValueType::kInt)
    CheckIntRule(rule, key, scan.values[0], entry.line, out);
}

std::string NameList(const Key& rule) {
  std::string out;
  for (int i = 0; i < rule.names->count; ++i) {
    if (i > 0) out += ", ";
    out += rule.names->names[i];
  }
  return out;
}

void CheckEnum(const Key& rule, const std::string& key,
               const LocatedEntry& entry, FindingList* out) {
  const def::NameTable& names = *rule.names;
  for (int i = 0; i < names.count; ++i) {
    // An exact, case-sensitive match with a table name is accepted with no finding.
    if (entry.value == names.names[i]) return;
  }
  const std::string meant = TrimBlanks(entry.value);
  std::string message = Quote(entry.value) + " is not a value of " + key;
  std::string suggestion;
  // The first table name equal to the trimmed value ignoring case becomes the suggestion; when
  // there is one, the full list of names is left out of the message.
  for (int i = 0; i < names.count && suggestion.empty(); ++i) {
    if (EqualsIgnoringCase(meant, names.names[i])) suggestion = names.names[i];
  }
  if (suggestion.empty()) message += " (" + NameList(rule) + ")";
  message += "; the component reads \"" + def::WrittenFallback(rule) + "\"";
  if (!suggestion.empty()) message += " (did you mean \"" + suggestion + "\"?)";
  Add(out, entry.line, std::move(message));
}

void CheckFlag(const std::string& key, const LocatedEntry& entry,
               FindingList* out) {
  // Only the exact lowercase words pass; "True " is trimmed and lowered to "true" and offered as
  // the suggestion.
  if (entry.value == kTrue || entry.value == kFalse) return;
  const std::string meant = ToLowerAscii(TrimBlanks(entry.value));
  std::string message = Quote(entry.value) + " is not a flag value of " + key +
                        "; the component reads " + kFalse;
  if (meant == kTrue || meant == kFalse) {
    message += " (did you mean \"" + meant + "\"?)";
  } else {
    message += " (write \"true\" or \"false\")";
  }
  Add(out, entry.line, std::move(message));
}

void CheckString(const Key& rule, const std::string& key,
                 const LocatedEntry& entry, FindingList* out) {
  // A blank inside quotes was meant; one straight after '=' seldom is.
  if (!entry.raw_value.empty() && IsBlank(entry.raw_value[0])) {
    Add(out, entry.line,
        "the blank after \"=\" is part of " + key + ": " + Quote(entry.value));
  }
  // The formats of the date and time variables.
  const char* variable = &rule == &def::kDateFormat   ? def::kDateVariable
                         : &rule == &def::kTimeFormat ? def::kTimeVariable
                                                      : nullptr;
  if (entry.value.empty() && variable != nullptr) {
    Add(out, entry.line,
        key + " is empty, so \"" + def::Braced(variable) +
            "\" shows nothing; without this line the default \"" +
            def::WrittenFallback(rule) + "\" is used");
  }
}

bool IsVariable(const std::string& word) {
  for (const char* v : def::kVariables) {
    if (word == v) return true;
  }
  return false;
}

}  // namespace

ScannedNumbers ScanNumbers(const std::string& value, int want) {
  ScannedNumbers scan;
  // c_str makes the number scan stop at a NUL byte, while the trailing loop below runs to
  // value.size(), so a NUL after the numbers counts as trailing text.
  const char* const begin = value.c_str();
  const char* p = begin;
  // The steps of watermark::ScanInts, keeping where the scan ends.
  for (int i = 0; i < want && i < 4; ++i) {
    if (i > 0) {
      // The comma must come straight after the previous number; a blank before it ends the scan
      // with count short.
      if (*p != ',') return scan;
      ++p;
    }
    const char* const start = p;
    int n = 0;
    // On failure count stays at the numbers already stored, and trailing is never set.
    if (!watermark::ScanInt(p, &n)) return scan;
    scan.values[i] = n;
    scan.count = i + 1;
    // The spelled value differs from the stored one only when the scanner saturated it:
    // "3000000000" is stored clamped but spelled as 3000000000.
    if (SpelledNumber(start) != n) scan.out_of_range = true;
  }
  for (size_t i = static_cast<size_t>(p - begin); i < value.size(); ++i) {
    if (!IsScanSpace(value[i])) {
      scan.trailing = true;
      break;
    }
  }
  return scan;
}

int ReadIntValue(const LocatedEntry* entry, int fallback) {
  // "abc" gives the fallback since no number is stored; "12abc" gives 12, since trailing text does
  // not matter here.
  if (entry == nullptr || entry->value.empty()) return fallback;
  const ScannedNumbers scan = ScanNumbers(entry->value, 1);
  return scan.count == 1 ? scan.values[0] : fallback;
}

void CheckValue(const Key& rule, const std::string& key,
                const LocatedEntry& entry, FindingList* out) {
  // Keys with a legacy entry are reported elsewhere; checking them here would report them twice.
  if (rule.legacy != nullptr) return;  // described on their own
  if (rule.type == ValueType::kString) {
    CheckString(rule, key, entry, out);
    return;
  }
  // Text keys are checked even when empty, because an empty date or time format matters; typed
  // keys are not.
  if (entry.value.empty()) return;  // the default, as for a missing key
  switch (rule.type) {
    case ValueType::kFlag:
      CheckFlag(key, entry, out);
      return;
    case ValueType::kName:
      CheckEnum(rule, key, entry, out);
      return;
    case ValueType::kInt:
    case ValueType::kPoint:
    case ValueType::kSize:
    case ValueType::kBox:
    case ValueType::kColour:
      CheckNumbers(rule, key, entry, out);
      return;
    case ValueType::kString:
      return;
  }
}

void CheckTextVariables(const std::string& key, const LocatedEntry& entry,
                        bool document_view, FindingList* out) {
  const std::string& text = entry.value;
  std::set<std::string> reported;
  // For "{a{date}" the search finds '{' at 2 before any '}', restarts there and takes "{date}"
  // from 2 to 7.
  size_t open = text.find('{');
  while (open != std::string::npos) {
    const size_t next = text.find_first_of("{}", open + 1);
    // An opening brace with no later brace of either kind ends the scan.
    if (next == std::string::npos) break;
    if (text[next] == '{') {  // "{a{date}": the inner brace starts the word
      open = next;
      continue;
    }
    const std::string word = text.substr(open, next - open + 1);
    const std::string inner = word.substr(1, word.size() - 2);
    // Each distinct braced word is reported once per entry, so "{x} {x}" gives one finding.
    if (reported.insert(word).second) {
      if (inner == kPageVariable || inner == kPagesVariable) {
        Add(out, entry.line,
            Quote(word) + " in " + key + " is filled in only by watermark " +
                "stamp (" +
                (inner == kPageVariable ? "the page's number"
                                        : "the document's page count") +
                "); the viewer shows it as written");
      } else if (!IsVariable(inner)) {
        std::string message = Quote(word) + " in " + key +
                              " is not a variable and is shown as written";
        // A word such as "{ Date}" gets a suggestion when its trimmed, lowered form is a known
        // variable.
        const std::string meant = ToLowerAscii(TrimBlanks(inner));
        if (IsVariable(meant))
          message += " (did you mean \"{" + meant + "}\"?)";
        Add(out, entry.line, std::move(message));
      } else if (document_view &&
                 (inner == def::kCrVariable || inner == def::kLfVariable)) {
        Add(out, entry.line,
            Quote(word) + " in " + key +
                " is shown as written: the document view does not replace "
                "line breaks");
      }
    }
    // Resumes after the closing brace, so a '}' never starts a word.
    open = text.find('{', next + 1);
  }
}

}  // namespace wmtool
