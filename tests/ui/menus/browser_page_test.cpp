/*
 * Checks the page made from a message for a web browser: its markup, its file name, and the file
 * written to disk and passed to the host to open. The first two are tested as plain string
 * functions. The file tests share a fixture that points XDG_RUNTIME_DIR at a scratch folder and
 * stores a body for a1, so the expected path can be rebuilt from that folder and
 * browser_page_name. That variable belongs to the whole process, so it is put back after each
 * test.
 */
#include "ui/menus/browser_page.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "ui/mod/actions_fixture.hpp"
#include "util/files.hpp"
#include "util/temp_dir.hpp"

namespace ui::mail {
namespace {

constexpr const char* kHead =
    "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; img-src * data: cid:; style-src 'unsafe-inline' *; font-src "
    "*\"><meta charset=\"utf-8\"><title>";

// A file that can't be opened reads as an empty string, so a search for expected text then fails.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BrowserPage, PlainTextEscapesOnlyLessThan) {
  store::MessageBody body;
  body.content = "a < b & c > d";
  // The subject loses its '<' signs, so "<b>x" becomes "b>x", while the plain body turns '<' into
  // "&lt;" and keeps '&' and '>'.
  EXPECT_EQ(browser_page("Re: <b>x</b> > y", body),
            std::string(kHead) +
                "Re: b>x/b> > y</title></head><body><pre>a &lt; b & c > d</pre></body></html>");
  // An HTML body goes in unchanged and without the pre element.
  body.is_html = true;
  body.content = "<p onclick=x>hi</p>";
  EXPECT_EQ(browser_page("", body),
            std::string(kHead) + "</title></head><body><p onclick=x>hi</p></body></html>");
}

TEST(BrowserPage, FileNameKeepsFortyLettersAndDigits) {
  const std::string sixty(60, 'a');
  EXPECT_EQ(browser_page_name(sixty), "tamsivane-" + std::string(40, 'a') + ".html");
  // Dots, slashes and '@' are dropped, which leaves "etcxy" with no path separator in it.
  EXPECT_EQ(browser_page_name("<../../etc/x@y>"), "tamsivane-etcxy.html");
  EXPECT_EQ(browser_page_name("<@.-/>"), "tamsivane-.html");
  // Letters of any script count, one letter each.
  EXPECT_EQ(browser_page_name("\xc3\xa9-1"),
            "tamsivane-\xc3\xa9"
            "1.html");
}

class BrowserFile : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    const char* old = ::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer getenv gave. An empty optional means
    // the variable was unset, which differs from set but empty.
    if (old) old_runtime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    store::MessageBody body;
    body.message_id = "a1";
    body.content = "hello <world>";
    ASSERT_TRUE(store::put_body(db(), body).ok());
  }
  void TearDown() override {
    if (old_runtime_)
      ::setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    Actions::TearDown();
  }
  std::filesystem::path page() const {
    return runtime_.path() / "tamsivane" / browser_page_name("a1");
  }
  util::TempDir runtime_{"runtime"};
  std::optional<std::string> old_runtime_;
};

TEST_F(BrowserFile, WrittenPrivatelyAndOpened) {
  message_html_for_browser(app_, stored("a1"));
  ASSERT_EQ(host_.opened, std::vector<std::string>{page().string()});
  struct stat st {};
  ASSERT_EQ(::stat(page().c_str(), &st), 0);
  // The mask strips the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(page().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(slurp(page()).find("<pre>hello &lt;world></pre>"), std::string::npos);

  // Again: the same file, rewritten.
  store::MessageBody body;
  body.message_id = "a1";
  body.content = "second";
  ASSERT_TRUE(store::put_body(db(), body).ok());
  message_html_for_browser(app_, stored("a1"));
  EXPECT_EQ(host_.opened.size(), 2u);
  EXPECT_EQ(host_.opened[1], page().string());
  EXPECT_NE(slurp(page()).find("<pre>second</pre>"), std::string::npos);
}

TEST_F(BrowserFile, ALinkPlantedAtTheNameIsReplacedNotFollowed) {
  // The folder must exist before a link can be created in it.
  ASSERT_TRUE(util::create_private_dir(page().parent_path()).ok());
  const std::filesystem::path victim = runtime_.path() / "victim";
  { std::ofstream(victim) << "keep"; }
  std::filesystem::create_symlink(victim, page());
  message_html_for_browser(app_, stored("a1"));
  // A write through the link would have replaced this text.
  EXPECT_EQ(slurp(victim), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(page()));
  EXPECT_NE(slurp(page()).find("hello"), std::string::npos);
}

TEST_F(BrowserFile, WithoutARuntimeFolderAPrivateTemporaryOne) {
  ::unsetenv("XDG_RUNTIME_DIR");
  auto first = browser_page_folder();
  ASSERT_TRUE(first.ok());
  struct stat st {};
  // lstat doesn't follow links, so a link to a directory would fail the next check.
  ASSERT_EQ(::lstat(first->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(*browser_page_folder(), *first);
  // A shared runtime folder is not used.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0755), 0);
  std::filesystem::create_directory(runtime_.path() / "tamsivane");
  ASSERT_EQ(::chmod((runtime_.path() / "tamsivane").c_str(), 0755), 0);
  ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
  EXPECT_EQ(*browser_page_folder(), *first);
  // This folder wasn't made through runtime_, so the test removes it itself.
  std::filesystem::remove_all(*first);
}

TEST_F(BrowserFile, NothingWithoutABody) {
  // SetUp stores a body for a1 only.
  message_html_for_browser(app_, stored("a2"));
  EXPECT_TRUE(host_.opened.empty());
  EXPECT_FALSE(std::filesystem::exists(runtime_.path() / "tamsivane" / browser_page_name("a2")));
}

}  // namespace
}  // namespace ui::mail
