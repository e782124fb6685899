// Checking a compose state, turning it into the message to send, and the
// form's pieces without drawing: snippets, signatures, attachments.
#include <gtest/gtest.h>

#include "model/recipients.hpp"
#include "store/store_fixture.hpp"
#include "ui/compose/compose.hpp"
#include "util/base64.hpp"
#include "util/size_text.hpp"

namespace {

using ui::compose::ComposeState;

// Semicolons and commas both separate recipients, even inside quotes: "Lee, Ann" in quotes is cut
// at the comma and its first piece is reported as invalid. Empty pieces are skipped, so ";;" gives
// an empty list and no error.
TEST(Recipients, ParseAndJoin) {
  using model::Recipient;
  struct Case {
    const char* text;
    std::vector<Recipient> want;
    const char* error;
  };
  const Case cases[] = {
      {"Ann Lee <ann@x.org>; bob@y.org,", {{"Ann Lee", "ann@x.org"}, {"", "bob@y.org"}}, ""},
      {"\"Lee, Ann\" <ann@x.org>", {}, "\"\"Lee\" isn't a valid email address"},
      {" \"Ann\"  < ann@x.org >", {{"Ann", "ann@x.org"}}, ""},
      {"a <b> <c@x>", {}, "\"a <b> <c@x>\" isn't a valid email address"},
      {"Ann Lee", {}, "\"Ann Lee\" isn't a valid email address"},
      {"Ann <ann@x.org", {}, "\"Ann <ann@x.org\" isn't a valid email address"},
      {"ok@x; nope", {}, "\"nope\" isn't a valid email address"},
      {";;", {}, ""},
      {"  ", {}, ""},
  };
  for (const auto& c : cases) {
    auto got = model::parse_recipients(c.text);
    // An empty error text marks a row that must parse. One bad piece fails the whole text: "ok@x;
    // nope" gives an error, not a list with the good address.
    if (*c.error) {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_EQ(got.error().full(), c.error) << c.text;
    } else {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().full();
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
  EXPECT_EQ(model::join_recipients({{"Ann", "a@x"}, {"", "b@x"}}), "Ann <a@x>; b@x");
}

// A name is written into the field only if the parser can read it back. "Lee, Ann" would be split
// at its comma, so the bare address is used instead; semicolons, angle brackets, line breaks and
// blank names lead to the same fallback.
TEST(Recipients, APersonsFieldTextReadsBack) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"Ann Lee", "Ann Lee <ann@x.org>"},
      {"Lee, Ann", "ann@x.org"},
      {"Ann; Bob", "ann@x.org"},
      {"Ann <Sales>", "ann@x.org"},
      {"Ann\r\nBcc: eve@y.org", "ann@x.org"},
      {"  ", "ann@x.org"},
      {"", "ann@x.org"},
  };
  for (const auto& c : cases) {
    const std::string text = model::recipient_field_text({c.name, "ann@x.org"});
    EXPECT_EQ(text, c.text) << c.name;
    // The added "; " imitates a field ready for the next recipient. The empty piece after it must
    // not count, which the size check below confirms.
    auto read = model::parse_recipients(text + "; ");
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().full();
    ASSERT_EQ(read->size(), 1u) << c.name;
    EXPECT_EQ((*read)[0].address, "ann@x.org");
  }
}

// Addresses are checked first, then that there is at least one recipient, and the mailbox last.
// With "bad" in To and mailbox 0 the address is reported, and with empty fields and mailbox 0 the
// missing recipient is. Separators alone count as no recipient, but a single Bcc address is
// enough.
TEST(ToOutgoing, ChecksInOrder) {
  struct Case {
    const char* to;
    const char* cc;
    const char* bcc;
    int64_t mailbox;
    const char* error;
  };
  const Case cases[] = {
      {"", "", "", 0, "Add at least one recipient."},
      {"bad", "", "", 0, "\"bad\" isn't a valid email address"},
      {"a@x", "", "no good", 1, "\"no good\" isn't a valid email address"},
      {"a@x", "", "", 0, "Choose a mailbox to send from."},
      {";", " , ", "", 2, "Add at least one recipient."},
      {"", "", "b@x", 2, ""},
  };
  for (const auto& c : cases) {
    ComposeState s = ui::compose::new_compose(c.mailbox, c.to);
    s.cc = c.cc;
    s.bcc = c.bcc;
    auto out = ui::compose::to_outgoing(s);
    // Success is turned into an empty string, so good and bad rows share one comparison.
    EXPECT_EQ(out.ok() ? std::string() : out.error().full(), c.error) << c.to << "|" << c.bcc;
  }
}

