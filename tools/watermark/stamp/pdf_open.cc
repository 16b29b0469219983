/*
 * Reads PDF documents held either as bytes in memory or as a file path: it finds their size, reads
 * or copies their raw bytes, and opens them in qpdf within limits on bytes and pages. Files are
 * read through FileSource, which serves qpdf's small back-and-forth reads from a 64 KiB window
 * aligned to 4 KiB. Any warning qpdf records counts as damage, so OpenPdf and PagesOf call
 * CheckUndamaged after each stage that reads objects. Failures are thrown as PdfFailure, and
 * DescribePdfException turns these, qpdf's exceptions and allocation failures into one-line
 * reasons. The file also finds a document's signed signature fields and its certification
 * permissions.
 */
#include "tools/watermark/stamp/pdf_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>
#include <system_error>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_key.h"

namespace wmtool {
namespace {

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A file descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // Closes only a descriptor that was opened. Copying is deleted, so each descriptor is closed
  // exactly once.
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  const int fd_;
};

// A descriptor of `path` open for reading. Throws PdfFailure.
int OpenForReading(const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PdfFailure("cannot read it: " + ErrnoText(errno));
  return fd;
}

// The first `length` bytes of a file (all of them, or a document without
// the updates appended to it: the reader finds the document's end, its
// last cross-reference section, at the end of what it is given) as qpdf
// reads a document. The reader reads objects a few bytes at a time, going
// back and forth: small reads are served from a window of the file read
// at once, without a seek.
class FileSource : public InputSource {
 public:
  // If the open throws, the object is never constructed, so the destructor never closes a
  // descriptor that was not opened.
  FileSource(const std::string& path, qpdf_offset_t length)
      : name_(path), fd_(OpenForReading(path)), length_(length) {}
  ~FileSource() override { ::close(fd_); }

  // Scans from the current position in 1 KiB chunks for the first CR or LF, returns its offset,
  // and leaves the position after the whole run of line ends. For example, with "ab\r\nc" at
  // offset 0, it returns 2 and leaves the position at 4.
  qpdf_offset_t findAndSkipNextEOL() override {
    char chunk[1024];
    for (;;) {
      if (at_ >= length_) {
        last_offset = at_ = length_;
        return length_;
      }
      const size_t n = Pread(chunk, sizeof chunk, at_);
      // Nothing is read before length_ when the file is shorter than the length it was given, so
      // this is treated as the end.
      if (n == 0) {
        at_ = length_;
        continue;
      }
      const char* eol = nullptr;
      for (size_t i = 0; i < n; ++i) {
        if (chunk[i] == '\r' || chunk[i] == '\n') {
          eol = chunk + i;
          break;
        }
      }
      if (eol == nullptr) {
        at_ += static_cast<qpdf_offset_t>(n);
        continue;
      }
      const qpdf_offset_t result = at_ + (eol - chunk);
      at_ = result + 1;
      // Every end-of-line character that follows is skipped too.
      char c;
      // Each byte is a one-byte Pread, served from the window rather than from the file.
      while (at_ < length_ && Pread(&c, 1, at_) == 1 &&
             (c == '\r' || c == '\n')) {
        ++at_;
      }
      return result;
    }
  }
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return at_; }
  void seek(qpdf_offset_t offset, int whence) override {
    switch (whence) {
      case SEEK_SET:
        at_ = offset;
        break;
      case SEEK_END:
        at_ = length_ + offset;
        break;
      // Any other whence is taken as relative to the current position. A position past length_ is
      // allowed, and reads there return 0.
      default:
        at_ += offset;
        break;
    }
    if (at_ < 0) throw PdfFailure("it is damaged: a seek before its start");
  }
  void rewind() override { at_ = 0; }
  size_t read(char* out, size_t length) override {
    last_offset = at_;
    if (at_ >= length_) return 0;
    // Clamps each read to length_ so that bytes after it, such as later updates, stay unseen. With
    // length_ 1000 and a position of 990, a request for 64 bytes reads 10.
    length = static_cast<size_t>(std::min<qpdf_offset_t>(
        static_cast<qpdf_offset_t>(length), length_ - at_));
    const size_t n = Pread(out, length, at_);
    at_ += static_cast<qpdf_offset_t>(n);
    return n;
  }
  void unreadCh(char) override {
    // Steps back one byte without looking at the character; at offset 0 it stays put.
    if (at_ > 0) --at_;
  }

 private:
  static constexpr size_t kWindow = size_t{1} << 16;

  // Reads at most `length` bytes at `at` (fewer at the end of the file).
  size_t Pread(char* out, size_t length, qpdf_offset_t at) {
    // A read at least as large as the window goes straight to the file.
    if (length >= kWindow) return PreadFile(out, length, at);
    if (at < window_at_ ||
        at + static_cast<qpdf_offset_t>(length) >
            window_at_ + static_cast<qpdf_offset_t>(window_.size())) {
      // The window starts at the requested offset rounded down to a multiple of 4096, so a read at
      // 10000 loads from 8192. A long request near the window's end can then return fewer bytes,
      // and callers use the count that comes back.
      window_at_ = at & ~qpdf_offset_t{4095};
      window_.resize(kWindow);
      // The window shrinks to what was actually read, which is shorter at the end of the file.
      window_.resize(PreadFile(&window_[0], kWindow, window_at_));
    }
    const qpdf_offset_t end =
        window_at_ + static_cast<qpdf_offset_t>(window_.size());
    if (at >= end) return 0;
    const size_t n = std::min(length, static_cast<size_t>(end - at));
    std::memcpy(out, window_.data() + (at - window_at_), n);
    return n;
  }

