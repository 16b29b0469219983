#ifndef KGEOM_LENGTH_UNIT_H_
#define KGEOM_LENGTH_UNIT_H_

namespace kgeom {

// Units of length, as the viewer shows them. Unit values are bytes.
class LengthUnit {
 public:
  static constexpr unsigned char UNKNOWN = 0;
  static constexpr unsigned char MILLIMETER = 1;
  static constexpr unsigned char CENTIMETER = 2;
  static constexpr unsigned char METER = 3;
  static constexpr unsigned char INCH = 4;
  static constexpr unsigned char FOOT = 5;

  // The abbreviation of `unit` ("mm", "cm", "m", "in", "ft"); empty for
  // UNKNOWN and for values that name no unit.
  static const char* GetAbbreviation(unsigned char unit);
  // The unit whose abbreviation is `abbreviation`; UNKNOWN when none is.
  static unsigned char FromAbbreviation(const char* abbreviation);
};

}  // namespace kgeom

#endif  // KGEOM_LENGTH_UNIT_H_
