// watermark stamp and unstamp on documents people sign, encrypt, number
// and stamp again: page numbers and selections, our marks replaced and
// taken off, signatures kept or refused, encryption kept, standard input.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "test_pdf.h"

namespace {

using stamptest::TestPage;
using tooltest::CommandResult;
using tooltest::RunCommand;
using tooltest::TempDir;

// Appended to every stamp command so that the user and time it stamps with are the same on each
// run; the unstamp commands run without them.
const std::string kFixed[] = {"--user", "ada", "--time", "2024-03-01T10:30:00"};

// WM_STAMP_TEST_DATA is a folder name given to the build; the definition draws the page marks
// these tests look for.
std::string Definition() {
  return std::string(WM_STAMP_TEST_DATA) + "/pages.ini";
}

std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.end(), std::begin(kFixed), std::end(kFixed));
  return args;
}

// Stamp({"doc.pdf", "-o", "out.pdf"}) gives "stamp", the definition, those three, then the fixed
// user and time.
std::vector<std::string> Stamp(std::vector<std::string> rest) {
  rest.insert(rest.begin(), {"stamp", Definition()});
  return Args(rest);
}

// A document of `count` A4 pages, "Body N" on page N.
void WritePages(const std::string& path, int count) {
  std::vector<TestPage> pages(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    pages[static_cast<size_t>(i)].text = "Body " + std::to_string(i + 1);
  }
  stamptest::WriteTestPdf(path, pages);
}

// The text of every page, which pdftotext writes to standard output.
std::string AllText(const std::string& path) {
  return stamptest::Output("pdftotext -q '" + path + "' -");
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Red, as the definition draws its page numbers, on a rendered page.
int RedPixels(const stamptest::Raster& r) {
  int n = 0;
  for (unsigned y = 0; y < r.height; ++y) {
    for (unsigned x = 0; x < r.width; ++x) {
      const unsigned char* p = r.At(x, y);
      n += p[0] > 150 && p[1] < 110 && p[2] < 110;
    }
  }
  return n;
}

// Every selection is stamped on the document as written and on the same pages redrawn by
// pdftocairo. Each page must keep its body text, and only the selected ones get "PAGEMARK n of 5",
// "SHARED 5" and exactly one mark of ours.
TEST(StampPages, NumbersEveryPageOfTheRangeAndNoOther) {
  TempDir dir;
  WritePages(dir.path() + "/doc.pdf", 5);
  // The same pages from another producer: drawn again by cairo.
  ASSERT_EQ(0, std::system(("pdftocairo -pdf '" + dir.path() + "/doc.pdf' '" +
                            dir.path() + "/cairo.pdf'")
                               .c_str()));
  struct Case {
    const char* range;
    std::vector<bool> stamped;
  };
  // "1,3-z" is page 1 and pages 3 to the last; "r1" is the last page. In "2-z:even", the range is
  // pages 2 to 5, and its second and fourth are pages 3 and 5.
  const Case kCases[] = {
      {nullptr, {true, true, true, true, true}},
      {"1,3-z", {true, false, true, true, true}},
      {":odd", {true, false, true, false, true}},
      // The second, fourth... page of the range, as qpdf counts.
      {"2-z:even", {false, false, true, false, true}},
      {"r1", {false, false, false, false, true}},
  };
  for (const char* input : {"doc.pdf", "cairo.pdf"}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(input) + " " + (c.range ? c.range : "all"));
      std::vector<std::string> args = {input, "-o", "out.pdf"};
      if (c.range != nullptr) args.insert(args.end(), {"--pages", c.range});
      const CommandResult r = RunCommand(Stamp(args), dir.path());
      ASSERT_EQ(0, r.status) << r.err;
      for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        const std::string text =
            stamptest::PageText(dir.path() + "/out.pdf", page);
        EXPECT_TRUE(Contains(text, "Body " + std::to_string(page))) << text;
        const bool want = c.stamped[static_cast<size_t>(page - 1)];
        EXPECT_EQ(want,
                  Contains(text, "PAGEMARK " + std::to_string(page) + " of 5"))
            << text;
        EXPECT_EQ(want, Contains(text, "SHARED 5")) << text;
        EXPECT_EQ(want ? 1 : 0,
                  stamptest::OurMarks(dir.path() + "/out.pdf", page));
      }
    }
  }
  // A range that does not fit the document stamps nothing.
  const CommandResult r = RunCommand(
      Stamp({"doc.pdf", "-o", "bad.pdf", "--pages", "2-9"}), dir.path());
  // A range past the last page is refused with status 2, and no output file is written.
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(Contains(r.err, "the page range 2-9 does not fit its 5 pages"))
      << r.err;
  struct stat st;
  EXPECT_NE(0, ::stat((dir.path() + "/bad.pdf").c_str(), &st));
}

