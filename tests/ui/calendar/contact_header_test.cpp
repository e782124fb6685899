// The People view's contact header, in a plain test window.
#include "ui/calendar/contact_header.hpp"

#include <gtest/gtest.h>

#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar {
namespace {

const std::string kNoteEnd =
    " address book. It is kept up to date by the server and can't be edited here.";

TEST(ContactHeader, DirectoryNote) {
  store::Mailbox work, bare;
  work.id = 4;
  work.address = "me@corp.example";
  bare.id = 5;
  bare.address = "corp-directory";
  const std::vector<store::Mailbox> mailboxes = {work, bare};
  struct Case {
    std::string id;
    int64_t mailbox;
    std::optional<std::string> note;
  } cases[] = {
      {"gal:123", 4, std::string(theme::icon::kPeople) + "  From the corp.example" + kNoteEnd},
      {"gal:", 4, std::string(theme::icon::kPeople) + "  From the corp.example" + kNoteEnd},
      // A mailbox address without an at sign is the domain as a whole.
      {"gal:5", 5, std::string(theme::icon::kPeople) + "  From the corp-directory" + kNoteEnd},
      // Its mailbox is no longer loaded: an empty domain.
      {"gal:9", 7, std::string(theme::icon::kPeople) + "  From the " + kNoteEnd},
      {"gal", 4, std::nullopt},
      {"GAL:1", 4, std::nullopt},
      {"local-c1", 4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    model::Contact contact;
    contact.id = c.id;
    contact.mailbox_id = c.mailbox;
    EXPECT_EQ(directory_note(contact, mailboxes), c.note);
  }
}

TEST(ContactHeader, Drawn) {
  testing::TestWindow w;
  model::Contact c;
  c.id = "local-c1";
  c.display_name = "Ann Lee";
  c.emails = {"ann@example.com"};
  std::vector<std::string> row_args;
  auto row = [&](const std::string& name, const std::vector<std::string>& emails) {
    row_args = {name};
    row_args.insert(row_args.end(), emails.begin(), emails.end());
  };
  auto body = [&] { contact_header(c, theme::rgb(0x777777), theme::rgb(0x225588), {}, row); };
  // Without title and company the second line is still there: two spaces.
  w.frame(body);
  EXPECT_EQ(w.texts(), (std::vector<std::string>{"Ann Lee", "  "}));
  EXPECT_EQ(row_args, (std::vector<std::string>{"Ann Lee", "ann@example.com"}));

  c.id = "gal:1";
  c.job_title = "CTO";
  c.company = "Acme";
  w.frame(body);
  EXPECT_EQ(w.texts(), (std::vector<std::string>{
                           "Ann Lee", "CTO  Acme",
                           std::string(theme::icon::kPeople) + "  From the " + kNoteEnd}));
}

}  // namespace
}  // namespace ui::calendar
