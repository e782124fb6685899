// The add-account form's rules without a window: server settings that
// follow the address, the checks before Connect, the port field, the
// security picker and the local bridge note.
#include "ui/accounts_ui/form.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "imap/registry.hpp"

namespace ui::accounts_ui {
namespace {

// A form is built from its kind alone, before there is an address or a drawn frame. These are the
// values every other test here starts from, so a changed default shows up in this test first.
TEST(AccountForm, StartValues) {
  const auto gmail = new_account_form("gmail");
  EXPECT_EQ(gmail.account.imap_host, "imap.gmail.com");
  // The preset knows Gmail's servers without an address, but the user name comes from the address
  // and stays empty until track_presets has seen one.
  EXPECT_EQ(gmail.account.username, "");
  EXPECT_FALSE(gmail.servers_open);
  EXPECT_EQ(gmail.cache_months, 12u);
  EXPECT_EQ(gmail.zoho_region, "zoho.com");
  // The generic kind has to derive its servers from the address, so the section starts open for
  // the user to see them. Gmail's fixed servers start folded.
  EXPECT_TRUE(new_account_form("imap").servers_open);
  // A kind without a card gets the generic preset and labels.
  const auto odd = new_account_form("fastmail");
  EXPECT_EQ(odd.account.provider, "imap");
  EXPECT_EQ(password_label("fastmail"), "App password");
  EXPECT_EQ(address_placeholder("fastmail"), address_placeholder("imap"));
  EXPECT_EQ(kind_info("fastmail"), nullptr);
  EXPECT_EQ(zoho_region_label("zoho.eu"), "Europe (zoho.eu)");
  // A region that isn't in the list is labelled like the default region instead of coming back
  // blank.
  EXPECT_EQ(zoho_region_label("example.com"), "United States (zoho.com)");
  EXPECT_EQ(offline_label(1), "1 month");
  EXPECT_EQ(offline_label(24), "24 months");
  // Zero is the "no limit" value, not "no months", so it must not go through the plural wording
  // used for 24.
  EXPECT_EQ(offline_label(0), "All mail");
}

// Each case runs steps on a new form, one frame of tracking after each, and
// then looks at the account that would be stored.
TEST(AccountForm, PresetTracking) {
  using Step = std::function<void(AddAccountForm&)>;
  // Builds a step that types an address. The inner lambda copies the string because the step runs
  // long after this call's parameter is gone; a reference would dangle.
  auto type = [](std::string address) {
    return [address](AddAccountForm& f) { f.address = address; };
  };
  struct Case {
    const char* name;
    const char* kind;
    std::vector<Step> steps;
    // What the account must hold after the last step has been tracked. Values between the steps
    // aren't checked.
    std::string imap_host, smtp_host, username;
    bool edited;
  };
  const Case cases[] = {
      {"servers follow the trimmed address",
       "imap",
       {type(" ann@mail.example "), type("ann@other.example")},
       "imap.other.example",
       "smtp.other.example",
       "ann@other.example",
       false},
      {"a typed user name survives address changes",
       "imap",
       {type("ann@mail.example"), [](AddAccountForm& f) { f.account.username = "ann-login"; },
        type("ann@other.example")},
       "imap.other.example",
       "smtp.other.example",
       "ann-login",
       false},
      {"edited servers stay, the user name still follows",
       "imap",
       {type("ann@mail.example"),
        [](AddAccountForm& f) {
          // A step writes the field directly, so it must also raise servers_edited itself. The
          // flag covers the servers as a group: the outgoing host wasn't touched, yet it stays at
          // smtp.mail.example when the address moves to other.example.
          f.account.imap_host = "mx.example";
          f.servers_edited = true;
        },
        type("ann@other.example")},
       "mx.example",
       "smtp.mail.example",
       "ann@other.example",
       true},
      {"a Zoho region discards the edits",
       "zoho",
       {type("ann@zoho.example"),
        [](AddAccountForm& f) {
          // The edit gets a tracked frame of its own before the region is picked. The address
          // stays the same afterwards, so imap.zoho.eu can only come from the pick dropping the
          // flag and applying the preset again.
          f.account.imap_host = "mx.example";
          f.servers_edited = true;
        },
        [](AddAccountForm& f) { pick_zoho_region(f, "zoho.eu"); }},
       "imap.zoho.eu",
       "smtp.zoho.eu",
       "ann@zoho.example",
       false},
      {"the paid-plan box discards the edits",
       "zoho",
       {type("ann@zoho.example"),
        [](AddAccountForm& f) {
          // Only the outgoing host is edited here, but both hosts must end up as the paid-plan
          // ones: the box applies the whole preset, not just the field that was changed.
          f.account.smtp_host = "mx.example";
          f.servers_edited = true;
        },
        [](AddAccountForm& f) { set_zoho_pro(f, true); }},
       "imappro.zoho.com",
       "smtppro.zoho.com",
       "ann@zoho.example",
       false},
      {"Gmail keeps Gmail's servers for another domain",
       "gmail",
       {type("ann@company.example")},
       "imap.gmail.com",
       "smtp.gmail.com",
       "ann@company.example",
       false},
      {"a kind card applies its preset again",
       "imap",
       {type("ann@mail.example"),
        [](AddAccountForm& f) {
          // Host, flag and error line are all dirty before the card is picked. The user name
          // expected below shows that the typed address survives the change of kind.
          f.account.imap_host = "mx.example";
          f.servers_edited = true;
          f.error = "Enter the password.";
        },
        [](AddAccountForm& f) { pick_kind(f, "proton"); }},
       "127.0.0.1",
       "127.0.0.1",
       "ann@mail.example",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddAccountForm f = new_account_form(c.kind);
    for (const auto& step : c.steps) {
      step(f);
      track_presets(f);
    }
    EXPECT_EQ(f.account.imap_host, c.imap_host);
    EXPECT_EQ(f.account.smtp_host, c.smtp_host);
    EXPECT_EQ(f.account.username, c.username);
    EXPECT_EQ(f.servers_edited, c.edited);
  }
  // The card also closes the section and clears the error line.
  AddAccountForm f = new_account_form("imap");
  f.error = "Enter the password.";
  pick_kind(f, "gmail");
  EXPECT_FALSE(f.servers_open);
  EXPECT_FALSE(f.error);
  // Going back to the generic kind opens the section again, so whether it is open follows the
  // picked kind and not what was open before.
  pick_kind(f, "imap");
  EXPECT_TRUE(f.servers_open);
}

TEST(AccountForm, ConnectChecksInOrder) {
  // The first mailbox leaves its kind at the default, which counts as a duplicate; the second is
  // IMAP and may be updated. Their mixed case and that of the typed addresses test that case is
  // ignored.
  const std::vector<store::Mailbox> own = {
      store::Mailbox{.address = "Ann@Example.com"},
      store::Mailbox{.address = "bob@imap.example", .kind = store::MailboxKind::Imap}};
  struct Case {
    const char* kind;
    std::string address, password;
    std::function<void(AddAccountForm&)> change;
    // Passed on to connect_error. When false, the list of mailboxes isn't consulted, so the same
    // address can be refused in one row and accepted in another.
    bool m365;
    std::optional<std::string> error;
  };
  auto none = [](AddAccountForm&) {};
  const Case cases[] = {
      {"imap", "", "", none, false, "Enter your email address."},
      {"imap", "ann", "pw", none, false, "Enter your email address."},
      {"imap", "ann@ex ample.com", "pw", none, false, "Enter your email address."},
      {"imap", "  ", "pw", none, false, "Enter your email address."},
      {"imap", " bob@example.com ", "", none, false, "Enter the password."},
      {"imap", "bob@example.com", "   ", none, false, std::nullopt},  // blanks are a password
      {"vintrelay", "bob@example.com", "pw",
       [](AddAccountForm& f) {
         f.servers_edited = true;
         f.account.ews_url = "http://mail.example.com/EWS/Exchange.asmx";
       },
       false, "The web services address under Server settings must start with https://"},
      {"vintrelay", "bob@example.com", "pw",
       [](AddAccountForm& f) {
         f.servers_edited = true;
         // The leading blank is deliberate: the https check must look at the trimmed text.
         f.account.ews_url = " https://mail.example.com/EWS/Exchange.asmx";
       },
       false, std::nullopt},
      {"imap", "bob@example.com", "pw", [](AddAccountForm& f) { f.account.smtp_host = " "; },
       false, "Fill in the server names under Server settings."},
      {"imap", "bob@example.com", "pw", [](AddAccountForm& f) { f.account.imap_host = ""; }, false,
       "Fill in the server names under Server settings."},
      {"imap", " ann@example.COM", "pw", none, true, "That account is already added."},
      // An IMAP account added before is checked again and updated in place.
      {"imap", "Bob@IMAP.example", "pw", none, true, std::nullopt},
      // In demo mode the add looks in the real cache instead.
      {"imap", "ann@example.com", "pw", none, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " / " + c.kind);
    AddAccountForm f = new_account_form(c.kind);
    f.address = c.address;
    f.password = c.password;
    track_presets(f);
    // The change comes after tracking, so that the presets are already filled in and can't
    // overwrite the blank host or the address a case puts there.
    c.change(f);
    // Only the first failing check is reported. With address and password both empty, the first
    // row expects the address message.
    EXPECT_EQ(connect_error(f, c.m365, own), c.error);
  }
}

TEST(AccountForm, WhichAddedMailboxAnAddressUpdates) {
  const std::vector<store::Mailbox> own = {
      store::Mailbox{.id = 1, .address = "ann@example.com"},
      store::Mailbox{.id = 2, .address = "bob@imap.example", .kind = store::MailboxKind::Imap}};
  AddAccountForm f = new_account_form("imap");
  // Zero stands for "no mailbox", since neither id is 0. The first address matches after trimming
  // and ignoring case; the second only begins like a known one, so whole addresses are compared;
  // the third exists but isn't an IMAP account.
  const std::pair<const char*, int64_t> cases[] = {
      {" BOB@imap.example ", 2}, {"bob@imap.example.org", 0}, {"ann@example.com", 0}, {"", 0}};
  for (const auto& [address, id] : cases) {
    f.address = address;
    const store::Mailbox* found = mailbox_to_update(f, own);
    EXPECT_EQ(found ? found->id : 0, id) << address;
  }
}

TEST(AccountForm, TheFormThatMendsAnAddedAccount) {
  const store::Mailbox mailbox{.id = 7,
                               .address = "ann@zoho.example",
                               .display_name = "Ann",
                               .kind = store::MailboxKind::Imap};
  settings::Account stored = imap::preset_account("zoho", "ann@zoho.example", "zoho.eu", true);
  // Port and user name are moved away from the preset on purpose. If tracking applied the preset
  // again, the comparison with the stored account would fail.
  stored.imap_port = 1993;
  stored.username = "ann";
  AddAccountForm f = update_account_form(mailbox, stored);
  EXPECT_EQ(f.kind, "zoho");
  EXPECT_EQ(f.address, "ann@zoho.example");
  EXPECT_EQ(f.display_name, "Ann");
  // The password has to be typed again before Connect, because connect_error refuses an empty one.
  EXPECT_TRUE(f.password.empty());
  // The stored settings stay through the frames, the presets don't replace them.
  for (int frame = 0; frame < 2; ++frame) track_presets(f);
  EXPECT_EQ(f.account, stored);

  // Settings of a kind without a card show as "Other"; none stored: its presets.
  stored.provider = "fastmail";
  EXPECT_EQ(update_account_form(mailbox, stored).kind, "imap");
  // Without stored settings there is nothing to protect, so tracking fills in the generic preset
  // from the mailbox's address.
  f = update_account_form(mailbox, std::nullopt);
  track_presets(f);
  EXPECT_EQ(f.kind, "imap");
  EXPECT_EQ(f.account, imap::preset_account("imap", "ann@zoho.example", "", false));
}

TEST(AccountForm, BrowserSignInLooksUpTheAddressOrATypedServer) {
  AddAccountForm f = new_account_form("vintrelay");
  track_presets(f);
  // No address and no edited server: there is nothing to look up, so the result is an error whose
  // message can be shown in the form.
  auto text = browser_sign_in_text(f);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message(),
            "Enter your email address first, so Tamsivane can find your server.");
  f.account.imap_host = " mail.corp.example ";
  f.servers_edited = true;
  EXPECT_EQ(*browser_sign_in_text(f), "mail.corp.example");
  // The edited server is still set here, so this shows that an address takes precedence over it.
  // Both are trimmed.
  f.address = " ann@corp.example ";
  EXPECT_EQ(*browser_sign_in_text(f), "ann@corp.example");
}

TEST(ServerSettings, PortParser) {
  // No value means the text isn't a port, which keeps it apart from "0", a number that parses. One
  // plus sign and a leading blank are accepted; 65535 is the largest value that fits, and 65536
  // must be refused rather than wrap to 0.
  const std::pair<const char*, std::optional<uint16_t>> cases[] = {
      {"+993", 993}, {"0", 0},  {"", std::nullopt}, {"-1", std::nullopt}, {"65536", std::nullopt},
      {" 25", 25},   {"65535", 65535}, {"+", std::nullopt}, {"++5", std::nullopt},
      {"12a", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(parse_port(text), port) << '"' << text << '"';
}

TEST(ServerSettings, SecurityChoiceSetsTheStandardPort) {
  // Presets: STARTTLS only for the bridge.
  for (const char* kind : {"gmail", "zoho", "vintrelay", "imap"}) {
    const auto f = new_account_form(kind);
    // The label is a C string, so the text is compared; EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(security_label(f.account.imap_security), "SSL/TLS") << kind;
    EXPECT_STREQ(security_label(f.account.smtp_security), "SSL/TLS") << kind;
  }
  auto proton = new_account_form("proton");
  EXPECT_STREQ(security_label(proton.account.imap_security), "STARTTLS");
  EXPECT_STREQ(security_label("anything"), "SSL/TLS");

  // The form already uses STARTTLS, so choosing it again changes only the port, from 1144 to 143.
  // A custom port doesn't survive a choice, even of the current setting.
  proton.account.imap_port = 1144;
  choose_security(proton.account.imap_security, proton.account.imap_port, true, true);
  EXPECT_EQ(proton.account.imap_port, 143);
  EXPECT_EQ(proton.account.imap_security, "starttls");
  struct Case {
    bool imap, starttls;
    uint16_t port;
  };
  // The three remaining combinations; incoming STARTTLS with port 143 is covered just above.
  for (const auto& c : {Case{true, false, 993}, Case{false, true, 587}, Case{false, false, 465}}) {
    // Neither start value is a valid choice, so the checks pass only if both are overwritten
    // whatever they held.
    std::string security = "whatever";
    uint16_t port = 1;
    choose_security(security, port, c.imap, c.starttls);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(security, c.starttls ? "starttls" : "tls");
  }
}

TEST(ServerSettings, BridgeNote) {
  struct Case {
    const char* kind;
    std::string imap_host, smtp_host;
    bool note;
  };
  const Case cases[] = {
      {"proton", "127.0.0.1", "127.0.0.1", true},
      {"proton", "bridge.example", "bridge.example", true},  // the preset is the bridge's
      {"imap", "127.0.0.1", "smtp.example.com", true},
      {"imap", "localhost", "smtp.example.com", true},
      {"imap", "imap.example.com", "127.0.0.1", false},  // the outgoing server doesn't count
      {"gmail", "imap.gmail.com", "smtp.gmail.com", false},
  };
  for (const auto& c : cases) {
    auto f = new_account_form(c.kind);
    // The hosts are replaced without tracking, while the account keeps the provider of its kind.
    // That lets the table separate the two reasons for the note: the proton provider with any
    // host, or a local incoming host with another provider.
    f.account.imap_host = c.imap_host;
    f.account.smtp_host = c.smtp_host;
    EXPECT_EQ(shows_bridge_note(f.account), c.note) << c.kind << " " << c.imap_host;
  }
}

}  // namespace
}  // namespace ui::accounts_ui
