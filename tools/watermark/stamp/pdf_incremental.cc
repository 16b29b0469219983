/*
 * Appends an incremental update to a PDF. WriteIncrementalUpdate copies the first `length` bytes
 * of the source, writes changed objects under their own numbers and new objects from a scratch
 * QPDF under numbers from the trailer /Size on. It then writes a cross-reference section of the
 * same kind as the document's last one, whose trailer records the previous section and, under
 * kOurKey, the length before the update. Serializer turns qpdf objects into PDF text, mapping
 * scratch objects to their new numbers and encrypting strings per object through Encrypt; Output
 * counts bytes so each object's file offset is known. OpenWithoutOurUpdates reads the recorded
 * length back and reopens the shorter document until its last section is not ours.
 */
#include "tools/watermark/stamp/pdf_incremental.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <string>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_marks.h"
#include "tools/watermark/stamp/pdf_open.h"

namespace wmtool {
namespace {

// How far from a document's end its "startxref" is looked for.
constexpr size_t kTailWindow = 1024;

// The document's key and methods, when it is encrypted.
struct Crypt {
  bool on = false;
  // The /R and /V of the encryption dictionary, passed on to qpdf's per-object key derivation.
  int r = 0;
  int v = 0;
  QPDF::encryption_method_e strings = QPDF::e_none;
  QPDF::encryption_method_e streams = QPDF::e_none;
  // The file key, from which Encrypt derives each object's own key.
  std::string key;
};

Crypt CryptOf(QPDF& pdf) {
  Crypt crypt;
  if (!pdf.isEncrypted()) return crypt;
  int p = 0;
  QPDF::encryption_method_e file = QPDF::e_none;
  // qpdf also reports the permissions and the method for embedded files, which are not needed
  // here.
  pdf.isEncrypted(crypt.r, p, crypt.v, crypt.streams, crypt.strings, file);
  if (crypt.v < 4) {
    // Before crypt filters, everything is RC4, which qpdf does not name.
    crypt.streams = crypt.strings = QPDF::e_rc4;
  }
  // Any method other than none, RC4, AES or AESv3 is refused before a byte of output is written.
  for (const auto method : {crypt.streams, crypt.strings}) {
    if (method != QPDF::e_none && method != QPDF::e_rc4 &&
        method != QPDF::e_aes && method != QPDF::e_aesv3) {
      throw PdfFailure(
          "it is encrypted in a way that an update cannot be written in");
    }
  }
  crypt.on = true;
  crypt.key = pdf.getEncryptionKey();
  return crypt;
}

// `data` encrypted as the document encrypts a string or a stream of the
// object `id`.
std::string Encrypt(const Crypt& crypt, QPDFObjGen id, bool stream,
                    const std::string& data) {
  const QPDF::encryption_method_e method =
      stream ? crypt.streams : crypt.strings;
  // Documents without encryption, and methods of none, get the data unchanged.
  if (!crypt.on || method == QPDF::e_none) return data;
  const bool aes = method != QPDF::e_rc4;
  // The key depends on the object's number and generation, so the same string encrypts differently
  // in each object.
  const std::string key = QPDF::compute_data_key(
      crypt.key, id.getObj(), id.getGen(), aes, crypt.v, crypt.r);
  const std::shared_ptr<QPDFCryptoImpl> impl = QPDFCryptoProvider::getImpl();
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  if (!aes) {
    std::string out(data.size(), '\0');
    impl->RC4_init(key_bytes, static_cast<int>(key.size()));
    impl->RC4_process(reinterpret_cast<const unsigned char*>(data.data()),
                      data.size(), reinterpret_cast<unsigned char*>(&out[0]));
    impl->RC4_finalize();
    return out;
  }
  // AES in CBC mode: a random initialisation vector first, then the data
  // padded to whole blocks, each pad byte its count.
  constexpr size_t kBlock = QPDFCryptoImpl::rijndael_buf_size;
  unsigned char iv[kBlock];
  impl->provideRandomData(iv, kBlock);
  std::string padded = data;
  // The pad is never 0: 20 bytes get 12 pad bytes of value 12 (32 in all), while 32 bytes get a
  // whole extra block of 16 bytes of value 16.
  const size_t pad = kBlock - data.size() % kBlock;
  padded.append(pad, static_cast<char>(pad));
  // The result is the IV, then one encrypted block per padded block; e.g. 20 bytes of data give 16
  // + 32 = 48 bytes.
  std::string out(reinterpret_cast<const char*>(iv), kBlock);
  out.resize(kBlock + padded.size());
  impl->rijndael_init(true, key_bytes, key.size(), true, iv);
  for (size_t at = 0; at < padded.size(); at += kBlock) {
    impl->rijndael_process(reinterpret_cast<unsigned char*>(&padded[at]),
                           reinterpret_cast<unsigned char*>(&out[kBlock + at]));
  }
  impl->rijndael_finalize();
  return out;
}

// Strings are written in hex so that encrypted bytes need no escaping; e.g. bytes 0x1F 0xA0 give
// "<1FA0>".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out + ">";
}

// Writes objects in PDF syntax, with the numbers of the update: objects of
// `scratch` by `numbers`, the document's by their own.
class Serializer {
 public:
  Serializer(const Crypt& crypt, QPDF& scratch,
             const std::map<QPDFObjGen, int>& numbers)
      : crypt_(crypt), scratch_(scratch), numbers_(numbers) {}

