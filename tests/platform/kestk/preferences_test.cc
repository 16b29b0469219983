/*
 * Exercises kestk::Preferences and the kestloader URL helpers through their public calls only. The
 * preference tests show that a getter writes its out-argument only when it finds a value of the
 * asked kind, that a set value hides a default until Remove brings the default back, and that keys
 * match exactly. The URL tests run tables of cases through GetURLForFile, FileUrlToPath,
 * WithoutUrlUserInfo and the scheme checks. Each row is tagged with SCOPED_TRACE, so a failure
 * names the row that caused it.
 */
#include "kestk/preferences.h"

#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestloader/url.h"

namespace {

using kcore::SmartPtr;

// The one key that the first test gives a default, then a set value, then removes.
const char kPrinting[] = "General/Watermarks/show_when_printing";

// The flags start true, so a lookup that fails and leaves them alone can be told apart from one
// that writes false.
TEST(PreferencesTest, GetBoolWritesOnlyWhatItFinds) {
  SmartPtr<kestk::Preferences> prefs(new kestk::Preferences());
  bool value = true;
  bool is_default = true;
  // With neither a default nor a set value the key is unknown, so the call returns false and
  // writes nothing.
  EXPECT_FALSE(prefs->GetBool(kPrinting, value, &is_default));
  EXPECT_TRUE(value);  // untouched

  prefs->SetDefaultBool(kPrinting, false);
  // A default alone is found, and is_default reports that it came from the default.
  EXPECT_TRUE(prefs->GetBool(kPrinting, value, &is_default));
  EXPECT_FALSE(value);
  EXPECT_TRUE(is_default);

  prefs->SetBool(kPrinting, true);
  EXPECT_TRUE(prefs->GetBool(kPrinting, value, &is_default));
  EXPECT_TRUE(value);
  EXPECT_FALSE(is_default);
  EXPECT_TRUE(prefs->GetBool(kPrinting, value));  // no third argument

  // Remove drops only the set value, so the default registered earlier answers again and
  // is_default turns back to true.
  prefs->Remove(kPrinting);
  EXPECT_TRUE(prefs->GetBool(kPrinting, value, &is_default));
  EXPECT_FALSE(value);
  EXPECT_TRUE(is_default);
  // Keys are exact.
  EXPECT_FALSE(prefs->GetBool("general/watermarks/show_when_printing", value));
}

// Each key holds one kind of value, and a getter for the other kind treats the key as absent.
TEST(PreferencesTest, ValuesOfTheOtherKindAreNotFound) {
  SmartPtr<kestk::Preferences> prefs(new kestk::Preferences());
  prefs->SetString("a", "true");
  prefs->SetBool("b", true);
  bool flag = false;
  std::string text = "unchanged";
  // The string "true" is not parsed as a boolean: the call fails and flag keeps its false.
  EXPECT_FALSE(prefs->GetBool("a", flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(prefs->GetString("b", text));
  EXPECT_EQ("unchanged", text);
  EXPECT_TRUE(prefs->GetString("a", text));
  EXPECT_EQ("true", text);
  // Setting one kind replaces the other.
  prefs->SetBool("a", false);
  // After SetBool the string is gone, so the boolean lookup of "a" now succeeds.
  EXPECT_TRUE(prefs->GetBool("a", flag));
}

// Returns the working directory, or an empty string when getcwd fails (for example on a path
// longer than the 4096-byte buffer). Expected URLs for empty or relative base folders are built
// from it.
std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof(buf)) != nullptr ? buf : "";
}

TEST(PreferencesTest, ResolvesFileReferencesToUrls) {
  struct Case {
    const char* reference;
    const char* base_folder;  // set on the preferences
    const char* base;         // the call's argument
    std::string want;
  };
  const Case kCases[] = {
      {"http://srv/wm/logo.png", "/defs", "", "http://srv/wm/logo.png"},
      {"https://srv/logo.png", "", "", "https://srv/logo.png"},
      {"file:///data/logo.png", "/defs", "", "file:///data/logo.png"},
      {"FTP://srv/logo.png", "/defs", "", "FTP://srv/logo.png"},
      {"/data/logo.png", "http://srv/wm/", "", "file:///data/logo.png"},
      {"logo.png", "/defs", "", "file:///defs/logo.png"},
      {"img/logo.png", "/defs/", "", "file:///defs/img/logo.png"},
      {"../logo.png", "/defs/wm", "", "file:///defs/wm/../logo.png"},
      {"my logo%20.png", "/d", "", "file:///d/my logo%20.png"},
      {"logo.png", "http://srv/wm", "", "http://srv/wm/logo.png"},
      {"logo.png", "https://srv/wm/", "", "https://srv/wm/logo.png"},
      {"c:logo.png", "/defs", "", "file:///defs/c:logo.png"},
      {"logo.png", "/defs", "/other", "file:///other/logo.png"},
      {"logo.png", "/defs", "http://srv/x", "http://srv/x/logo.png"},
      {"logo.png", "", "", "file://" + Cwd() + "/logo.png"},
      {"logo.png", "rel", "", "file://" + Cwd() + "/rel/logo.png"},
      {"", "/defs", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.reference) + " in " + c.base_folder + " / " +
                 c.base);
    // A new Preferences for each row keeps one row's base folder out of the next row.
    SmartPtr<kestk::Preferences> prefs(new kestk::Preferences());
    prefs->SetBaseFolder(c.base_folder);
    EXPECT_EQ(c.want, prefs->GetURLForFile(c.reference, c.base));
  }
}

