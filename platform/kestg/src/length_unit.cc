/*
 * Maps unit codes to abbreviations and back through one table indexed by the code, where slot 0
 * holds the empty string and parsing never matches it.
 */
#include "kgeom/length_unit.h"

#include <cstring>

namespace kgeom {
namespace {
constexpr const char* kAbbreviations[] = {"", "mm", "cm", "m", "in", "ft"};
constexpr unsigned char kCount =
    sizeof(kAbbreviations) / sizeof(kAbbreviations[0]);
}  // namespace

const char* LengthUnit::GetAbbreviation(unsigned char unit) {
  // A code past the table, such as 6, gives the empty string rather than reading out of bounds.
  return unit < kCount ? kAbbreviations[unit] : "";
}

unsigned char LengthUnit::FromAbbreviation(const char* abbreviation) {
  if (abbreviation == nullptr || *abbreviation == '\0') return UNKNOWN;
  for (unsigned char u = 1; u < kCount; ++u) {
    if (std::strcmp(kAbbreviations[u], abbreviation) == 0) return u;
  }
  return UNKNOWN;
}

}  // namespace kgeom