  size_t PreadFile(char* out, size_t length, qpdf_offset_t at) {
    for (;;) {
      // Retries when a signal interrupts the read; any other error throws. A short read is
      // returned as it is.
      const ssize_t n = ::pread(fd_, out, length, at);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) {
        throw PdfFailure("cannot read it: " + ErrnoText(errno));
      }
    }
  }

  const std::string name_;
  const int fd_;
  const qpdf_offset_t length_;
  qpdf_offset_t at_ = 0;
  std::string window_;
  qpdf_offset_t window_at_ = 0;
};

std::string Plural(uint64_t n, const char* one, const char* many) {
  // For example, 1 gives "1 page" and 3 gives "3 pages".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Appends to `names` the signed signature fields under `field` (a field
// dictionary), whose name so far is `prefix`.
void CollectSignedFields(QPDFObjectHandle field, const std::string& prefix,
                         const std::string& inherited_type,
                         std::set<QPDFObjGen>& seen,
                         std::vector<std::string>& names) {
  if (!field.isDictionary()) return;
  // The seen set skips indirect fields already visited, which stops cycles and shared kids from
  // being counted twice.
  if (field.isIndirect() && !seen.insert(field.getObjGen()).second) return;
  std::string name = prefix;
  QPDFObjectHandle partial = field.getKey("/T");
  if (partial.isString()) {
    // Partial names are joined with dots: a kid "sig1" under "form" becomes "form.sig1". A field
    // without /T keeps its parent's name.
    name = (prefix.empty() ? "" : prefix + ".") + partial.getUTF8Value();
  }
  std::string type = inherited_type;
  QPDFObjectHandle ft = field.getKey("/FT");
  if (ft.isName()) type = ft.getName();
  // A signature field counts as signed only when its /V value is a dictionary. Its type may be
  // inherited from an ancestor's /FT.
  if (type == "/Sig" && field.getKey("/V").isDictionary()) {
    names.push_back(name.empty() ? "(unnamed)" : name);
  }
  QPDFObjectHandle kids = field.getKey("/Kids");
  if (!kids.isArray()) return;
  for (int i = 0; i < kids.getArrayNItems(); ++i) {
    CollectSignedFields(kids.getArrayItem(i), name, type, seen, names);
  }
}

}  // namespace

uint64_t SourceSize(const PdfSource& source) {
  if (source.bytes != nullptr) return source.bytes->size();
  struct stat st;
  if (::stat(source.path.c_str(), &st) != 0) {
    throw PdfFailure("cannot read it: " + ErrnoText(errno));
  }
  return static_cast<uint64_t>(st.st_size);
}

void ReadSource(const PdfSource& source, uint64_t offset, size_t size,
                std::string* out) {
  if (source.bytes != nullptr) {
    // The check compares size with the bytes that remain, so offset plus size cannot overflow. For
    // example, with 100 bytes, offset 90 and size 20, it throws because 20 is more than 10.
    if (offset > source.bytes->size() || size > source.bytes->size() - offset) {
      throw PdfFailure("cannot read it: it ends early");
    }
    out->append(*source.bytes, offset, size);
    return;
  }
  // Each call opens its own descriptor, and Fd closes it on return or on a throw.
  const Fd fd(OpenForReading(source.path));
  const size_t start = out->size();
  out->resize(start + size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd.get(), &(*out)[start + done], size - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PdfFailure("cannot read it: " + ErrnoText(errno));
    // A read of zero bytes means the file ended before offset plus size.
    if (n == 0) throw PdfFailure("cannot read it: it ends early");
    done += static_cast<size_t>(n);
  }
}

void CopySource(const PdfSource& source, uint64_t size, ByteSink& out) {
  const auto failed = [&]() {
    // Uses the sink's own error text when it has one.
    return PdfFailure(out.Error().empty() ? "cannot write the output"
                                          : out.Error());
  };
  if (source.bytes != nullptr) {
    if (size > source.bytes->size()) {
      throw PdfFailure("cannot read it: it ends early");
    }
    if (!out.Write(source.bytes->data(), static_cast<size_t>(size))) {
      throw failed();
    }
    return;
  }
  const Fd fd(OpenForReading(source.path));
  if (!out.WriteFrom(fd.get(), 0, size)) throw failed();
}

