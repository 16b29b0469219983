#include "kcore/time.h"

#include <atomic>
#include <cstdio>
#include <limits>
#include <vector>

namespace kcore {
namespace {

// The fixed instant, or kUnset. std::time_t is a 64-bit integer here.
constexpr std::time_t kUnset = std::numeric_limits<std::time_t>::min();
std::atomic<std::time_t> g_fixed_now{kUnset};

}  // namespace

Time::Time() {
  const std::time_t fixed = g_fixed_now.load(std::memory_order_relaxed);
  seconds_ = fixed != kUnset ? fixed : std::time(nullptr);
}

void Time::SetFixedNow(std::optional<std::time_t> seconds) {
  g_fixed_now.store(seconds ? *seconds : kUnset, std::memory_order_relaxed);
}

std::string Time::ToLocalTimeString(const std::string& format) const {
  if (format.empty()) return {};
  std::tm tm{};
  if (localtime_r(&seconds_, &tm) == nullptr) return {};
  // strftime reports 0 both for a result that does not fit and for an
  // empty result; grow until it fits, within a bound set by the format.
  const size_t bound = 256 + format.size() * 64;
  char small[256];
  size_t n = std::strftime(small, sizeof small, format.c_str(), &tm);
  if (n > 0) return std::string(small, n);
  std::vector<char> buf(sizeof small);
  while (buf.size() < bound) {
    buf.resize(buf.size() * 4);
    n = std::strftime(buf.data(), buf.size(), format.c_str(), &tm);
    if (n > 0) return std::string(buf.data(), n);
  }
  return {};
}

std::optional<std::time_t> Time::ParseLocal(const std::string& text) {
  int y, mo, d, h, mi, s;
  char tail;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h,
                  &mi, &s, &tail) != 6) {
    return std::nullopt;
  }
  if (text.size() != 19 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
      mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  if (tm.tm_mday != d || tm.tm_mon != mo - 1)
    return std::nullopt;  // 31 February
  return t;
}

}  // namespace kcore