  // `object` (direct, or the body of the indirect object `owner`), whose
  // strings are encrypted for `owner` when `encrypt`.
  std::string Value(QPDFObjectHandle object, QPDFObjGen owner, bool encrypt,
                    bool top = false) const {
    // Nested indirect objects become references; `top` is set only for an object's own body.
    if (!top && object.isIndirect()) return Reference(object);
    switch (object.getTypeCode()) {
      case ::ot_null:
        return "null";
      case ::ot_boolean:
        return object.getBoolValue() ? "true" : "false";
      case ::ot_integer:
        return std::to_string(object.getIntValue());
      case ::ot_real:
        // qpdf keeps a real as its text, so it is written as it was read.
        return object.getRealValue();
      case ::ot_name:
        return object.unparse();
      case ::ot_string:
        return Hex(encrypt
                       ? Encrypt(crypt_, owner, false, object.getStringValue())
                       : object.getStringValue());
      case ::ot_array: {
        std::string text = "[";
        for (int i = 0; i < object.getArrayNItems(); ++i) {
          if (i > 0) text += " ";
          text += Value(object.getArrayItem(i), owner, encrypt);
        }
        return text + "]";
      }
      case ::ot_dictionary:
        // A dictionary nested in a value keeps its /Length, since no `extra` is passed.
        return Dictionary(object, owner, encrypt, "");
      default:
        // Any other type, including a stream met as a direct value, stops the whole update.
        throw PdfFailure("cannot write an object of " +
                         std::string(object.getTypeName()) + " in an update");
    }
  }

  // A dictionary without its /Length, and `extra` before its end.
  std::string Dictionary(QPDFObjectHandle dict, QPDFObjGen owner, bool encrypt,
                         const std::string& extra) const {
    std::string text = "<<";
    for (const std::string& key : dict.getKeys()) {
      // /Length is dropped only when `extra` is given: the stream writer passes the new length
      // there, since encryption changes the data's size.
      if (!extra.empty() && key == "/Length") continue;
      text += " " + QPDFObjectHandle::newName(key).unparse() + " " +
              Value(dict.getKey(key), owner, encrypt);
    }
    return text + extra + " >>";
  }

  std::string Reference(QPDFObjectHandle object) const {
    const QPDFObjGen id = object.getObjGen();
    // Scratch objects take the numbers given to them; the document's own objects keep their number
    // and generation.
    if (object.getOwningQPDF() == &scratch_) {
      const auto found = numbers_.find(id);
      if (found == numbers_.end()) {
        throw PdfFailure("an object of the update refers to one it lacks");
      }
      return std::to_string(found->second) + " 0 R";
    }
    return std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) +
           " R";
  }

 private:
  const Crypt& crypt_;
  QPDF& scratch_;
  const std::map<QPDFObjGen, int>& numbers_;
};

// Writes to the sink, counting the bytes of the whole file.
class Output {
 public:
  Output(ByteSink& sink, uint64_t offset) : sink_(sink), offset_(offset) {}
  void Put(const std::string& text) {
    if (!sink_.Write(text.data(), text.size())) {
      throw PdfFailure(sink_.Error().empty() ? "cannot write the output"
                                             : sink_.Error());
    }
    // The count starts at the source's length, so offsets are from the start of the whole file, as
    // cross-reference entries need.
    offset_ += text.size();
  }
  uint64_t offset() const { return offset_; }

 private:
  ByteSink& sink_;
  uint64_t offset_;
};

