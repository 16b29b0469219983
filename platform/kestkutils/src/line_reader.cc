#include "kcore/line_reader.h"

#include <algorithm>
#include <cstring>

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

bool LineReader::Fill() {
  if (eof_) return false;
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    if (lf_ != kNone) {
      if (lf_ >= start_) {
        lf_ -= start_;
      } else {
        lf_ = kNone;
        lf_searched_to_ = 0;
      }
    } else {
      lf_searched_to_ =
          lf_searched_to_ >= start_ ? lf_searched_to_ - start_ : 0;
    }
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

size_t LineReader::NextLf() {
  if (lf_ != kNone && lf_ >= start_) return lf_;
  size_t from = start_;
  if (lf_ == kNone && lf_searched_to_ > from) from = lf_searched_to_;
  if (from < end_) {
    const void* hit = std::memchr(buf_.data() + from, '\n', end_ - from);
    if (hit != nullptr) {
      lf_ = static_cast<size_t>(static_cast<const char*>(hit) - buf_.data());
      return lf_;
    }
  }
  lf_ = kNone;
  lf_searched_to_ = end_;
  return kNone;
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
  size_t scanned = start_;  // [start_, scanned) holds no CR
  for (;;) {
    char* const base = buf_.data();
    const size_t lf = NextLf();
    const size_t limit = lf == kNone ? end_ : lf;
    const void* cr = scanned < limit
                         ? std::memchr(base + scanned, '\r', limit - scanned)
                         : nullptr;
    const size_t term =
        cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - base)
                      : limit;
    if (term < end_) {
      size_t next = term + 1;
      if (base[term] == '\r') {
        if (next == end_ && !eof_) {
          // A CR at the end of what was read: the next read may start with
          // the LF of a CRLF. Read on and look at the same CR again.
          const size_t offset = term - start_;
          Fill();
          scanned = start_ + offset;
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
    const size_t offset = end_ - start_;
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
    scanned = start_ + offset;
  }
}

}  // namespace kcore