// Stamping a stamped file again leaves one mark per page, since the new mark replaces the old.
// --add keeps both, giving two, and unstamp takes off every one. The clean file's text matches the
// original, and qpdf's check passes on it.
TEST(StampMarks, ReplacedWhenStampedAgainKeptWithAddTakenOffByUnstamp) {
  TempDir dir;
  const std::string d = dir.path() + "/";
  WritePages(d + "doc.pdf", 3);
  ASSERT_EQ(0, RunCommand(Stamp({"doc.pdf", "-o", "once.pdf"}), d).status);
  ASSERT_EQ(0, RunCommand(Stamp({"once.pdf", "-o", "twice.pdf"}), d).status);
  ASSERT_EQ(
      0,
      RunCommand(Stamp({"twice.pdf", "-o", "added.pdf", "--add"}), d).status);
  const CommandResult r =
      RunCommand({"unstamp", "added.pdf", "-o", "clean.pdf"}, d);
  ASSERT_EQ(0, r.status) << r.err;
  // Unstamp prints the name of the file it wrote.
  EXPECT_EQ("clean.pdf\n", r.out);
  struct Case {
    const char* file;
    int marks;
  };
  const Case kCases[] = {
      {"once.pdf", 1}, {"twice.pdf", 1}, {"added.pdf", 2}, {"clean.pdf", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    for (int page = 1; page <= 3; ++page) {
      EXPECT_EQ(c.marks, stamptest::OurMarks(d + c.file, page)) << page;
    }
  }
  EXPECT_EQ(AllText(d + "doc.pdf"), AllText(d + "clean.pdf"));
  EXPECT_EQ(
      0, std::system(("qpdf --check '" + d + "clean.pdf' >/dev/null").c_str()));
  // A document with no stamp of ours comes out as it went in.
  const CommandResult plain =
      RunCommand({"unstamp", "doc.pdf", "-o", "same.pdf"}, d);
  EXPECT_EQ(0, plain.status);
  EXPECT_TRUE(Contains(plain.err, "warning: doc.pdf: it has no stamp of ours"))
      << plain.err;
  // With no stamp to take off, it warns, exits with 0 and writes the input's bytes unchanged.
  EXPECT_EQ(tooltest::ReadFile(d + "doc.pdf"),
            tooltest::ReadFile(d + "same.pdf"));
  // A stamp on a picture is its pixels.
  tooltest::WriteFile(d + "p.png", std::string("\x89PNG\r\n\x1a\n", 8));
  const CommandResult picture = RunCommand({"unstamp", "p.png"}, d);
  EXPECT_EQ(2, picture.status);
  EXPECT_TRUE(Contains(picture.err, "cannot be taken off")) << picture.err;
}

// Every test starts from a three-page document signed as "Approval" into signed.pdf under a fresh
// folder.
class StampSigned : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(signer_.ok());
    WritePages(d_ + "doc.pdf", 3);
    ASSERT_TRUE(signer_.Sign(d_ + "doc.pdf", d_ + "signed.pdf", "Approval"));
    ASSERT_TRUE(
        Contains(signer_.Check(d_ + "signed.pdf"), "Signature is Valid"));
  }

  // Members are built in the order declared, so dir_ must come first: d_ and signer_ read its path
  // as they are built.
  TempDir dir_;
  const std::string d_ = dir_.path() + "/";
  stamptest::Signer signer_{dir_.path() + "/nss"};
};

TEST_F(StampSigned, RefusedUnlessToldWhatToDoWithTheSignature) {
  const std::string before = tooltest::ReadFile(d_ + "signed.pdf");
  // Even with --in-place, a signed document is refused with status 2, and the file is left byte
  // for byte as it was.
  const CommandResult r = RunCommand(Stamp({"signed.pdf", "--in-place"}), d_);
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(Contains(r.err, "it is signed (\"Approval\")")) << r.err;
  EXPECT_TRUE(Contains(r.err, "--keep-signatures")) << r.err;
  EXPECT_TRUE(Contains(r.err, "--break-signatures")) << r.err;
  EXPECT_EQ(before, tooltest::ReadFile(d_ + "signed.pdf"));

  // --break-signatures stamps anyway and warns, naming the signature that is no longer valid.
  const CommandResult broken = RunCommand(
      Stamp({"signed.pdf", "-o", "broken.pdf", "--break-signatures"}), d_);
  ASSERT_EQ(0, broken.status) << broken.err;
  EXPECT_TRUE(Contains(broken.err,
                       "warning: signed.pdf: the signature \"Approval\" is no "
                       "longer valid"))
      << broken.err;
  EXPECT_EQ(1, stamptest::OurMarks(d_ + "broken.pdf", 2));
}