// Where the last cross-reference section of the first `length` bytes of
// `source` starts, as its "startxref" says; 0 when it says nothing.
uint64_t LastSectionOffset(const PdfSource& source, uint64_t length) {
  // Only the last 1024 bytes are read, or the whole document when it is shorter.
  const size_t window =
      static_cast<size_t>(std::min<uint64_t>(length, kTailWindow));
  std::string tail;
  ReadSource(source, length - window, window, &tail);
  const size_t at = tail.rfind("startxref");
  if (at == std::string::npos) return 0;
  // Skips the 9 letters of "startxref"; rfind takes the last one, the newest section in an updated
  // document.
  const char* p = tail.c_str() + at + 9;
  while (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t') ++p;
  char* end = nullptr;
  const unsigned long long offset = std::strtoull(p, &end, 10);
  // No digits after the keyword count as no section.
  return end == p ? 0 : static_cast<uint64_t>(offset);
}

// Whether the section at `offset` is a cross-reference table.
bool IsTable(const PdfSource& source, uint64_t offset, uint64_t length) {
  std::string head;
  // At most 16 bytes are read; a cross-reference stream starts with its object header instead of
  // "xref".
  ReadSource(source, offset,
             static_cast<size_t>(std::min<uint64_t>(length - offset, 16)),
             &head);
  const size_t start = head.find_first_not_of(" \r\n\t");
  return start != std::string::npos && head.compare(start, 4, "xref") == 0;
}

// The entries of a cross-reference section: object number -> where it
// is and its generation.
using XrefEntries = std::map<int, std::pair<uint64_t, int>>;

// Calls `run(first, count)` for each run of consecutive object numbers of
// `xref`, each followed by `entry(offset, gen)` for each of its entries.
void ForEachRun(const XrefEntries& xref,
                const std::function<void(int first, int count)>& run,
                const std::function<void(uint64_t offset, int gen)>& entry) {
  // Groups consecutive numbers: entries 3, 4, 5 and 9 give run(3, 3) with three entries, then
  // run(9, 1) with one.
  for (auto at = xref.begin(); at != xref.end();) {
    auto end = at;
    int count = 0;
    while (end != xref.end() && end->first == at->first + count) {
      ++end;
      ++count;
    }
    run(at->first, count);
    for (; at != end; ++at) entry(at->second.first, at->second.second);
  }
}

}  // namespace

