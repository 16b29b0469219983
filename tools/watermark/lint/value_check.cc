#include "tools/watermark/lint/value_check.h"

#include <cstdint>
#include <set>
#include <string>

#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/stamp/page_variable_names.h"
#include "watermark/data/definition_names.h"
#include "watermark/inifile/value_scan.h"

namespace wmtool {
namespace {

namespace names = watermark::definition;

// The white space that "%d" skips.
bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number that the text at `p` spells (white space, sign, digits),
// without the saturation of the scanner; large values stop growing well
// beyond the int range.
int64_t SpelledNumber(const char* p) {
  while (IsScanSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  constexpr int64_t kCap = int64_t{1} << 40;
  for (; IsDigit(*p); ++p) {
    if (v < kCap) v = v * 10 + (*p - '0');
  }
  return negative ? -v : v;
}

std::string JoinNumbers(const int* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(v[i]);
  }
  return out;
}

// The form of a value with several numbers, for messages.
const char* FormOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kPoint:
      return "a point \"x,y\"";
    case ValueKind::kSize:
      return "a size \"width,height\"";
    case ValueKind::kBox:
      return "a box \"x0,y0,x1,y1\"";
    case ValueKind::kColour:
      return "a colour \"red,green,blue\"";
    default:
      return "a number";
  }
}

// The thing after which trailing text is ignored, for messages.
const char* NounOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kPoint:
      return "point";
    case ValueKind::kSize:
      return "size";
    case ValueKind::kBox:
      return "box";
    case ValueKind::kColour:
      return "colour";
    default:
      return "number";
  }
}

int WantedNumbers(ValueKind kind) {
  switch (kind) {
    case ValueKind::kPoint:
    case ValueKind::kSize:
      return 2;
    case ValueKind::kBox:
      return 4;
    case ValueKind::kColour:
      return 3;
    default:
      return 1;
  }
}

bool HasBlankBeforeComma(const std::string& value) {
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ',' && IsScanSpace(value[i - 1])) return true;
  }
  return false;
}

void Add(FindingList* out, int64_t line, std::string message) {
  out->Add(line, std::move(message));
}

void CheckIntRule(const KeyRule& rule, const std::string& key, int v,
                  int64_t line, FindingList* out) {
  const std::string n = std::to_string(v);
  switch (rule.rule) {
    case IntRule::kAny:
      return;
    case IntRule::kVersion:
      if (v != 1 && v != 2) {
        Add(out, line,
            "version " + n +
                " is neither 1 nor 2; the component reads the definition as "
                "version 2, ignoring legacy keys");
      }
      return;
    case IntRule::kResolution:
      if (v <= 0) {
        Add(out, line,
            "design resolution " + n + " is not positive; the component uses " +
                std::to_string(names::kDefaultResolution) + " instead");
      }
      return;
    case IntRule::kMargin:
      if (v < 0) {
        Add(out, line,
            "margin " + key + " is " + n +
                "; a negative margin moves primitives past that edge of the "
                "page");
      }
      return;
    case IntRule::kCount:
      if (v < 0) {
        Add(out, line,
            key + " is " + n +
                "; a negative count lowers the number of primitive indexes "
                "read");
      }
      return;
    case IntRule::kFontSize:
      if (v < 1) {
        Add(out, line,
            "font size " + n + " in " + key +
                " is not positive, so the text is not drawn");
      }
      return;
  }
}

void CheckNumbers(const KeyRule& rule, const std::string& key,
                  const LocatedEntry& entry, FindingList* out) {
  const int want = WantedNumbers(rule.kind);
  const ScannedNumbers scan = ScanNumbers(entry.value, want);
  const std::string value = Quote(entry.value);
  if (scan.count < want) {
    std::string message = value + " is not " + FormOf(rule.kind) + " for " +
                          key + "; the component reads " + rule.fallback;
    if (want > 1 && HasBlankBeforeComma(entry.value))
      message += " (no blank may come before a comma)";
    Add(out, entry.line, std::move(message));
    return;
  }
  int read[4] = {scan.values[0], scan.values[1], scan.values[2],
                 scan.values[3]};
  if (rule.kind == ValueKind::kColour) {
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
        value + " in " + key + " has text after the " + NounOf(rule.kind) +
            "; the component reads " + reads);
  }
  if (rule.kind == ValueKind::kColour && !scan.out_of_range) {
    bool outside = false;
    for (int i = 0; i < 3; ++i) outside = outside || read[i] != scan.values[i];
    if (outside) {
      Add(out, entry.line,
          value + " in " + key + " is outside 0-255; the component reads " +
              reads);
    }
  }
  if (rule.kind == ValueKind::kInt)
    CheckIntRule(rule, key, scan.values[0], entry.line, out);
}

std::string NameList(const KeyRule& rule) {
  std::string out;
  for (int i = 0; i < rule.count; ++i) {
    if (i > 0) out += ", ";
    out += rule.names[i];
  }
  return out;
}

