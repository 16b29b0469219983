#ifndef KCORE_BYTE_SEARCH_H_
#define KCORE_BYTE_SEARCH_H_

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kcore {

// The first `byte` in [p, p + n), or nullptr: memchr, with its first 64
// bytes searched inline, for the short distances of lines and their fields,
// where a call costs more than the search. Farther on, memchr.
inline const char* FindByte(const char* p, size_t n, char byte) {
#if defined(__SSE2__)
  constexpr size_t kInline = 64;
  const __m128i wanted = _mm_set1_epi8(byte);
  size_t i = 0;
  for (; i + 16 <= n && i < kInline; i += 16) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted));
    if (hits != 0) return p + i + static_cast<size_t>(__builtin_ctz(hits));
  }
  if (i < kInline) {
    for (; i < n; ++i) {
      if (p[i] == byte) return p + i;
    }
    return nullptr;
  }
  return static_cast<const char*>(std::memchr(p + i, byte, n - i));
#else
  return static_cast<const char*>(std::memchr(p, byte, n));
#endif
}

}  // namespace kcore

#endif  // KCORE_BYTE_SEARCH_H_
