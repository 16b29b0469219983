#ifndef KCORE_TIME_H_
#define KCORE_TIME_H_

#include <ctime>
#include <optional>
#include <string>

namespace kcore {

// An instant, to the second.
class Time {
 public:
  // Now; or the fixed instant when the platform's user has set one.
  Time();
  explicit Time(std::time_t seconds) : seconds_(seconds) {}

  std::time_t GetSeconds() const { return seconds_; }

  // The instant in local time, formatted with the strftime conversion
  // specifiers of `format` (as in "%B %d, %Y" or "%I:%M%p"). An empty
  // format gives the empty text.
  std::string ToLocalTimeString(const std::string& format) const;

  // Fixes the clock that `Time()` reads, for reproducible output; an empty
  // value gives back the real clock. Thread-safe.
  static void SetFixedNow(std::optional<std::time_t> seconds);

  // Parses "YYYY-MM-DDTHH:MM:SS" as a local time. Empty when the text is
  // not of that form or names no valid instant.
  static std::optional<std::time_t> ParseLocal(const std::string& text);

 private:
  std::time_t seconds_;
};

}  // namespace kcore

#endif  // KCORE_TIME_H_
