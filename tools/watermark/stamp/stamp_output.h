#ifndef TOOLS_WATERMARK_STAMP_STAMP_OUTPUT_H_
#define TOOLS_WATERMARK_STAMP_STAMP_OUTPUT_H_

#include <cstddef>
#include <string>

#include "kcore/atomic_file.h"
#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// Where a stamped file goes, opened before the work so that an output
// that cannot be written is found first, and written as it is made
// (kcore::AtomicFile): a file replaced whole or not at all when committed,
// or standard output ("-"), which gets the whole output only once it is
// committed. Destroyed before Commit, it leaves nothing behind.
class StampOutput : public ByteSink {
 public:
  // Opens `path` ("-" for standard output). Returns false with a one-line
  // reason naming it in `error`.
  bool Open(const std::string& path, std::string* error);

  bool Write(const char* data, size_t size) override {
    return file_.Write(data, size);
  }
  bool WriteFrom(int fd, uint64_t offset, uint64_t size) override {
    return file_.WriteFrom(fd, offset, size);
  }
  std::string Error() const override { return file_.Error(); }

  // Puts the output in place. Returns false with a one-line reason in
  // `error` when it cannot; nothing is then left of it.
  bool Commit(std::string* error) { return file_.Commit(error); }

 private:
  kcore::AtomicFile file_;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_STAMP_OUTPUT_H_
