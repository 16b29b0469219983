/*
 * Builds a reproducible 24-bit test picture: per-channel gradients across x and y plus
 * pseudo-random grain from a fixed seed.
 */
#include "support/photo.h"

#include "gtest/gtest.h"

namespace testsupport {

kcore::SmartPtr<kestimg::Frame> Photo(unsigned width, unsigned height) {
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  EXPECT_TRUE(frame->AllocDirect(width, height, 24));
  unsigned seed = 12345;
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = frame->GetRow(y);
    for (unsigned x = 0; x < width; ++x) {
      for (unsigned c = 0; c < 3; ++c) {
        // A linear congruential step, wrapping modulo 2^32 in unsigned arithmetic.
        seed = seed * 1103515245u + 12345u;
        const unsigned base = x * (c + 1) * 255 / width + y * 200 / height;
        // base % 224 is at most 223 and the grain at most 31, so the sum stays within a byte (at
        // most 254).
        row[3 * x + c] = static_cast<unsigned char>(base % 224 + seed % 32);
      }
    }
  }
  return frame;
}

}  // namespace testsupport
