#ifndef KCORE_LINE_WRITER_H_
#define KCORE_LINE_WRITER_H_

#include <string>

#include "kcore/file_writer.h"
#include "kcore/smart_ptr.h"

namespace kcore {

// Writes lines, each followed by LF, through a `FileWriter`, which it holds
// while it lives. Nothing in a line is escaped.
class LineWriter {
 public:
  explicit LineWriter(const SmartPtr<FileWriter>& writer) : writer_(writer) {}

  // Writes `line` and a LF. Returns false when the writer is missing or
  // the write failed.
  bool WriteLine(const std::string& line);

 private:
  SmartPtr<FileWriter> writer_;
};

}  // namespace kcore

#endif  // KCORE_LINE_WRITER_H_
