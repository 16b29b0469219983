/*
 * Exercises kcore's file layer: LineReader splitting bytes from a FileReader into lines, FindByte
 * against memchr, FileReader's failure reporting, FileWriter and LineWriter output, atomic
 * replacement through FileSystem::WriteFileAtomically and AtomicFile, the TempFiles list, and
 * MkTempFile. Two helpers carry most cases. Lines reads an in-memory string into a vector of
 * lines, and ReadFile reads a file back whole. Tests that touch disk derive from FolderTest, whose
 * TempDir gives each test a folder of its own, so a count of its entries sees only what that test
 * made. A few tests change process-wide state (the failure injector, the umask, the platform temp
 * folder) and set it back afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/atomic_file.h"
#include "kcore/byte_search.h"
#include "kcore/file_reader.h"
#include "kcore/file_system.h"
#include "kcore/file_writer.h"
#include "kcore/line_reader.h"
#include "kcore/line_writer.h"
#include "kcore/smart_ptr.h"
#include "kcore/temp_files.h"
#include "kplat/settings.h"
#include "support/temp_dir.h"

namespace {

// Each line is built from the buffer and its length, not read as a C string, so NUL bytes inside a
// line survive (see the "nul kept" case).
std::vector<std::string> Lines(const std::string& bytes) {
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(bytes);
  // The reader is lent as a raw pointer; the SmartPtr, declared first, keeps it alive for as long
  // as `lines` reads from it.
  kcore::LineReader lines(reader.Get(), 0);
  std::vector<std::string> out;
  while (lines.ReadLine())
    out.emplace_back(lines.GetBuffer(), lines.GetLength());
  return out;
}

// Binary mode keeps CR bytes as they are. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Traces: "cr then crlf" gives "a" at the first CR, then an empty line ended by CRLF, then "b"
// with no terminator. In "lf cr", LF followed by CR is two ends and not one pair. A final
// terminator never adds a trailing empty line, and empty input gives no lines.
TEST(LineReaderTest, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"empty", "", {}},
      {"lf", "a\nb\n", {"a", "b"}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lone cr", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\n\nb\rc\n", {"a", "", "b", "c"}},
      {"no final terminator", "a\nlast", {"a", "last"}},
      {"cr then crlf", "a\r\r\nb", {"a", "", "b"}},
      {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
      {"only terminators", "\n\r\n\r", {"", "", ""}},
      {"nul kept",
       std::string("k=a\0b\nz", 7),
       {std::string("k=a\0b", 5), "z"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, Lines(c.in));
  }
}

// A UTF-8 byte-order mark is skipped at the very start only; anything that
// merely begins like one, or one later on, is kept as it is.
TEST(LineReaderTest, SkipsAByteOrderMarkAtTheStart) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> want;
    // Whether SkippedByteOrderMark reports true after the first ReadLine.
    bool skipped;
  };
  const Case kCases[] = {
      {"mark then lines", "\xEF\xBB\xBF[s]\nk=v\n", {"[s]", "k=v"}, true},
      {"mark alone", "\xEF\xBB\xBF", {}, true},
      {"mark then an empty line", "\xEF\xBB\xBF\n", {""}, true},
      {"two marks: the second is text",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       {"\xEF\xBB\xBF"
        "a"},
       true},
      {"a cut mark is text", "\xEF\xBB", {"\xEF\xBB"}, false},
      {"a near miss is text",
       "\xEF\xBB\xBE"
       "a",
       {"\xEF\xBB\xBE"
        "a"},
       false},
      {"on the second line it is text",
       "a\n\xEF\xBB\xBF"
       "b",
       {"a",
        "\xEF\xBB\xBF"
        "b"},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, Lines(c.in));
    // A second reader is needed because Lines does not expose its LineReader. The mark is queried
    // after one ReadLine, even for "mark alone", where that call finds no line.
    kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
    reader->OpenMemory(c.in);
    kcore::LineReader lines(reader.Get(), 0);
    lines.ReadLine();
    EXPECT_EQ(c.skipped, lines.SkippedByteOrderMark());
  }
}

TEST(LineReaderTest, LinesLongerThanTheBufferAndEndsAcrossReads) {
  // The reader's buffer starts at 64 KiB: a CRLF split by the first read,
  // and a line several times the buffer's size.
  const std::string first(64 * 1024 - 1, 'x');
  // 1 MiB, sixteen times the starting buffer, so the line must be gathered over many reads.
  const std::string huge(1 << 20, 'y');
  // The first line is 65535 bytes, so the CR is byte 65535, the last of the first 64 KiB, and its
  // LF is the first byte of the next read. The two must still count as one line end. The later
  // lone CRs check CR-only ends after the huge line.
  const std::string input = first + "\r\n" + huge + "\rtail\r";
  const std::vector<std::string> got = Lines(input);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(first, got[0]);
  EXPECT_EQ(huge, got[1]);
  EXPECT_EQ("tail", got[2]);
}

// FindByte agrees with memchr wherever the byte is, or is not, and reads
// nothing past the end (the bytes after it hold the byte sought).
TEST(FindByteTest, AgreesWithMemchr) {
  // Every length from 0 to 200 is tried, with the sought byte placed at each position in turn.
  for (size_t size = 0; size <= 200; ++size) {
    // The 32 trailing '=' bytes sit past `size`. A search that read beyond the range would find
    // one and return a pointer memchr would not.
    std::vector<char> bytes(size + 32, '=');
    std::fill(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size), 'a');
    // With no '=' inside the range, the result must be nullptr.
    ASSERT_EQ(nullptr, kcore::FindByte(bytes.data(), size, '='));
    for (size_t at = 0; at < size; ++at) {
      bytes[at] = '=';
      ASSERT_EQ(std::memchr(bytes.data(), '=', size),
                kcore::FindByte(bytes.data(), size, '='))
          << "size " << size << ", at " << at;
      // Restored so that only one '=' lies inside the range at a time.
      bytes[at] = 'a';
    }
  }
}

// Where each kind of line end is next is kept between lines and across
// reads: lines of every kind after long runs of another still end right.
TEST(LineReaderTest, LineEndsOfOneKindAfterRunsOfAnother) {
  std::string input;
  std::vector<std::string> want;
  // Appends `count` lines named `name` plus an index, each ended by `end`, and records them as
  // expected.
  const auto add = [&](int count, const char* name, const char* end) {
    for (int i = 0; i < count; ++i) {
      want.push_back(name + std::to_string(i));
      input += want.back() + end;
    }
  };
  add(30000, "lf", "\n");  // several buffers of LF lines, then the others
  // Short runs between the long ones make the kind of line end change inside a buffer.
  add(3, "cr", "\r");
  add(30000, "crlf", "\r\n");
  add(2, "lf", "\n");
  add(30000, "cr", "\r");
  add(1, "lf", "\n");
  EXPECT_EQ(want, Lines(input));
}

TEST(LineReaderTest, ManyShortCrLinesInOneBuffer) {
  std::string input;
  std::vector<std::string> want;
  // Lines of a few bytes each, so thousands of CR ends fall within one buffer before the final LF
  // line.
  for (int i = 0; i < 20000; ++i) {
    input += "k" + std::to_string(i) + "\r";
    want.push_back("k" + std::to_string(i));
  }
  input += "end\n";
  want.push_back("end");
  EXPECT_EQ(want, Lines(input));
}

// A test with a folder of its own.
class FolderTest : public ::testing::Test {
 protected:
  // TempDir leaves its path empty when mkdtemp fails, so the test stops here.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  const testsupport::TempDir temp_;
  // Valid because temp_ is declared, and so constructed, before this reference.
  const std::string& dir_ = temp_.path();
};

using FileReaderTest = FolderTest;

TEST_F(FileReaderTest, OpensRegularFilesOnly) {
  const std::string path = dir_ + "/a.ini";
  std::ofstream(path) << "[s]\nk=v";
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  EXPECT_FALSE(reader->Open(kcore::Symbol(dir_ + "/missing"), 0, 8192));
  // Refused even though it exists: only regular files open.
  EXPECT_FALSE(reader->Open(kcore::Symbol(dir_), 0, 8192));  // a folder
  EXPECT_FALSE(reader->Open(kcore::Symbol::EMPTY, 0, 8192));
  ASSERT_TRUE(reader->Open(kcore::Symbol(path), 0, 8192));
  kcore::LineReader lines(reader.Get(), 0);
  ASSERT_TRUE(lines.ReadLine());
  // STREQ works because the line is terminated in the buffer. The last line "k=v" has no LF and is
  // still served.
  EXPECT_STREQ("[s]", lines.GetBuffer());
  ASSERT_TRUE(lines.ReadLine());
  EXPECT_STREQ("k=v", lines.GetBuffer());
  EXPECT_FALSE(lines.ReadLine());
  reader->Close();
  EXPECT_FALSE(reader->IsOpen());
}

// Everything read before a failure is only a part of the file: the reader
// says so, and serves nothing more.
TEST_F(FileReaderTest, SaysWhenAReadFailedOrTheFileWasCut) {
  const std::string path = dir_ + "/a.ini";
  const std::string content(20000, 'x');
  std::ofstream(path) << content;
  // Drains the reader in 4096-byte reads, counting the bytes served, then checks that one more
  // Read still gives 0.
  const auto read_all = [](kcore::FileReader& reader, size_t* served) {
    char buffer[4096];
    *served = 0;
    while (const size_t n = reader.Read(buffer, sizeof buffer)) *served += n;
    return reader.Read(buffer, sizeof buffer) == 0;  // stays at the end
  };
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  size_t served = 0;

  ASSERT_TRUE(reader->Open(kcore::Symbol(path)));
  EXPECT_TRUE(read_all(*reader, &served));
  EXPECT_EQ(content.size(), served);
  EXPECT_FALSE(reader->Failed());
  EXPECT_EQ("", reader->GetFailure());

  // Cut while it is read.
  ASSERT_TRUE(reader->Open(kcore::Symbol(path)));
  char head[100];
  ASSERT_EQ(sizeof head, reader->Read(head, sizeof head));
  // 100 bytes are already read when the file is cut to 5000, so 5000 - 100 = 4900 remain to be
  // served.
  ASSERT_EQ(0, ::truncate(path.c_str(), 5000));
  EXPECT_TRUE(read_all(*reader, &served));
  EXPECT_EQ(4900u, served);
  EXPECT_TRUE(reader->Failed());
  EXPECT_EQ("the file became shorter while it was read", reader->GetFailure());
  reader->Close();
  // Close clears the failure as well as the file.
  EXPECT_FALSE(reader->Failed());

  // A file that grows is read to its end, whatever its size was.
  ASSERT_TRUE(reader->Open(kcore::Symbol(path)));
  std::ofstream(path, std::ios::app) << "more";
  EXPECT_TRUE(read_all(*reader, &served));
  // 5000 bytes at open plus 4 appended after it: the reader goes to the real end, not the size
  // seen at open.
  EXPECT_EQ(5004u, served);
  EXPECT_FALSE(reader->Failed());

  // An error of the system, at once or after some bytes.
  struct Case {
    const char* path;
    // -1 injects nothing: /proc/self/mem fails on its own at the first read. 0 fails at once. 4097
    // lets one full 4096-byte read and then 1 byte through before failing.
    long long fail_after;
    size_t served;
  };
  const Case kCases[] = {{"/proc/self/mem", -1, 0},
                         {path.c_str(), 0, 0},
                         {path.c_str(), 4097, 4097}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.fail_after));
    kcore::FileReader::FailFilesAfterForTesting(c.fail_after);
    const bool opened = reader->Open(kcore::Symbol(c.path));
    // Reset before any read, yet the reads still fail: the setting binds to the files opened while
    // it is on.
    kcore::FileReader::FailFilesAfterForTesting(-1);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(read_all(*reader, &served));
    EXPECT_EQ(c.served, served);
    EXPECT_TRUE(reader->Failed());
    EXPECT_EQ("Input/output error", reader->GetFailure());
  }
  // Memory is never failed.
  kcore::FileReader::FailFilesAfterForTesting(0);
  // Opened while failing at 0 is set, and still read whole.
  reader->OpenMemory("abc");
  kcore::FileReader::FailFilesAfterForTesting(-1);
  EXPECT_TRUE(read_all(*reader, &served));
  EXPECT_EQ(3u, served);
  EXPECT_FALSE(reader->Failed());
}

using FileWriterTest = FolderTest;

TEST_F(FileWriterTest, WritesLinesThroughTheBuffer) {
  const std::string path = dir_ + "/out.ini";
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  // A 16-byte buffer, so both the long line and the final Close have to push data through it. The
  // last argument is true here and at the truncating reopen below.
  ASSERT_TRUE(writer->Open(path, 0, 16, true));
  {
    kcore::LineWriter lines(writer);
    EXPECT_TRUE(lines.WriteLine("[section]"));
    EXPECT_TRUE(
        lines.WriteLine(std::string(100, 'v')));  // larger than the buffer
    EXPECT_TRUE(lines.WriteLine(""));
  }
  EXPECT_TRUE(writer->Close());
  // Each line gets one LF, so the empty line shows as a lone LF.
  EXPECT_EQ("[section]\n" + std::string(100, 'v') + "\n\n", ReadFile(path));

  ASSERT_TRUE(writer->Open(path, 0, 8192, true));  // truncates
  EXPECT_TRUE(writer->Write("x", 1));
  EXPECT_TRUE(writer->Close());
  EXPECT_EQ("x", ReadFile(path));

  EXPECT_FALSE(writer->Open(dir_ + "/no/such/folder/f", 0, 8192, true));
  // After a failed Open the writer is not open, and Write refuses.
  EXPECT_FALSE(writer->Write("x", 1));
  // A LineWriter with no writer reports failure instead of writing.
  kcore::LineWriter orphan{kcore::SmartPtr<kcore::FileWriter>()};
  EXPECT_FALSE(orphan.WriteLine("x"));
}

TEST(FileWriterMemoryTest, CollectsWhatIsWritten) {
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  writer->OpenMemory();
  EXPECT_TRUE(writer->IsOpen());
  kcore::LineWriter lines(writer);
  lines.WriteLine("[s]");
  lines.WriteLine("k=v");
  EXPECT_EQ("[s]\nk=v\n", writer->GetMemory());
  EXPECT_TRUE(writer->Close());
  // Close keeps the collected bytes, but further writes are refused.
  EXPECT_EQ("[s]\nk=v\n", writer->GetMemory());  // kept after Close
  EXPECT_FALSE(writer->Write("x", 1));
}

using WriteFileAtomicallyTest = FolderTest;

TEST_F(WriteFileAtomicallyTest, WholeOrNotAtAll) {
  const std::string path = dir_ + "/out.ini";
  std::string error;
  ASSERT_TRUE(kcore::FileSystem::WriteFileAtomically(path, "new", &error))
      << error;
  EXPECT_EQ("new", ReadFile(path));
  // Failures leave the target as it was and nothing beside it.
  EXPECT_FALSE(kcore::FileSystem::WriteFileAtomically(dir_, "x", &error));
  // A folder target is refused with a message naming why.
  EXPECT_NE(std::string::npos, error.find("it is a folder"));
  EXPECT_FALSE(
      kcore::FileSystem::WriteFileAtomically(dir_ + "/no/such/f", "x", &error));
  // rfind with position 0 is a starts-with test: the error begins with the path and the failure
  // text.
  EXPECT_EQ(0u, error.rfind(dir_ + "/no/such/f: cannot write the file", 0))
      << error;
  EXPECT_FALSE(kcore::FileSystem::WriteFileAtomically("", "x", nullptr));
  EXPECT_EQ("new", ReadFile(path));
  // The temporary file of each failed attempt is gone: only out.ini remains.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir_),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(1, entries);  // no temporary file left beside it
}

using AtomicFileTest = FolderTest;

// Written in parts, the target is the old file until the commit, and a
// file abandoned or failing leaves it so, with nothing beside it.
TEST_F(AtomicFileTest, TheTargetChangesOnlyWhenCommitted) {
  const std::string path = dir_ + "/out.pdf";
  std::ofstream(path) << "old";
  std::string error;
  {
    kcore::AtomicFile file;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    ASSERT_TRUE(file.Write("part one, ", 10));
    ASSERT_TRUE(file.Write("part two", 8));
    // Two writes have been accepted, but the target still holds the old bytes.
    EXPECT_EQ("old", ReadFile(path));
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ("part one, part two", ReadFile(path));
  {
    kcore::AtomicFile file;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    ASSERT_TRUE(file.Write("abandoned", 9));
  }
  EXPECT_EQ("part one, part two", ReadFile(path));
  kcore::AtomicFile full;
  ASSERT_TRUE(full.Open("/dev/full", &error)) << error;  // written into
  // The first write only fills the buffer, so /dev/full has not failed yet.
  EXPECT_TRUE(full.Write("x", 1));                       // into the buffer
  const std::string more(1 << 17, 'x');
  // 128 KiB forces output to the device, which fails, and the error is kept for Error().
  EXPECT_FALSE(full.Write(more.data(), more.size()));
  EXPECT_EQ(0u, full.Error().rfind("/dev/full: cannot write the file: ", 0))
      << full.Error();
  // Once a write has failed, Commit fails with the same message.
  EXPECT_FALSE(full.Commit(&error));
  EXPECT_EQ(0u, error.rfind("/dev/full: cannot write the file: ", 0)) << error;
  // Held for a stream, the whole goes there at the commit, and nothing
  // before.
  int pipe_ends[2];
  ASSERT_EQ(0, ::pipe(pipe_ends));
  {
    kcore::AtomicFile held;
    // Both AtomicFiles hold the same pipe end. Only `held` commits; `dropped` ends uncommitted, so
    // none of its bytes may reach the pipe.
    ASSERT_TRUE(held.OpenHeld(pipe_ends[1], &error)) << error;
    ASSERT_TRUE(held.Write("held ", 5));
    ASSERT_TRUE(held.Write(more.data(), 100));
    kcore::AtomicFile dropped;
    ASSERT_TRUE(dropped.OpenHeld(pipe_ends[1], &error)) << error;
    ASSERT_TRUE(dropped.Write("dropped", 7));
    ASSERT_TRUE(held.Commit(&error)) << error;
  }
  ::close(pipe_ends[1]);
  std::string piped(200, '\0');
  // A single read takes what the pipe holds, 5 + 100 = 105 bytes, and the string is cut to that
  // count.
  piped.resize(static_cast<size_t>(::read(pipe_ends[0], &piped[0], 200)));
  ::close(pipe_ends[0]);
  EXPECT_EQ("held " + more.substr(0, 100), piped);
  // A folder that is missing is found when the file is opened.
  kcore::AtomicFile missing;
  EXPECT_FALSE(missing.Open(dir_ + "/no/out.pdf", &error));
  EXPECT_EQ(0u, error.rfind(dir_ + "/no/out.pdf: cannot write the file", 0))
      << error;
  // A failed Open leaves nothing to write to, and nothing was created in dir_.
  EXPECT_FALSE(missing.Write("x", 1));
  const auto entries = std::distance(std::filesystem::directory_iterator(dir_),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(1, entries);
}

TEST_F(WriteFileAtomicallyTest, AReplacedFileKeepsItsPermissions) {
  // With umask 022, a new file gets 0666 & ~022 = 0644, which is the first case. Existing files
  // must keep their own mode.
  const mode_t mask = ::umask(022);
  struct Case {
    mode_t before;  // 0: no file before
    mode_t after;
  };
  const Case kCases[] = {{0, 0644}, {0600, 0600}, {0640, 0640}, {0755, 0755}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    const std::string path = dir_ + "/out.png";
    ::unlink(path.c_str());
    if (c.before != 0) {
      std::ofstream(path) << "old";
      ASSERT_EQ(0, ::chmod(path.c_str(), c.before));
    }
    std::string error;
    ASSERT_TRUE(kcore::FileSystem::WriteFileAtomically(path, "new", &error))
        << error;
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // Masked with 07777 to compare permission bits only, without the file-type bits.
    EXPECT_EQ(c.after, st.st_mode & 07777);
    EXPECT_EQ("new", ReadFile(path));
  }
  ::umask(mask);
}

TEST_F(WriteFileAtomicallyTest, DevicesAndLinksAreNotReplaced) {
  // A device is written into: it stays a device.
  std::string error;
  // A character device is written into in place rather than swapped for a regular file.
  ASSERT_TRUE(kcore::FileSystem::WriteFileAtomically("/dev/null", "x", &error))
      << error;
  struct stat st;
  ASSERT_EQ(0, ::stat("/dev/null", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_FALSE(
      kcore::FileSystem::WriteFileAtomically("/dev/full", "x", &error));
  EXPECT_NE(std::string::npos, error.find("/dev/full: cannot write the file"))
      << error;
  ASSERT_EQ(0, ::stat("/dev/full", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // Through a link, the file it names is replaced and the link stays.
  const std::string target = dir_ + "/target.pdf";
  const std::string link = dir_ + "/link.pdf";
  std::ofstream(target) << "old";
  ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
  // WriteFileAtomically is given the link; the new content must appear in the target, and lstat
  // must still see a link.
  ASSERT_TRUE(kcore::FileSystem::WriteFileAtomically(link, "new", &error))
      << error;
  EXPECT_EQ("new", ReadFile(target));
  ASSERT_EQ(0, ::lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(WriteFileAtomicallyTest, TheLongestLegalNameWorks) {
  // The temporary file's name does not grow with the final one's.
  const std::string path = dir_ + "/" + std::string(251, 'n') + ".png";
  std::string error;
  ASSERT_TRUE(kcore::FileSystem::WriteFileAtomically(path, "x", &error))
      << error;
  // The second write replaces an existing file of that length.
  ASSERT_TRUE(kcore::FileSystem::WriteFileAtomically(path, "y", &error))
      << error;
  EXPECT_EQ("y", ReadFile(path));
  const auto entries = std::distance(std::filesystem::directory_iterator(dir_),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(1, entries);
  // Each temporary file put on the TempFiles list during the writes is off it again.
  EXPECT_EQ(0, kcore::TempFiles::Count());
}

using TempFilesTest = FolderTest;

TEST_F(TempFilesTest, RemoveAllRemovesWhatIsListed) {
  const std::string kept = dir_ + "/kept";
  const std::string gone = dir_ + "/gone";
  std::ofstream(kept) << "k";
  std::ofstream(gone) << "g";
  { const kcore::ListedTempFile unlisted_again(kept); }
  const int place = kcore::TempFiles::List(gone);
  ASSERT_GE(place, 0);
  EXPECT_EQ(1, kcore::TempFiles::Count());
  // A 5000-byte path is refused with -1 and not counted.
  EXPECT_EQ(-1, kcore::TempFiles::List(std::string(5000, 'p')));
  kcore::TempFiles::RemoveAll();
  EXPECT_EQ(0, kcore::TempFiles::Count());
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(kept));
  // Unlisting a place already cleared by RemoveAll changes nothing.
  kcore::TempFiles::Unlist(place);  // already off the list: harmless
  EXPECT_EQ(0, kcore::TempFiles::Count());
}

using MkTempFileTest = FolderTest;

TEST_F(MkTempFileTest, CreatesNewFilesWithPrefixAndExtension) {
  std::set<std::string> seen;
  // Fifty calls in one folder must each create a new, empty file, and no name may repeat.
  for (int i = 0; i < 50; ++i) {
    const std::string path =
        kcore::FileSystem::MkTempFile(dir_.c_str(), "zel_wm", "ini");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(0u, path.rfind(dir_ + "/zel_wm", 0)) << path;
    EXPECT_EQ(".ini", path.substr(path.size() - 4));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0, st.st_size);
    EXPECT_TRUE(seen.insert(path).second) << "reused " << path;
  }
  const std::string bare =
      kcore::FileSystem::MkTempFile(dir_.c_str(), "p", nullptr);
  // With a null extension no dot is appended.
  EXPECT_EQ(std::string::npos, bare.find('.'));
  EXPECT_TRUE(
      kcore::FileSystem::MkTempFile(dir_.c_str(), "../evil", "ini").empty());
  EXPECT_TRUE(
      kcore::FileSystem::MkTempFile((dir_ + "/missing").c_str(), "p", "ini")
          .empty());
}

TEST_F(MkTempFileTest, UsesThePlatformTempFolderByDefault) {
  // A null folder argument makes MkTempFile use the folder set here. It is cleared before the
  // checks, so a failure cannot leak it.
  kplat::Settings::SetTempFolder(dir_);
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "zel_wm", "ini");
  kplat::Settings::SetTempFolder("");
  EXPECT_EQ(0u, path.rfind(dir_ + "/zel_wm", 0)) << path;
}

}  // namespace
