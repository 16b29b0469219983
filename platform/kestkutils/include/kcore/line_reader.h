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

  // The first place of one byte value at or after a given place of the
  // buffer, kept between lines: each byte of the buffer is searched at most
  // once for it, however the lines end.
  struct Finder {
    size_t at = kNone;       // the place found, or kNone
    size_t searched_to = 0;  // with kNone: none in the buffer before this
    // The first `byte` in buf[from, end), or kNone.
    size_t Next(const char* buf, size_t from, size_t end, char byte);
    // The buffer's bytes moved `by` places to the front.
    void Shift(size_t by);
  };

  // Reads more input after the unconsumed bytes; false at the end. Moves
  // the unconsumed bytes to the front of the buffer first.
  bool Fill();
  // Before the first line: skips a byte-order mark at the start.
  void SkipByteOrderMark();

  FileReader* reader_;
  std::vector<char> buf_;  // buf_[start_, end_) is unread input
  size_t start_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  // The next LF and CR: a file of LF lines is searched once for each, not
  // once for CRs in every line, and lines ended by lone CRs do not search
  // the rest of the buffer again for every line.
  Finder lf_;
  Finder cr_;
  char empty_[1] = {'\0'};
  char* line_ = empty_;
  size_t length_ = 0;
  bool at_start_ = true;
  bool skipped_bom_ = false;
};

}  // namespace kcore

#endif  // KCORE_LINE_READER_H_