void CheckEnum(const KeyRule& rule, const std::string& key,
               const LocatedEntry& entry, FindingList* out) {
  for (int i = 0; i < rule.count; ++i) {
    if (entry.value == rule.names[i]) return;
  }
  const std::string meant = TrimBlanks(entry.value);
  std::string message = Quote(entry.value) + " is not a value of " + key;
  std::string suggestion;
  for (int i = 0; i < rule.count && suggestion.empty(); ++i) {
    if (EqualsIgnoringCase(meant, rule.names[i])) suggestion = rule.names[i];
  }
  if (suggestion.empty()) message += " (" + NameList(rule) + ")";
  message += std::string("; the component reads \"") + rule.fallback + "\"";
  if (!suggestion.empty()) message += " (did you mean \"" + suggestion + "\"?)";
  Add(out, entry.line, std::move(message));
}

void CheckFlag(const std::string& key, const LocatedEntry& entry,
               FindingList* out) {
  if (entry.value == names::kTrue || entry.value == names::kFalse) return;
  const std::string meant = ToLowerAscii(TrimBlanks(entry.value));
  std::string message = Quote(entry.value) + " is not a flag value of " + key +
                        "; the component reads " + names::kFalse;
  if (meant == names::kTrue || meant == names::kFalse) {
    message += " (did you mean \"" + meant + "\"?)";
  } else {
    message += " (write \"true\" or \"false\")";
  }
  Add(out, entry.line, std::move(message));
}

void CheckString(const KeyRule& rule, const std::string& key,
                 const LocatedEntry& entry, FindingList* out) {
  // A blank inside quotes was meant; one straight after '=' seldom is.
  if (!entry.raw_value.empty() && IsBlank(entry.raw_value[0])) {
    Add(out, entry.line,
        "the blank after \"=\" is part of " + key + ": " + Quote(entry.value));
  }
  if (entry.value.empty() &&
      (key == names::kDateFormatKey || key == names::kTimeFormatKey) &&
      rule.primitive == PrimitiveKind::kNone) {
    Add(out, entry.line,
        key + " is empty, so \"{" + key +
            "}\" shows nothing; without this line the default \"" +
            rule.fallback + "\" is used");
  }
}

bool IsVariable(const std::string& word) {
  for (const char* v : names::kVariables) {
    if (word == v) return true;
  }
  return false;
}

}  // namespace

ScannedNumbers ScanNumbers(const std::string& value, int want) {
  ScannedNumbers scan;
  const char* const begin = value.c_str();
  const char* p = begin;
  // The steps of watermark::ScanInts, keeping where the scan ends.
  for (int i = 0; i < want && i < 4; ++i) {
    if (i > 0) {
      if (*p != ',') return scan;
      ++p;
    }
    const char* const start = p;
    int n = 0;
    if (!watermark::ScanInt(p, &n)) return scan;
    scan.values[i] = n;
    scan.count = i + 1;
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

int ReadIntValue(const LocatedEntry* entry, int def) {
  if (entry == nullptr || entry->value.empty()) return def;
  const ScannedNumbers scan = ScanNumbers(entry->value, 1);
  return scan.count == 1 ? scan.values[0] : def;
}

void CheckValue(const KeyRule& rule, const std::string& key,
                const LocatedEntry& entry, FindingList* out) {
  if (rule.kind == ValueKind::kString) {
    CheckString(rule, key, entry, out);
    return;
  }
  if (entry.value.empty()) return;  // the default, as for a missing key
  switch (rule.kind) {
    case ValueKind::kFlag:
      CheckFlag(key, entry, out);
      return;
    case ValueKind::kEnum:
      CheckEnum(rule, key, entry, out);
      return;
    case ValueKind::kInt:
    case ValueKind::kPoint:
    case ValueKind::kSize:
    case ValueKind::kBox:
    case ValueKind::kColour:
      CheckNumbers(rule, key, entry, out);
      return;
    case ValueKind::kString:
    case ValueKind::kLegacy:
      return;
  }
}

void CheckTextVariables(const std::string& key, const LocatedEntry& entry,
                        bool document_view, FindingList* out) {
  const std::string& text = entry.value;
  std::set<std::string> reported;
  size_t open = text.find('{');
  while (open != std::string::npos) {
    const size_t next = text.find_first_of("{}", open + 1);
    if (next == std::string::npos) break;
    if (text[next] == '{') {  // "{a{date}": the inner brace starts the word
      open = next;
      continue;
    }
    const std::string word = text.substr(open, next - open + 1);
    const std::string inner = word.substr(1, word.size() - 2);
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
        const std::string meant = ToLowerAscii(TrimBlanks(inner));
        if (IsVariable(meant))
          message += " (did you mean \"{" + meant + "}\"?)";
        Add(out, entry.line, std::move(message));
      } else if (document_view &&
                 (inner == names::kCrVariable || inner == names::kLfVariable)) {
        Add(out, entry.line,
            Quote(word) + " in " + key +
                " is shown as written: the document view does not replace "
                "line breaks");
      }
    }
    open = text.find('{', next + 1);
  }
}

}  // namespace wmtool
