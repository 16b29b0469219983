/*
 * Looks up a message's text by catalog and id in a table built into the library, with a fallback
 * when nothing matches.
 */
#include "kcore/localizer.h"

#include <cstring>

namespace kcore {
namespace {

struct Message {
  const char* catalog;
  const char* id;
  const char* text;
};

// The platform's catalogs.
constexpr Message kMessages[] = {
    {"kestbase:kestmodulesStrings", "301", "3D Model"},
};

}  // namespace

Localizer::Localizer(const char* catalog)
    : catalog_(catalog != nullptr ? catalog : "") {}

std::string Localizer::LocalizeMessage(const char* id,
                                       ActionOnFailure action) const {
  if (id != nullptr) {
    for (const Message& m : kMessages) {
      if (catalog_ == m.catalog && std::strcmp(id, m.id) == 0) return m.text;
    }
  }
  // With no match, or a null id, kReturnId gives back the id itself and any other action gives an
  // empty string.
  return action == kReturnId && id != nullptr ? std::string(id) : std::string();
}

}  // namespace kcore
