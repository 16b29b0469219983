#ifndef KESTMU_MODEL_BASE_H_
#define KESTMU_MODEL_BASE_H_

#include <cstdint>

#include "kcore/ref_counted.h"

namespace kestmu {

class ModelContainer;
class Visitor;

// How the coordinates of a model (positions and sizes) map to the page it
// is drawn on. Font sizes are always points, whatever the space.
enum CoordinateSpace : uint32_t {
  // Device pixels, y running downwards from the top edge of the page.
  kSpaceDeviceDown = 0,
  // Points (1/72 inch), y running upwards from the bottom edge; drawn at
  // points × dpi / 72 device pixels.
  kSpacePointsUp = 1,
  // Device pixels, y running upwards from the bottom edge: device
  // y = page height − model y. The space of markups, and the default.
  kSpaceDevicePixelsUp = 2,
};

// A markup model: one thing a markup shows (a text, an image) or a
// container of such things. Reference counted: a container holds a
// reference to each of its models, and the last release destroys a model.
// A model belongs to at most one container at a time.
//
// Four properties are common to every model:
//   coordinate space  (32 bits)  a CoordinateSpace value; a model in any
//                                other space is not drawn. Default
//                                kSpaceDevicePixelsUp.
//   hidden            (8 bits)   non-zero: the model (for a container, with
//                                everything in it) is not drawn and is not
//                                hit. Default 0.
//   layer             (32 bits)  drawing order: models of a lower layer are
//                                drawn first, those of one layer in
//                                container order. Default 0.
//   user data         (64 bits)  a value for the model's owner; the
//                                platform never reads it. Default 0.
//
// Not thread-safe: models are set up and drawn on one thread at a time.
class ModelBase : public kcore::RefCounted {
 public:
  ModelBase(const ModelBase&) = delete;
  ModelBase& operator=(const ModelBase&) = delete;

  // Calls the visit of this model's kind on `visitor`.
  virtual void AcceptVisitor(Visitor& visitor) = 0;

  // The model after this one in its container; null for the last one and
  // for a model in no container.
  ModelBase* GetNextModel() const { return next_; }
  // The container that holds this model, or null. Uncounted: the container
  // clears it when it lets the model go.
  ModelContainer* GetContainer() const { return container_; }

  uint32_t GetCoordinateSpace() const { return coordinate_space_; }
  void SetCoordinateSpace(uint32_t space) { coordinate_space_ = space; }

  bool IsHidden() const { return hidden_ != 0; }
  void SetHidden(uint8_t hidden) { hidden_ = hidden; }

  uint32_t GetLayer() const { return layer_; }
  void SetLayer(uint32_t layer) { layer_ = layer; }

  uint64_t GetUserData() const { return user_data_; }
  void SetUserData(uint64_t data) { user_data_ = data; }

  // A model may also live on the stack or as a member as long as nothing
  // counts references to it.
  ~ModelBase() override;

 protected:
  ModelBase();

 private:
  friend class ModelContainer;

  uint32_t coordinate_space_ = kSpaceDevicePixelsUp;
  uint8_t hidden_ = 0;
  uint32_t layer_ = 0;
  uint64_t user_data_ = 0;

  // Links kept by the container that holds the model.
  ModelBase* next_ = nullptr;
  ModelContainer* container_ = nullptr;
};

}  // namespace kestmu

#endif  // KESTMU_MODEL_BASE_H_