// The choice "server" sends no signature HTML, while the other choices tried here pass on what the
// state holds. A negative reminder delay becomes 0. The body keeps its outer spaces and line
// break.
TEST(ToOutgoing, SignatureReminderAndBody) {
  ComposeState s = ui::compose::new_compose(5, "a@x");
  s.body = "  text \n";
  s.signature_html = "<p>sig</p>";
  struct Case {
    const char* choice;
    int64_t remind_after;
    const char* html;
    int64_t remind;
  };
  const Case cases[] = {
      {"server", -1, "", 0},
      {"", 0, "<p>sig</p>", 0},
      {"org", 1, "<p>sig</p>", 1},
      {"kept", 86400, "<p>sig</p>", 86400},
  };
  for (const auto& c : cases) {
    // One state serves all four rows. The first row yields no signature, yet the second expects
    // the HTML again, so the conversion must leave the state's own copy in place.
    s.signature_choice = c.choice;
    s.remind_after = c.remind_after;
    auto out = ui::compose::to_outgoing(s);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->signature_html, c.html) << c.choice;
    EXPECT_EQ(out->remind_after, c.remind) << c.choice;
    EXPECT_EQ(out->body, "  text \n");
    EXPECT_TRUE(out->markdown);
  }
}

TEST(InsertSnippet, FillsFromTheMessage) {
  store::Mailbox mine;
  mine.id = 5;
  mine.display_name = "Bo Berg";
  const settings::Snippet snippet{
      "s1", "n", "k", "About {subject}", "c@x", "", "Hi {first_name}, {my_first_name} here", false};
  struct Case {
    const char* to;
    int64_t mailbox;
    const char* body;
  };
  const Case cases[] = {
      {"Ann Lee <ann@x>; b@x", 5, "Hi Ann, Bo here"},
      {"cy.d@x.org", 5, "Hi cy.d, Bo here"},
      {"", 5, "Hi {first_name}, Bo here"},
      {"not an address", 9, "Hi {first_name}, {my_first_name} here"},
  };
  for (const auto& c : cases) {
    ComposeState s = ui::compose::new_compose(c.mailbox, c.to);
    s.subject = "Q3";
    const auto filled = ui::compose::insert_snippet({mine}, s, snippet);
    EXPECT_EQ(filled.body, c.body) << c.to;
    // The snippet's subject replaces the one in the state, but is filled from it first: "Q3"
    // becomes "About Q3".
    EXPECT_EQ(filled.subject, "About Q3");
    EXPECT_EQ(filled.cc, "c@x");
  }
}

class ComposeStore : public store::testing::StoreTest {};

TEST_F(ComposeStore, SignaturePickedByHand) {
  const int64_t box = add_mailbox("help@x.org");
  ASSERT_TRUE(
      store::set_setting(db(), "signatures",
                         R"({"items":[{"id":"s1","name":"A","html":"<p>{{mailboxAddress}}</p>"}]})")
          .ok());
  ComposeState s = ui::compose::new_compose(box, "");
  // 77 is a marker that matches no mailbox added here. The address in the signature must come from
  // the sending mailbox, and rendering must leave this field alone.
  s.signature_mailbox = 77;
  ui::compose::render_signature_choice(s, db(), "s1");
  EXPECT_EQ(s.signature_choice, "s1");
  EXPECT_EQ(s.signature_html, "<p>help@x.org</p>");
  EXPECT_EQ(s.signature_mailbox, 77);
  // Rendering a choice doesn't set the keep flag; code that wants the signature to survive a
  // change of mailbox has to set it itself.
  EXPECT_FALSE(s.keep_signature);
  ui::compose::render_signature_choice(s, db(), "server");
  EXPECT_EQ(s.signature_choice, "server");
  // Switching to "server" also clears the HTML rendered for the earlier choice.
  EXPECT_EQ(s.signature_html, "");
}

