#ifndef KESTK_MULTI_ROOT_CONTAINER_H_
#define KESTK_MULTI_ROOT_CONTAINER_H_

#include <vector>

#include "kcore/smart_ptr.h"
#include "kestk/object.h"
#include "kestk/structure.h"

namespace kestk {

// The world's documents: the structures of everything open, one of which
// is the primary structure (the document being viewed). Viewer thread only.
class MultiRootContainer : public Object {
 public:
  static const ClassType CLASS_TYPE;

  MultiRootContainer();
  const ClassType& GetClassType() const override;

  // Adds `structure` (ignored when null or present already). The first
  // structure added becomes the primary one unless one is set.
  void AddStructure(const kcore::SmartPtr<Structure>& structure);
  // Makes `structure` the primary one, adding it when needed; null leaves
  // no primary structure.
  void SetPrimaryStructure(const kcore::SmartPtr<Structure>& structure);
  // Removes `structure`; when it was the primary one there is none after.
  void RemoveStructure(const kcore::SmartPtr<Structure>& structure);

  // Sets `structure` to the primary structure and returns true; when there
  // is none, empties `structure` and returns false.
  bool GetPrimaryStructure(kcore::SmartPtr<Structure>& structure) const;
  const std::vector<kcore::SmartPtr<Structure>>& GetStructures() const {
    return structures_;
  }

 protected:
  ~MultiRootContainer() override;

 private:
  std::vector<kcore::SmartPtr<Structure>> structures_;
  kcore::SmartPtr<Structure> primary_;
};

}  // namespace kestk

#endif  // KESTK_MULTI_ROOT_CONTAINER_H_