void WriteIncrementalUpdate(QPDF& pdf, QPDF& scratch, const PdfSource& source,
                            uint64_t length,
                            const std::vector<ChangedObject>& changed,
                            const std::vector<QPDFObjectHandle>& added,
                            ByteSink& out) {
  const uint64_t prev = LastSectionOffset(source, length);
  // 0 or an offset past the end means the tail cannot be trusted.
  if (prev == 0 || prev >= length) {
    throw PdfFailure(
        "it is damaged: its end does not say where its "
        "cross-reference section is");
  }
  const bool table = IsTable(source, prev, length);
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle size = trailer.getKey("/Size");
  // Capping /Size at 2^23 keeps the numbers given below well within int.
  if (!size.isInteger() || size.getIntValue() < 1 ||
      size.getIntValue() > (1 << 23)) {
    throw PdfFailure("it is damaged: its trailer has no valid /Size");
  }
  const Crypt crypt = CryptOf(pdf);

  std::map<QPDFObjGen, int> numbers;  // added object -> its number
  // Added objects are numbered on from /Size: with /Size 40 and three added, they get 40, 41 and
  // 42, and `next` ends at 43.
  int next = static_cast<int>(size.getIntValue());
  for (const QPDFObjectHandle& object : added) {
    numbers.emplace(object.getObjGen(), next++);
  }
  const Serializer serializer(crypt, scratch, numbers);

  CopySource(source, length, out);
  std::string last;
  ReadSource(source, length - 1, 1, &last);
  Output output(out, length);
  // The update must start on a line of its own.
  if (last != "\n" && last != "\r") output.Put("\n");

  XrefEntries xref;
  const auto put_object = [&](QPDFObjectHandle object, int number, int gen) {
    const QPDFObjGen id(number, gen);
    // The offset is taken before the object's header, which is where its entry must point.
    xref[number] = {output.offset(), gen};
    std::string text =
        std::to_string(number) + " " + std::to_string(gen) + " obj\n";
    if (object.isStream()) {
      // The stored, still filtered bytes are written, so the dictionary's filters still apply;
      // they are encrypted for this object.
      const std::shared_ptr<Buffer> raw = object.getRawStreamData();
      const std::string data =
          Encrypt(crypt, id, true,
                  std::string(reinterpret_cast<const char*>(raw->getBuffer()),
                              raw->getSize()));
      text += serializer.Dictionary(object.getDict(), id, true,
                                    " /Length " + std::to_string(data.size()));
      text += "\nstream\n";
      output.Put(text);
      output.Put(data);
      output.Put("\nendstream\nendobj\n");
    } else {
      text += serializer.Value(object, id, true, /*top=*/true);
      output.Put(text + "\nendobj\n");
    }
  };
  for (const ChangedObject& object : changed) {
    // Changed objects keep their number and generation, so their new entry supersedes the old one.
    put_object(object.now, object.id.getObj(), object.id.getGen());
  }
  for (const QPDFObjectHandle& object : added) {
    put_object(object, numbers.at(object.getObjGen()), 0);
  }

  // The trailer's entries, never encrypted.
  std::string entries;
  // /Encrypt and /ID carry over so readers decrypt the update with the same key; trailer values
  // are written unencrypted.
  for (const char* key : {"/Root", "/Info", "/Encrypt", "/ID"}) {
    QPDFObjectHandle value = trailer.getKey(key);
    if (value.isNull()) continue;
    entries += std::string(" ") + key + " " +
               serializer.Value(value, QPDFObjGen(), false);
  }
  // /Prev links to the document's last section, and kOurKey with `length` records where the
  // document before this update ends.
  entries += " /Prev " + std::to_string(prev) + " " + kOurKey + " " +
             std::to_string(length);

  const uint64_t section = output.offset();
  if (table) {
    std::string text = "xref\n";
    ForEachRun(
        xref,
        [&](int first, int count) {
          text += std::to_string(first) + " " + std::to_string(count) + "\n";
        },
        [&](uint64_t offset, int gen) {
          char entry[32];
          // Each entry is exactly 20 bytes; e.g. offset 1234 with generation 0 gives "0000001234
          // 00000 n\r\n".
          std::snprintf(entry, sizeof entry, "%010llu %05d n\r\n",
                        static_cast<unsigned long long>(offset), gen);
          text += entry;
        });
    // /Size is one beyond the highest number used.
    text += "trailer\n<< /Size " + std::to_string(next) + entries +
            " >>\nstartxref\n" + std::to_string(section) + "\n%%EOF\n";
    output.Put(text);
    return;
  }
  // A cross-reference stream, which lists itself; never encrypted.
  const int self = next++;
  xref[self] = {section, 0};
  int width = 1;
  while (width < 8 && (section >> (8 * width)) != 0) ++width;
  std::string rows;
  std::string index;
  ForEachRun(
      xref,
      [&](int first, int count) {
        index += (index.empty() ? "" : " ") + std::to_string(first) + " " +
                 std::to_string(count);
      },
      [&](uint64_t offset, int gen) {
        // Type 1, in use at an offset: the offset big-endian in `width` bytes, then a 2-byte
        // generation, as /W [1 width 2] says.
        rows += '\1';
        for (int b = width - 1; b >= 0; --b) {
          rows += static_cast<char>((offset >> (8 * b)) & 0xFF);
        }
        rows += static_cast<char>((gen >> 8) & 0xFF);
        rows += static_cast<char>(gen & 0xFF);
      });
  output.Put(std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " +
             std::to_string(next) + " /Index [" + index + "] /W [1 " +
             std::to_string(width) + " 2]" + entries + " /Length " +
             std::to_string(rows.size()) + " >>\nstream\n");
  output.Put(rows);
  output.Put("\nendstream\nendobj\nstartxref\n" + std::to_string(section) +
             "\n%%EOF\n");
}

std::unique_ptr<QPDF> OpenWithoutOurUpdates(const PdfSource& source,
                                            uint64_t* length,
                                            const PdfOpening& opening) {
  for (;;) {
    std::unique_ptr<QPDF> pdf = OpenPdf(source, *length, opening);
    QPDFObjectHandle trailer = pdf->getTrailer();
    QPDFObjectHandle base = trailer.getKey(kOurKey);
    QPDFObjectHandle prev = trailer.getKey("/Prev");
    // A section is not ours without the key or /Prev, or when the key falls outside (0, length).
    if (!base.isInteger() || !prev.isInteger() || base.getIntValue() <= 0 ||
        static_cast<uint64_t>(base.getIntValue()) >= *length) {
      return pdf;
    }
    // Ours only when the document before it ends where its /Prev says.
    const uint64_t before = static_cast<uint64_t>(base.getIntValue());
    // E.g. a key of 5000 with /Prev 4800 needs the last "startxref" in the first 5000 bytes to say
    // 4800.
    if (LastSectionOffset(source, before) !=
        static_cast<uint64_t>(prev.getIntValue())) {
      return pdf;
    }
    *length = before;
  }
}

}  // namespace wmtool
