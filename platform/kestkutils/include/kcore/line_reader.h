#ifndef KCORE_LINE_READER_H_
#define KCORE_LINE_READER_H_

#include <cstddef>
#include <vector>

namespace kcore {

class FileReader;

// Splits the bytes of a `FileReader` into lines. A line ends at LF, at
// CRLF or at a lone CR; the terminator is not part of the line. A last line
// without a terminator is a line too; input that ends with a terminator has
// no empty line after it. Lines may be of any length, and their bytes are
// kept as they are, NUL bytes included. A UTF-8 byte-order mark (EF BB BF)
// at the very start of the input is skipped, as editors that write one mean
// it: it is not part of the first line.
//
// "reader" must stay alive and open while the line reader is used.
class LineReader {
 public:
  // `flags` is reserved (0).
  LineReader(FileReader* reader, int flags);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads the next line. Returns false at the end of the input (or when the
  // reader fails); the buffer then holds an empty line.
  bool ReadLine();

  // The current line, NUL-terminated, writable up to its terminating NUL.
  // Valid until the next `ReadLine`. `GetLength` counts the line's bytes
  // (the line may hold NUL bytes of its own).
  char* GetBuffer() { return line_; }
  size_t GetLength() const { return length_; }

  // Whether the input began with a byte-order mark that was skipped; known
  // after the first `ReadLine`.
  bool SkippedByteOrderMark() const { return skipped_bom_; }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Reads more input after the unconsumed bytes; false at the end. Moves
  // the unconsumed bytes to the front of the buffer first.
  bool Fill();
  // The index of the first LF at or after start_, or kNone.
  size_t NextLf();
  // Before the first line: skips a byte-order mark at the start.
  void SkipByteOrderMark();

  FileReader* reader_;
  std::vector<char> buf_;  // buf_[start_, end_) is unread input
  size_t start_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  // The first LF found at or after start_ (kNone: none in the buffer up to
  // lf_searched_to_), kept so that lines ended by lone CRs do not search
  // the rest of the buffer again for every line.
  size_t lf_ = kNone;
  size_t lf_searched_to_ = 0;
  char empty_[1] = {'\0'};
  char* line_ = empty_;
  size_t length_ = 0;
  bool at_start_ = true;
  bool skipped_bom_ = false;
};

}  // namespace kcore

#endif  // KCORE_LINE_READER_H_
