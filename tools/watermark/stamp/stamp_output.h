#ifndef TOOLS_WATERMARK_STAMP_STAMP_OUTPUT_H_
#define TOOLS_WATERMARK_STAMP_STAMP_OUTPUT_H_

#include <cstddef>
#include <string>

#include "kcore/atomic_file.h"
#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// Where a stamped file goes, opened before the work so that an output
// that cannot be written is found first, and written as it is made: a
// file replaced whole or not at all when committed (kcore::AtomicFile),
// or standard output ("-"), which gets the whole output only once it is
// committed (an unnamed file in the temporary folder holds it meanwhile,
// so that a failure writes nothing there either). Destroyed before
// Commit, it leaves nothing behind.
class StampOutput : public ByteSink {
 public:
  StampOutput() = default;
  ~StampOutput() override;
  StampOutput(const StampOutput&) = delete;
  StampOutput& operator=(const StampOutput&) = delete;

  // Opens `path` ("-" for standard output). Returns false with a one-line
  // reason naming it in `error`.
  bool Open(const std::string& path, std::string* error);

  bool Write(const char* data, size_t size) override;
  std::string Error() const override;

  // Puts the output in place. Returns false with a one-line reason in
  // `error` when it cannot; nothing is then left of it.
  bool Commit(std::string* error);

 private:
  std::string path_;
  kcore::AtomicFile file_;
  int held_ = -1;  // standard output's, until committed
  int failure_ = 0;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_STAMP_OUTPUT_H_
