#include "kcore/line_reader.h"

#include <algorithm>
#include <cstring>

#include "kcore/byte_search.h"
#include "kcore/file_reader.h"

namespace kcore {
namespace {
constexpr size_t kMinBuffer = 64 * 1024;
}  // namespace

LineReader::LineReader(FileReader* reader, int /*flags*/) : reader_(reader) {
  size_t size = kMinBuffer;
  if (reader != nullptr)
    size = std::max<size_t>(size, reader->GetBufferSizeHint());
  // One byte more than the capacity, for the NUL after a last line that
  // fills the buffer.
  buf_.resize(size + 1);
  eof_ = reader == nullptr;
}

size_t LineReader::Finder::Next(const char* buf, size_t from, size_t end,
                                char byte) {
  if (at != kNone && at >= from) return at;
  if (at == kNone && searched_to > from) from = searched_to;
  if (from < end) {
    const char* hit = FindByte(buf + from, end - from, byte);
    if (hit != nullptr) {
      at = static_cast<size_t>(hit - buf);
      return at;
    }
  }
  at = kNone;
  searched_to = end;
  return kNone;
}

void LineReader::Finder::Shift(size_t by) {
  if (at != kNone) {
    if (at >= by) {
      at -= by;
    } else {
      at = kNone;
      searched_to = 0;
    }
  } else {
    searched_to = searched_to >= by ? searched_to - by : 0;
  }
}

bool LineReader::Fill() {
  if (eof_) return false;
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    lf_.Shift(start_);
    cr_.Shift(start_);
    start_ = 0;
  }
  const size_t capacity = buf_.size() - 1;
  if (end_ == capacity) buf_.resize(capacity * 2 + 1);
  const size_t n = reader_->Read(buf_.data() + end_, buf_.size() - 1 - end_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

void LineReader::SkipByteOrderMark() {
  at_start_ = false;
  static constexpr char kBom[] = "\xEF\xBB\xBF";
  constexpr size_t kBomSize = sizeof kBom - 1;
  // Short reads are allowed: read until the mark can be told apart.
  while (end_ - start_ < kBomSize &&
         std::memcmp(buf_.data() + start_, kBom, end_ - start_) == 0 &&
         Fill()) {
  }
  if (end_ - start_ >= kBomSize &&
      std::memcmp(buf_.data() + start_, kBom, kBomSize) == 0) {
    start_ += kBomSize;
    skipped_bom_ = true;
  }
}

bool LineReader::ReadLine() {
  if (at_start_) SkipByteOrderMark();
  for (;;) {
    char* const base = buf_.data();
    const size_t lf = lf_.Next(base, start_, end_, '\n');
    const size_t limit = lf == kNone ? end_ : lf;
    const size_t cr = cr_.Next(base, start_, end_, '\r');
    const size_t term = cr < limit ? cr : limit;
    if (term < end_) {
      size_t next = term + 1;
      if (base[term] == '\r') {
        if (next == end_ && !eof_) {
          // A CR at the end of what was read: the next read may start with
          // the LF of a CRLF. Read on and look at the same CR again.
          Fill();
          continue;
        }
        if (next < end_ && base[next] == '\n') ++next;
      }
      base[term] = '\0';
      line_ = base + start_;
      length_ = term - start_;
      start_ = next;
      return true;
    }
    if (!Fill()) {
      if (start_ == end_) {
        line_ = empty_;
        empty_[0] = '\0';
        length_ = 0;
        return false;
      }
      buf_[end_] = '\0';
      line_ = buf_.data() + start_;
      length_ = end_ - start_;
      start_ = end_;
      return true;
    }
  }
}

}  // namespace kcore