TEST(UrlTest, FileUrlsGiveLocalPaths) {
  struct Case {
    const char* url;
    bool ok;
    const char* path;
  };
  // Only an empty host or "localhost" yields a path, and the scheme is matched without regard to
  // case. Percent escapes are left undecoded. Another host, nothing after "//", another scheme, or
  // a bare path fails and leaves path empty.
  const Case kCases[] = {
      {"file:///a/b.png", true, "/a/b.png"},
      {"FILE:///a/b.png", true, "/a/b.png"},
      {"file://localhost/a/b.png", true, "/a/b.png"},
      {"file:///a/my%20b.png", true, "/a/my%20b.png"},
      {"file://server/a/b.png", false, ""},
      {"file://", false, ""},
      {"http://localhost/a", false, ""},
      {"/a/b.png", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    std::string path = "";
    EXPECT_EQ(c.ok, kestloader::FileUrlToPath(c.url, path));
    EXPECT_EQ(c.path, path);
  }
  // What GetURLForFile makes of a path reads back as that path.
  std::string back;
  // A path with a space goes through ResolveFileReference and back through FileUrlToPath with the
  // space unchanged.
  ASSERT_TRUE(kestloader::FileUrlToPath(
      kestloader::ResolveFileReference("/x/y z.ini", ""), back));
  EXPECT_EQ("/x/y z.ini", back);
}

TEST(UrlTest, UserInformationIsLeftOutOfUrlsInText) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case kCases[] = {
      {"http://alice:s3cret@h/a", "http://h/a"},
      {"https://alice@h:8080", "https://h:8080"},
      {"http://a:b@c@h/x?u=v@w#f@g", "http://h/x?u=v@w#f@g"},
      {"cannot fetch http://u:p@h/a: HTTP status 401 from https://v:q@i/",
       "cannot fetch http://h/a: HTTP status 401 from https://i/"},
      {"'http://u:p@h/a' and \"ftp://x@y\"", "'http://h/a' and \"ftp://y\""},
      {"mail me@host, see http://h/@x", "mail me@host, see http://h/@x"},
      {"http://@h/", "http://h/"},
      {"no url", "no url"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, kestloader::WithoutUrlUserInfo(c.text));
  }
  // WithoutUserInfo takes one URL, and a string with no scheme, such as a path containing '@',
  // comes back as it was.
  EXPECT_EQ("http://h/a", kestloader::WithoutUserInfo("http://u:p@h/a"));
  EXPECT_EQ("/a@b/c", kestloader::WithoutUserInfo("/a@b/c"));  // a path
}

TEST(UrlTest, RecognisesSchemes) {
  // A scheme may contain '+' but must start with a letter and be followed by "://", so a leading
  // digit, a single slash or an empty scheme is rejected.
  EXPECT_TRUE(kestloader::IsAbsoluteUrl("svn+ssh://h/x"));
  EXPECT_FALSE(kestloader::IsAbsoluteUrl("1http://h/x"));
  EXPECT_FALSE(kestloader::IsAbsoluteUrl("http:/h/x"));
  EXPECT_FALSE(kestloader::IsAbsoluteUrl("://h"));
  // The scheme comes back in lower case; a plain path has none.
  EXPECT_EQ("https", kestloader::GetUrlScheme("HTTPS://h/"));
  EXPECT_EQ("", kestloader::GetUrlScheme("/tmp/x"));
}

}  // namespace
