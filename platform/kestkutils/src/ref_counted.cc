/*
 * Deletes the object itself when told its references have reached zero.
 */
#include "kcore/ref_counted.h"

namespace kcore {

RefCounted::~RefCounted() = default;

void RefCounted::OnZeroReferences() const { delete this; }

}  // namespace kcore