TEST_F(StampSigned, KeptByAnUpdateThatUnstampTakesOffToTheByte) {
  const std::string before = tooltest::ReadFile(d_ + "signed.pdf");
  const CommandResult r = RunCommand(
      Stamp({"signed.pdf", "-o", "kept.pdf", "--keep-signatures"}), d_);
  ASSERT_EQ(0, r.status) << r.err;
  const std::string kept = tooltest::ReadFile(d_ + "kept.pdf");
  // The signed bytes are an unchanged prefix of the output, so the stamp was added as an update
  // after them and the signature still checks as valid.
  EXPECT_EQ(before, kept.substr(0, before.size()));
  const std::string check = signer_.Check(d_ + "kept.pdf");
  EXPECT_TRUE(Contains(check, "Signature is Valid")) << check;
  EXPECT_FALSE(Contains(check, "Signature is Invalid")) << check;
  EXPECT_EQ(
      0, std::system(("qpdf --check '" + d_ + "kept.pdf' >/dev/null").c_str()));
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(1, stamptest::OurMarks(d_ + "kept.pdf", page));
    EXPECT_TRUE(Contains(stamptest::PageText(d_ + "kept.pdf", page),
                         "PAGEMARK " + std::to_string(page) + " of 3"));
  }
  // Page 2, rendered through RenderPage with 50, must show more than 50 red pixels of the page
  // number.
  EXPECT_GT(RedPixels(stamptest::RenderPage(d_ + "kept.pdf", 2, 50)), 50);

  // Stamped again, the new update replaces ours; --add keeps both.
  ASSERT_EQ(
      0, RunCommand(Stamp({"kept.pdf", "-o", "again.pdf", "--keep-signatures"}),
                    d_)
             .status);
  ASSERT_EQ(0, RunCommand(Stamp({"kept.pdf", "-o", "both.pdf",
                                 "--keep-signatures", "--add"}),
                          d_)
                   .status);
  EXPECT_EQ(1, stamptest::OurMarks(d_ + "again.pdf", 1));
  EXPECT_EQ(2, stamptest::OurMarks(d_ + "both.pdf", 1));
  EXPECT_TRUE(Contains(signer_.Check(d_ + "both.pdf"), "Signature is Valid"));
  // Whether the file holds one update of ours or two with --add, unstamp returns exactly the
  // signed file's bytes.
  for (const char* stamped : {"kept.pdf", "again.pdf", "both.pdf"}) {
    SCOPED_TRACE(stamped);
    const CommandResult u =
        RunCommand({"unstamp", stamped, "-o", "original.pdf"}, d_);
    ASSERT_EQ(0, u.status) << u.err;
    EXPECT_EQ(before, tooltest::ReadFile(d_ + "original.pdf"));
  }
}

// Certification permission levels 1 and 2 in PDF allow no annotations, so stamping with
// --keep-signatures is refused; level 3 allows them.
TEST_F(StampSigned, ACertificationWithoutAnnotationsIsRefused) {
  struct Case {
    int permissions;
    bool refused;
  };
  const Case kCases[] = {{1, true}, {2, true}, {3, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.permissions);
    stamptest::Certify(d_ + "signed.pdf", d_ + "certified.pdf", c.permissions);
    const CommandResult r = RunCommand(
        Stamp({"certified.pdf", "-o", "out.pdf", "--keep-signatures"}), d_);
    EXPECT_EQ(c.refused ? 2 : 0, r.status) << r.err;
    EXPECT_EQ(c.refused, Contains(r.err, "allows no annotations")) << r.err;
    ::unlink((d_ + "out.pdf").c_str());
  }
}