std::unique_ptr<QPDF> OpenPdf(const PdfSource& source, uint64_t length,
                              const PdfOpening& opening) {
  // The byte limit is checked before any parsing. With a limit of 1000 and a length of 1500, the
  // message reads "it has 1500 bytes, more than the 1000 …".
  if (length > opening.max_bytes) {
    throw PdfFailure("it has " + Plural(length, "byte", "bytes") +
                     ", more than the " + std::to_string(opening.max_bytes) +
                     " a document may have (max_document_bytes)");
  }
  auto pdf = std::make_unique<QPDF>();
  // Warnings stay out of qpdf's output but are still collected, and CheckUndamaged reads them.
  pdf->setSuppressWarnings(true);
  const char* password =
      opening.password.empty() ? nullptr : opening.password.c_str();
  if (source.bytes != nullptr) {
    // The buffer only points at the bytes, which the caller keeps.
    auto* view = new Buffer(reinterpret_cast<unsigned char*>(
                                const_cast<char*>(source.bytes->data())),
                            static_cast<size_t>(length));
    // Passing true gives the Buffer object to the input source, which frees it; the bytes
    // themselves remain the caller's. The length given cuts off anything after it.
    pdf->processInputSource(
        std::make_shared<BufferInputSource>("document", view, true), password);
  } else {
    pdf->processInputSource(
        std::make_shared<FileSource>(source.path,
                                     static_cast<qpdf_offset_t>(length)),
        password);
  }
  CheckUndamaged(*pdf);
  return pdf;
}

std::vector<QPDFPageObjectHelper> PagesOf(QPDF& pdf,
                                          const PdfOpening& opening) {
  const auto over = [&](uint64_t count) {
    return PdfFailure("it has " + Plural(count, "page", "pages") +
                      ", more than the " + std::to_string(opening.max_pages) +
                      " a document may have (max_document_pages)");
  };
  // The count the page tree states comes first: the pages themselves are
  // only gathered when it is within the limit.
  QPDFObjectHandle count = KeyOf(KeyOf(pdf.getRoot(), "/Pages"), "/Count");
  if (count.isInteger() && count.getIntValue() > 0 &&
      static_cast<uint64_t>(count.getIntValue()) > opening.max_pages) {
    throw over(static_cast<uint64_t>(count.getIntValue()));
  }
  std::vector<QPDFPageObjectHelper> pages =
      QPDFPageDocumentHelper(pdf).getAllPages();
  // The pages found are checked too, since /Count may be missing or smaller than the real number.
  if (pages.size() > opening.max_pages) throw over(pages.size());
  if (pages.empty()) throw PdfFailure("it has no pages");
  // Walking the page tree may itself have recorded warnings.
  CheckUndamaged(pdf);
  return pages;
}

void CheckUndamaged(QPDF& pdf) {
  if (pdf.anyWarnings()) {
    throw PdfFailure("it is damaged: " +
                     pdf.getWarnings().front().getMessageDetail());
  }
}

std::string DescribePdfException(const std::exception& e,
                                 const PdfOpening& opening) {
  // PdfFailure already carries its own message. For a password error, whether a password was given
  // tells a missing password from a wrong one.
  if (const auto* failure = dynamic_cast<const PdfFailure*>(&e)) {
    return failure->message;
  }
  if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&e)) {
    if (qpdf->getErrorCode() == qpdf_e_password) {
      return opening.password.empty() ? "it is encrypted and needs a password"
                                      : "the password given does not open it";
    }
    const std::string detail =
        qpdf->getMessageDetail().empty() ? e.what() : qpdf->getMessageDetail();
    return "it is damaged: " + detail;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return "out of memory";
  }
  return e.what();
}

std::vector<std::string> SignedFields(QPDF& pdf) {
  std::vector<std::string> names;
  QPDFObjectHandle fields = KeyOf(KeyOf(pdf.getRoot(), "/AcroForm"), "/Fields");
  if (!fields.isArray()) return names;
  std::set<QPDFObjGen> seen;
  for (int i = 0; i < fields.getArrayNItems(); ++i) {
    // Top-level fields start with no name prefix and no inherited type.
    CollectSignedFields(fields.getArrayItem(i), "", "", seen, names);
  }
  return names;
}

int CertificationPermissions(QPDF& pdf) {
  QPDFObjectHandle signature = KeyOf(KeyOf(pdf.getRoot(), "/Perms"), "/DocMDP");
  if (!signature.isDictionary()) return 0;
  QPDFObjectHandle references = signature.getKey("/Reference");
  // The first reference whose method is /DocMDP decides the result: a /P of 1 to 3 is returned as
  // it is, and anything else gives 2. A document with no such reference also gives 2.
  if (!references.isArray()) return 2;  // certified, with the default
  for (int i = 0; i < references.getArrayNItems(); ++i) {
    QPDFObjectHandle reference = references.getArrayItem(i);
    if (!KeyOf(reference, "/TransformMethod").isNameAndEquals("/DocMDP")) {
      continue;
    }
    QPDFObjectHandle p = KeyOf(KeyOf(reference, "/TransformParams"), "/P");
    if (p.isInteger() && p.getIntValue() >= 1 && p.getIntValue() <= 3) {
      return static_cast<int>(p.getIntValue());
    }
    return 2;
  }
  return 2;
}

}  // namespace wmtool
