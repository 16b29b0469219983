#ifndef KESTMU_LOCATION_H_
#define KESTMU_LOCATION_H_

#include "kgeom/geometry.h"

namespace kestmu {

// Where a model stands, in its model's coordinate space (ModelBase). The
// 2D drawing uses x and y; z is kept for the model's owner.
class Location {
 public:
  // The origin.
  Location() = default;

  const kgeom::DPoint3D& GetPos() const { return pos_; }
  void SetPos(const kgeom::DPoint3D& pos) { pos_ = pos; }

 private:
  kgeom::DPoint3D pos_;
};

}  // namespace kestmu

#endif  // KESTMU_LOCATION_H_
