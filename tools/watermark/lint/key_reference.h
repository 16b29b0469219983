#ifndef TOOLS_WATERMARK_LINT_KEY_REFERENCE_H_
#define TOOLS_WATERMARK_LINT_KEY_REFERENCE_H_

#include <string>

namespace wmtool {

// The guide's key reference (docs/definitions.md), made from the rows of
// the component's key table (watermark/data/definition_keys.h): one
// Markdown table for each of these, each line ending in '\n'.
enum class KeyReference {
  kGlobal,  // the global sections' keys: section, key, kind, default, meaning
  kPage,    // a view section's own keys
  kText,    // a text primitive's keys
  kImage,   // an image primitive's keys
  kLegacy,  // the legacy keys, each value they take and what it becomes
};

std::string MakeKeyReference(KeyReference which);

// The name of a reference in the guide's markers, which stand on lines of
// their own around each table:
//   <!-- key reference: text -->
//   ...
//   <!-- end of key reference -->
const char* KeyReferenceName(KeyReference which);

// `guide` with the table between each pair of markers made anew; tables
// whose markers are missing are left out. `*missing` (when given) gets
// the names of those, separated by blanks.
std::string UpdateKeyReferences(const std::string& guide,
                                std::string* missing = nullptr);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_KEY_REFERENCE_H_
