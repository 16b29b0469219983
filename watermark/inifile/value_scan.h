#ifndef WATERMARK_INIFILE_VALUE_SCAN_H_
#define WATERMARK_INIFILE_VALUE_SCAN_H_

#include <cstdint>

namespace watermark {

// Scanners for the numbers of definition values. They follow the standard
// library's scanf conversions on a NUL-terminated text, except that a
// number beyond the int range saturates at INT_MIN or INT_MAX instead of
// being undefined.

// "%d": white space, an optional sign, one or more decimal digits. On
// success stores the number and moves `p` just after the digits.
bool ScanInt(const char*& p, int* out);

// "%d,%d,..." with up to `n` numbers, no white space before a comma.
// Returns how many numbers were stored, as scanf counts its conversions.
int ScanInts(const char* p, int* out, int n);

// "dword:%x": the literal prefix, white space, an optional sign, an
// optional "0x", hexadecimal digits. The number is taken as an unsigned
// 32-bit value, saturating at 0xffffffff; a minus sign negates it modulo
// 2^32.
bool ScanDword(const char* p, uint32_t* out);

}  // namespace watermark

#endif  // WATERMARK_INIFILE_VALUE_SCAN_H_
