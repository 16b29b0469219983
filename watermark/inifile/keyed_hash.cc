#include "watermark/inifile/keyed_hash.h"

#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace watermark {
namespace {

// The secret, drawn on first use; 0 until then.
std::atomic<uint64_t> g_secret{0};

// Draws the secret once: of threads that draw at the same time, the first
// to store its draw wins, and all use that one.
__attribute__((noinline, cold)) uint64_t DrawSecret() {
  uint64_t s = static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  // The system's random source; without it, the clock alone.
  uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) == sizeof random)
    s ^= random;
  if (s == 0) s = 1;
  uint64_t expected = 0;
  if (!g_secret.compare_exchange_strong(expected, s, std::memory_order_relaxed))
    return expected;
  return s;
}

inline uint64_t Secret() {
  const uint64_t s = g_secret.load(std::memory_order_relaxed);
  return s != 0 ? s : DrawSecret();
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

constexpr uint64_t k0 = 0xa0761d6478bd642full;
constexpr uint64_t k1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t k2 = 0x8ebc6af09c88c6e3ull;

// Up to eight bytes as one word: four to eight in two overlapping halves,
// fewer byte by byte.
inline uint64_t Short(const char* p, size_t n) {
  if (n >= 4) return (Load32(p) << 32) | Load32(p + n - 4);
  if (n == 0) return 0;
  const auto byte = [p](size_t i) {
    return uint64_t{static_cast<unsigned char>(p[i])};
  };
  return (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1);
}

}  // namespace

// Names in definitions are short: up to 16 bytes are read as two words
// (overlapping when fewer) and mixed in two products, both words keyed with
// the secret; longer names eight bytes at a step.
uint64_t KeyedHash(std::string_view bytes) {
  const uint64_t secret = Secret();
  const uint64_t secret2 = ((secret << 32) | (secret >> 32)) ^ k2;
  const char* p = bytes.data();
  size_t n = bytes.size();
  if (n <= 16) {
    const uint64_t a = n > 8 ? Load64(p) : Short(p, n);
    const uint64_t b = n > 8 ? Load64(p + n - 8) : 0;
    const unsigned __int128 m =
        static_cast<unsigned __int128>(a ^ secret) * (b ^ secret2);
    return Fold(static_cast<uint64_t>(m) ^ k0 ^ n,
                static_cast<uint64_t>(m >> 64) ^ k1);
  }
  uint64_t h = secret ^ Fold(n ^ k0, k1);
  for (; n > 8; n -= 8, p += 8) h = Fold(h ^ Load64(p), k1);
  return Fold(h ^ Short(p, n) ^ k2, secret2 | 1);
}

}  // namespace watermark
