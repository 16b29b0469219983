#ifndef KCORE_LOCALIZER_H_
#define KCORE_LOCALIZER_H_

#include <string>

namespace kcore {

// Looks up the texts of one message catalog by message id. The platform
// holds the catalog "kestbase:kestmodulesStrings".
class Localizer {
 public:
  // What `LocalizeMessage` gives when a message is missing.
  enum ActionOnFailure : int {
    kReturnEmpty = 0,  // the empty text
    kReturnId = 1,     // the message id itself
  };

  // The catalog named `catalog` ("library:table"); a catalog the platform
  // does not hold has no messages.
  explicit Localizer(const char* catalog);

  // The text of message `id` (a NUL-terminated string).
  std::string LocalizeMessage(const char* id, ActionOnFailure action) const;

 private:
  std::string catalog_;
};

}  // namespace kcore

#endif  // KCORE_LOCALIZER_H_
