#ifndef TESTS_SUPPORT_PHOTO_H_
#define TESTS_SUPPORT_PHOTO_H_

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"

namespace testsupport {

// A photo-like picture of 24 bits: gradients with grain, the same on every
// call, so that how a JPEG of it is coded shows in its size.
kcore::SmartPtr<kestimg::Frame> Photo(unsigned width, unsigned height);

}  // namespace testsupport

#endif  // TESTS_SUPPORT_PHOTO_H_