// owner.pdf opens without a user password; user.pdf and rc4.pdf need "user" or "owner". The output
// must carry the same encryption as its input, as qpdf shows it, and be read with the same
// password.
TEST(StampEncrypted, OpenedAsTheirPasswordsAllowAndWrittenEncryptedAlike) {
  TempDir dir;
  const std::string d = dir.path() + "/";
  std::vector<TestPage> pages(2);
  pages[0].text = "Secret one";
  pages[1].text = "Secret two";
  stamptest::WriteTestPdf(d + "owner.pdf", pages, "", "owner");
  stamptest::WriteTestPdf(d + "user.pdf", pages, "user", "owner");
  stamptest::WriteTestPdf(d + "rc4.pdf", pages, "user", "owner", true);
  // Only the first line is the password: the rc4.pdf case opens with "user" although the file has
  // a second line.
  tooltest::WriteFile(d + "password", "user\nnot this line\n");
  struct Case {
    const char* input;
    std::vector<std::string> options;
    const char* open_with;  // the password that reads input and output
    const char* error;      // null when it stamps
  };
  const Case kCases[] = {
      {"owner.pdf", {}, "", nullptr},
      {"user.pdf", {"--password", "user"}, "user", nullptr},
      {"user.pdf", {"--password", "owner"}, "owner", nullptr},
      {"rc4.pdf", {"--password-file", "password"}, "user", nullptr},
      {"user.pdf", {}, "", "it is encrypted and needs a password"},
      {"user.pdf", {"--password", "wrong"}, "", "does not open it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.input) + " " +
                 (c.options.empty() ? "" : c.options[1]));
    ::unlink((d + "out.pdf").c_str());
    std::vector<std::string> args = {c.input, "-o", "out.pdf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CommandResult r = RunCommand(Stamp(args), d);
    if (c.error != nullptr) {
      EXPECT_EQ(2, r.status);
      EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
      struct stat st;
      EXPECT_NE(0, ::stat((d + "out.pdf").c_str(), &st));
      continue;
    }
    ASSERT_EQ(0, r.status) << r.err;
    const std::string password =
        std::string("'--password=") + c.open_with + "'";
    const std::string encryption = stamptest::Output(
        "qpdf --show-encryption " + password + " '" + d + c.input + "'");
    ASSERT_FALSE(encryption.empty());
    EXPECT_EQ(encryption, stamptest::Output("qpdf --show-encryption " +
                                            password + " '" + d + "out.pdf'"));
    EXPECT_EQ(1, stamptest::OurMarks(d + "out.pdf", 2, c.open_with));
  }
  // A signed encrypted document keeps its signature and encryption when
  // the stamp is an update.
  stamptest::Signer signer(d + "nss");
  ASSERT_TRUE(signer.ok());
  for (const char* input : {"user.pdf", "rc4.pdf"}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(signer.Sign(d + input, d + "signed.pdf", "S", "user"));
    const CommandResult r =
        RunCommand(Stamp({"signed.pdf", "-o", "kept.pdf", "--keep-signatures",
                          "--password", "user"}),
                   d);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(
        Contains(signer.Check(d + "kept.pdf", "user"), "Signature is Valid"));
    EXPECT_TRUE(
        Contains(stamptest::Output("pdftotext -q -upw user -f 2 -l 2 '" + d +
                                   "kept.pdf' -"),
                 "PAGEMARK 2 of 2"));
  }
}

// With "-" as input and no -o, the stamped PDF goes to standard output. With -o, the output file's
// name is printed, and no copy of the input is left in the folder. --out-dir has no input file
// name to build an output name from, so it is refused with status 2.
TEST(StampInput, FromStandardInputToStandardOutputOrAFile) {
  TempDir dir;
  const std::string d = dir.path() + "/";
  WritePages(d + "doc.pdf", 2);
  CommandResult r =
      tooltest::RunCommandWithInput(Stamp({"-"}), d, d + "doc.pdf");
  ASSERT_EQ(0, r.status) << r.err;
  // rfind from position 0 finds the text only at the start, so this checks that the output begins
  // with the PDF header.
  EXPECT_EQ(0u, r.out.rfind("%PDF-", 0));
  tooltest::WriteFile(d + "piped.pdf", r.out);
  EXPECT_TRUE(
      Contains(stamptest::PageText(d + "piped.pdf", 2), "PAGEMARK 2 of 2"));
  r = tooltest::RunCommandWithInput(Stamp({"-", "-o", "out.pdf"}), d,
                                    d + "doc.pdf");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("out.pdf\n", r.out);
  // Nothing is left of the copy of standard input.
  EXPECT_EQ((std::vector<std::string>{"doc.pdf", "out.pdf", "piped.pdf"}),
            dir.List());
  r = tooltest::RunCommandWithInput(Stamp({"-", "--out-dir", "."}), d,
                                    d + "doc.pdf");
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(Contains(r.err, "standard input has no file")) << r.err;
}

}  // namespace