class AttachFiles : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;
};

TEST_F(AttachFiles, ChecksEachFile) {
  // The limit is inclusive: 3 * 1024 * 1024 = 3145728 bytes is accepted, and one byte more is
  // refused.
  const std::string limit(3145728, 'a');
  const std::string over(3145729, 'a');
  ComposeState s = ui::compose::new_compose(1, "");
  s.error = "old";
  // The folder really exists on disk, while "gone.txt" doesn't. Both arrive with a read error, but
  // the folder gets advice to zip it and the missing file gets the error's own text.
  std::filesystem::create_directory(dir_.path() / "photos");
  // Each path comes with its content or a read error. A failure doesn't stop the batch, so files
  // after it are still attached. Of the eight entries three fail, and the repeated REPORT.PDF with
  // equal content is skipped silently, which leaves four.
  ui::compose::attach_files(
      s, {
             {dir_.path() / "REPORT.PDF", std::string("%PDF")},
             {dir_.path() / "photos", util::Error("Is a directory")},
             {dir_.path() / "big.bin", limit},
             {dir_.path() / "gone.txt", util::Error("No such file or directory")},
             {dir_.path() / "huge.zip", over},
             {dir_.path() / "REPORT.PDF", std::string("%PDF")},
             {dir_.path() / "other" / "REPORT.PDF", std::string("%PDF-2")},
             {dir_.path() / "\xFF.txt", std::string("x")},
         });
  // The messages follow the order of the files, joined by two spaces, and replace the old error.
  // One byte over the limit still shows as 3.0 MB because the size is rounded.
  EXPECT_EQ(
      s.error,
      "photos is a folder. Zip it first, then attach the zip.  "
      "Couldn't read gone.txt: No such file or directory  "
      "huge.zip is 3.0 MB, over the 3 MB limit for an attachment. Share a link to it instead.");
  ASSERT_EQ(s.attachments.size(), 4u);
  EXPECT_EQ(s.attachments[0],
            (model::OutAttachment{"REPORT.PDF", "application/pdf", "JVBERg==", 4}));
  EXPECT_EQ(s.attachments[1].size, 3145728);
  EXPECT_EQ(s.attachments[1].data, util::base64_encode(limit));
  EXPECT_EQ(s.attachments[2].data, "JVBERi0y") << "same name, other content: both kept";
  // The byte 0xFF isn't valid UTF-8, so the name falls back to "file". The type is still found
  // from the .txt extension.
  EXPECT_EQ(s.attachments[3].name, "file");
  EXPECT_EQ(s.attachments[3].content_type, "text/plain");

  ui::compose::attach_files(s, {{dir_.path() / "a.csv", std::string("1,2")}});
  EXPECT_FALSE(s.error) << "a good batch clears the last error";
  EXPECT_EQ(s.attachments.size(), 5u);
}

// Extensions are given without the dot and matched whatever their case. Unknown, empty or badly
// encoded ones fall back to the general binary type.
TEST(MimeTypeFor, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"PDF", "application/pdf"},
      {"jpeg", "image/jpeg"},
      {"Jpg", "image/jpeg"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"gz", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"\xFFpdf", "application/octet-stream"},
  };
  for (const auto& [ext, type] : cases) EXPECT_EQ(ui::compose::mime_type_for(ext), type) << ext;
  // The path's extension() returns only the last part, ".gz", and substr(1) drops its dot. The
  // call needs a path that has an extension, as substr(1) throws on an empty string.
  EXPECT_EQ(ui::compose::mime_type_for(
                std::filesystem::path("archive.tar.gz").extension().string().substr(1)),
            "application/octet-stream");
}

TEST(FormatSize, Units) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},        {1024, "1 KB"},          {1535, "1 KB"},
      {1536, "2 KB"},      {1048575, "1024 KB"},    {1048576, "1.0 MB"},     {3500000, "3.3 MB"},
      {3145729, "3.0 MB"}, {1073741824, "1.00 GB"}, {5000000000, "4.66 GB"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(util::format_size(bytes), want) << bytes;
}

}  // namespace
