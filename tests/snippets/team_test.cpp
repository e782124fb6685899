// Snippet files of a team folder, and the user's own snippets in the store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "snippets/snippets.hpp"
#include "store/store_fixture.hpp"

namespace settings {
// GoogleTest finds this function through the namespace of its argument, so it must stand in
// settings, where the type is declared, and not beside the tests. The body is printed in escaped
// form so that line breaks show in a failure message.
void PrintTo(const Snippet& s, std::ostream* os) {
  *os << "{" << s.id << " | " << s.name << " | " << s.shortcut << " | " << s.subject << " | "
      << s.cc << " | " << s.bcc << " | " << ::testing::PrintToString(s.body) << " | " << s.from_team
      << "}";
}
}  // namespace settings

namespace {

using snippets::Snippet;

// GoogleTest makes a new fixture object for each test, so each one starts with an empty folder of
// its own.
class TeamFolder : public ::testing::Test {
 protected:
  std::filesystem::path put(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  store::testing::TempDir dir_;
};

TEST_F(TeamFolder, FileFormats) {
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    Snippet want;
  };
  // Headers are known keys at the very top, in any case, with spaces around key and value ignored.
  // The first other line starts the body; a blank line after the headers is dropped. In cc.txt the
  // second bcc replaces "a@x" with "b@x", and "Body: of it" is no known key, so it is text. A file
  // that opens with blank lines has no headers and keeps them. Shortcuts are normalized on
  // reading: ";Thanks!" becomes "thanks".
  const Case cases[] = {
      {"byte-order marks, CRLF, headers, blank line, two body lines",
       "Thanks.MD",
       "\xEF\xBB\xBF\xEF\xBB\xBFSubject: Thank you\r\n Shortcut : "
       ";Thanks!\r\n\r\nHi,\r\nthanks.\r\n",
       {"team:Thanks", "Thanks", "thanks", "Thank you", "", "", "Hi,\nthanks.\n", true}},
      {"no header: the whole file, leading lines kept",
       "plain.txt",
       "\n\nDear team:\nText",
       {"team:plain", "plain", "", "", "", "", "\n\nDear team:\nText", true}},
      {"a salutation with a colon is body",
       "hello.txt",
       "Dear team:\nText",
       {"team:hello", "hello", "", "", "", "", "Dear team:\nText", true}},
      {"empty value, key given twice, body straight after",
       "cc.txt",
       "cc:\nbcc: a@x\nBCC:  b@x \nBody: of it\nmore",
       {"team:cc", "cc", "", "", "", "b@x", "Body: of it\nmore", true}},
      {"only a header line",
       "one.txt",
       "subject: Hi",
       {"team:one", "one", "", "Hi", "", "", "", true}},
      {"only a header line and its line feed",
       "two.txt",
       "subject: Hi\n",
       {"team:two", "two", "", "Hi", "", "", "", true}},
      {"a dotted name keeps all but the extension",
       "a.b.md",
       "x",
       {"team:a.b", "a.b", "", "", "", "", "x", true}},
  };
  for (const auto& c : cases) {
    auto got = snippets::parse_team_snippet_file(put(c.file, c.bytes));
    // Stops the test here, because the next line would otherwise read an empty optional.
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.want) << c.what;
  }
  EXPECT_FALSE(snippets::parse_team_snippet_file(dir_.path() / "missing.md"));
  // The lone byte E9 is not valid UTF-8, and the file is refused as a whole rather than repaired.
  EXPECT_FALSE(snippets::parse_team_snippet_file(put("bad.txt", "caf\xE9")));
}

TEST_F(TeamFolder, ListingTakesRegularTextFilesDirectlyInside) {
  put("zeta.txt", "z");
  put("Alpha.MD", "a");
  put("beta.Txt", "b");
  put("notes.doc", "no");
  put("README", "no");
  // A leading dot starts a hidden name and not an extension, so this file has no extension to
  // match.
  put(".md", "no");
  put("bad.md", "\xFF");
  // The content is fine but the name is not UTF-8, and the name would become the snippet's id and
  // name.
  put("\xFFname.md", "no");
  std::filesystem::create_directory(dir_.path() / "sub");
  put("sub/inner.md", "no");
  std::filesystem::create_directory(dir_.path() / "folder.md");
  // A FIFO must be skipped without being opened: opening it would wait for a
  // writer for ever.
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.md").c_str(), 0600), 0);
  // Links are judged by what they lead to: this one must be skipped like the pipe itself, while
  // the next leads to a regular file and is listed under its own name, "omega".
  std::filesystem::create_symlink(dir_.path() / "pipe.md", dir_.path() / "link.md");
  std::filesystem::create_symlink(dir_.path() / "zeta.txt", dir_.path() / "omega.md");

  std::vector<std::string> names;
  for (const auto& s : snippets::load_team_snippets(dir_.path())) names.push_back(s.name);
  // zeta.txt was written first but is expected last: the list is ordered by name, not by creation.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "omega", "zeta"}));
  EXPECT_FALSE(snippets::parse_team_snippet_file(dir_.path() / "pipe.md"));

  // A folder that is missing, or a path that is a file, gives an empty list and no exception.
  EXPECT_TRUE(snippets::load_team_snippets(dir_.path() / "missing").empty());
  EXPECT_TRUE(snippets::load_team_snippets(dir_.path() / "zeta.txt").empty());
}

class StoredSnippets : public store::testing::StoreTest {};

TEST_F(StoredSnippets, OwnThenTeamAndUnreadableValuesKept) {
  EXPECT_TRUE(snippets::load_snippets(db()).empty());
  // Both snippets have the shortcut "hi", so neither is dropped from the combined list for sharing
  // it.
  Snippet own{"s1-1", "Mine", "hi", "", "", "", "Hello", false};
  Snippet team{"team:x", "x", "hi", "", "", "", "Team", true};
  // The team snippet is filtered out on saving. If it were stored, it would load as the user's
  // own, since the saved form has no field that tells the two apart.
  snippets::save_snippets(db(), {own, team});
  EXPECT_EQ(
      store::get_setting(db(), "snippets"),
      R"([{"id":"s1-1","name":"Mine","shortcut":"hi","subject":"","cc":"","bcc":"","body":"Hello"}])");
  EXPECT_EQ(snippets::load_snippets(db()), std::vector<Snippet>{own});

  store::testing::TempDir team_dir;
  std::ofstream(team_dir.path() / "x.md") << "shortcut: hi\nTeam";
  ASSERT_TRUE(store::set_setting(db(), "snippets_team_dir", team_dir.path().string()).ok());
  // The user's own come first, and match_shortcut takes the first match, so an own snippet wins
  // over a team snippet with the same shortcut.
  EXPECT_EQ(snippets::all_snippets(db()), (std::vector<Snippet>{own, team}));
  // A blank folder setting means no team folder, so the list shrinks back to the user's own.
  ASSERT_TRUE(store::set_setting(db(), "snippets_team_dir", "  ").ok());
  EXPECT_EQ(snippets::all_snippets(db()), std::vector<Snippet>{own});

  // A value that can't be read reads as none, and the next save keeps it.
  ASSERT_TRUE(store::set_setting(db(), "snippets", R"([{"id":"a","name":"no body"}])").ok());
  // One entry without a body makes the whole list unreadable.
  EXPECT_TRUE(snippets::load_snippets(db()).empty());
  snippets::save_snippets(db(), {own});
  EXPECT_EQ(store::get_setting(db(), "snippets.unreadable"), R"([{"id":"a","name":"no body"}])");
  EXPECT_EQ(snippets::load_snippets(db()), std::vector<Snippet>{own});
}

}  // namespace
