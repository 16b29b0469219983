#include "watermark/inifile/keyed_hash.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>

namespace watermark {
namespace {

uint64_t Secret() {
  static const uint64_t secret = [] {
    uint64_t s = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // The system's random source; without it, the clock alone.
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) == sizeof random)
      s ^= random;
    return s;
  }();
  return secret;
}

// The 128-bit product of a and b, its halves folded into 64 bits.
inline uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// Eight bytes at a step. Names in definitions are short, so the last step
// reads its up to eight bytes in two overlapping halves rather than byte by
// byte.
uint64_t KeyedHash(std::string_view bytes) {
  constexpr uint64_t k0 = 0xa0761d6478bd642full;
  constexpr uint64_t k1 = 0xe7037ed1a0b428dbull;
  constexpr uint64_t k2 = 0x8ebc6af09c88c6e3ull;
  const uint64_t secret = Secret();
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint64_t h = secret ^ Fold(n ^ k0, k1);
  for (; n > 8; n -= 8, p += 8) h = Fold(h ^ Load64(p), k1);
  uint64_t last = 0;
  if (n >= 4) {
    last = (Load32(p) << 32) | Load32(p + n - 4);
  } else if (n > 0) {
    const auto byte = [p](size_t i) {
      return uint64_t{static_cast<unsigned char>(p[i])};
    };
    last = (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1);
  }
  return Fold(h ^ last ^ k2, (secret ^ k2) | 1);
}

}  // namespace watermark
