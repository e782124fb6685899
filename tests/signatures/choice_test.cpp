// Which signature a message gets: the policy, the user's per-mailbox
// choices and the built-in defaults, and what each id renders as.
#include <gtest/gtest.h>

#include "signatures/signatures.hpp"
#include "store/settings_table.hpp"
#include "store/store_fixture.hpp"

namespace {

using signatures::Policy;
using signatures::Prefs;

// The default template is not blank, so a mode other than "off" or "server" ends in "org" unless a
// case passes a blank template or none.
Policy policy(std::optional<std::string> mode, bool locked,
              std::optional<std::string> org = "<p>Org</p>") {
  Policy p;
  p.SignatureMode = std::move(mode);
  p.LockSignature = locked;
  p.OrgSignatureHTML = std::move(org);
  return p;
}

TEST(ChooseSignature, PolicyAndChoiceMatrix) {
  Prefs prefs;
  prefs.items = {{"s1", "First", "<p>1</p>"}, {"s2", "Second", "<p>2</p>"}};
  // Mailbox 7 has a choice for both kinds of message, 9 has one for new mail that names an id not
  // in the items, and 8 has none, so it shows the defaults.
  prefs.new_mail = {{7, "s2"}, {9, "s5"}};  // s5 was deleted
  prefs.replies = {{7, "s1"}};
  const Policy none;
  struct Case {
    const char* what;
    Policy policy;
    int64_t mailbox;
    bool reply;
    std::string want;
  };
  // The order under test: a locked policy default, then the user's choice, then an unlocked policy
  // default, then the first signature, which new mail gets and replies don't. "off" is a default
  // in its own right, so mailbox 8 gets "" under it and not "s1". A blank template is no default,
  // so a lock on it has nothing to enforce and mailbox 7 keeps "s2".
  const Case cases[] = {
      {"no policy, chosen new", none, 7, false, "s2"},
      {"no policy, chosen reply", none, 7, true, "s1"},
      {"no policy, new, not chosen: first signature", none, 8, false, "s1"},
      {"no policy, reply, not chosen: none", none, 8, true, ""},
      {"a deleted signature stays chosen", none, 9, false, "s5"},
      {"off locked beats the choice", policy("off", true), 7, false, ""},
      {"off unlocked: the choice wins", policy("off", false), 7, true, "s1"},
      {"off unlocked, not chosen: none, not the first", policy("off", false), 8, false, ""},
      {"server locked beats the choice", policy("server", true), 7, false, "server"},
      {"server locked, reply", policy("server", true), 8, true, "server"},
      {"server unlocked, not chosen", policy("server", false), 8, true, "server"},
      {"template locked", policy(std::nullopt, true), 7, true, "org"},
      {"template unlocked: the choice wins", policy("client", false), 7, false, "s2"},
      {"template unlocked, not chosen", policy("anything", false), 8, false, "org"},
      {"capital Off is not off", policy("Off", true), 7, false, "org"},
      {"capital SERVER is not server", policy("SERVER", false), 8, true, "org"},
      {"blank template: no default, lock locks nothing", policy(std::nullopt, true, "  \n "), 7,
       false, "s2"},
      {"blank template, not chosen", policy(std::nullopt, true, " "), 8, false, "s1"},
      {"capital mode, no template: nothing locked", policy("OFF", true, std::nullopt), 7, true,
       "s1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signatures::choose_signature_id(prefs, c.policy, c.mailbox, c.reply), c.want)
        << c.what;

  // With no items there is no first signature to fall back on, so even new mail gets the empty id.
  EXPECT_EQ(signatures::choose_signature_id(Prefs{}, none, 1, false), "") << "no signatures";
}

TEST(RenderSignature, EachKindOfId) {
  Prefs prefs;
  // The user's signature uses the brace form and the organization's the percent form, so both go
  // through template filling with the same profile.
  prefs.items = {{"s1", "Mine", "<p>{{displayName}}</p>"}};
  const signatures::Profile profile{{"displayName", "Ann Lee"}};
  const Policy org = policy(std::nullopt, false, "<p>%%DisplayName%% at Org</p>");
  struct Case {
    std::string id;
    Policy policy;
    signatures::SignatureChoice want;
  };
  // An id that leads to no text is still handed back: "s9" is not in the items and "org" has no
  // template under an empty policy, yet both keep their id with empty HTML. The flag is true for
  // "server" alone, which has no HTML here either.
  const Case cases[] = {
      {"", org, {"", "", false}},
      {"server", org, {"server", "", true}},
      {"org", org, {"org", "<p>Ann Lee at Org</p>", false}},
      {"org", Policy{}, {"org", "", false}},
      {"s1", org, {"s1", "<p>Ann Lee</p>", false}},
      {"s9", org, {"s9", "", false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signatures::render_signature(c.id, prefs, c.policy, profile, std::nullopt), c.want)
        << c.id;
}

TEST(NewSignatureId, SmallestFreeNumber) {
  using List = std::vector<signatures::Signature>;
  // Numbering starts at 1 and fills gaps: with s1 and s3 taken the next id is s2. Ids are compared
  // exactly, so neither "S1" nor "s01" uses up "s1".
  EXPECT_EQ(signatures::new_signature_id(List{}), "s1");
  EXPECT_EQ(signatures::new_signature_id(List{{"s1", "", ""}, {"s3", "", ""}}), "s2");
  EXPECT_EQ(signatures::new_signature_id(List{{"s2", "", ""}}), "s1");
  EXPECT_EQ(signatures::new_signature_id(List{{"S1", "", ""}, {"s01", "", ""}}), "s1");
}

TEST(OrgSignatureName, BlankFallsBack) {
  Policy p;
  EXPECT_EQ(signatures::org_signature_name(p), "Organization signature");
  p.OrgSignatureName = "  ";
  EXPECT_EQ(signatures::org_signature_name(p), "Organization signature");
  // Blankness decides the fallback, but a name that isn't blank comes back with its spaces, not
  // trimmed.
  p.OrgSignatureName = " Acme ";
  EXPECT_EQ(signatures::org_signature_name(p), " Acme ");
}

class StoredSignatures : public store::testing::StoreTest {
 protected:
  // A failed ASSERT in a helper returns from the helper, not from the test, which would go on with
  // the setting unwritten but be marked as failed.
  void set(std::string_view key, std::string_view value) {
    ASSERT_TRUE(store::set_setting(db(), key, value).ok());
  }
};

TEST_F(StoredSignatures, OldSingleSignatureIsReadWhenTheSetIsMissingOrUnreadable) {
  EXPECT_EQ(signatures::load_prefs(db()), Prefs{});

  set("signature", "Ann <Lee>\r\n& Co\n");
  // The plain text becomes one paragraph for each line, escaped, under a fixed id and name. The
  // CRLF counts as one break and the final line feed adds no empty paragraph, so two lines give
  // two paragraphs.
  Prefs want;
  want.items = {{"s1", "My signature",
                 "<p style=\"margin:0\">Ann &lt;Lee&gt;</p><p style=\"margin:0\">&amp; Co</p>"}};
  EXPECT_EQ(signatures::load_prefs(db()), want);
  EXPECT_FALSE(store::get_setting(db(), "signatures")) << "nothing is written back";

  set("signatures", R"({"new_mail":{}})");  // no "items": unreadable
  EXPECT_EQ(signatures::load_prefs(db()), want);

  set("signatures", R"({"items":[]})");
  // An empty list is a readable set. The old signature is still stored at this point and must not
  // come back for a user who has no signatures left.
  EXPECT_EQ(signatures::load_prefs(db()), Prefs{}) << "a valid set wins";

  set("signatures", "not json");
  set("signature", " \n\t ");
  // Both sources fail here: the set isn't JSON, and the old text holds nothing but white space.
  EXPECT_EQ(signatures::load_prefs(db()), Prefs{}) << "a blank old signature is none";
}

TEST_F(StoredSignatures, SavingOverAnUnreadableSetKeepsItAside) {
  set("signatures", "{broken");
  Prefs prefs;
  prefs.items = {{"s1", "A", "<b>a</b>"}};
  prefs.replies = {{3, "s1"}};
  // Saving has to copy the unreadable text to its own key before the new set replaces it;
  // otherwise the user's old data would be lost.
  signatures::save_prefs(db(), prefs);
  EXPECT_EQ(store::get_setting(db(), "signatures.unreadable"), "{broken");
  EXPECT_EQ(signatures::load_prefs(db()), prefs);
}

TEST_F(StoredSignatures, ProfileIsAnObjectOfTextsOrNothing) {
  EXPECT_TRUE(signatures::load_profile(db()).empty());
  set("profile", R"({"displayName":"Ann","city":"Oslo"})");
  EXPECT_EQ(signatures::load_profile(db()),
            (signatures::Profile{{"displayName", "Ann"}, {"city", "Oslo"}}));
  // One member that isn't text discards the whole profile: in the first case the valid displayName
  // is dropped along with the number.
  for (const char* bad : {R"({"displayName":"Ann","age":3})", "[\"Ann\"]", "{", "\"Ann\""}) {
    set("profile", bad);
    EXPECT_TRUE(signatures::load_profile(db()).empty()) << bad;
  }
}

TEST_F(StoredSignatures, SignatureForFillsTheSendingMailbox) {
  // The id is made by the store, so the JSON below is put together at run time. Object keys in
  // JSON are strings, which is why the number is written in quotes.
  const int64_t mailbox = add_mailbox("help@example.com");
  set("signatures",
      R"({"items":[{"id":"s1","name":"A","html":"<p>{{mailboxName}} {{mailboxAddress}}</p><p>M: {{mobilePhone}}</p>"}],)"
      R"("replies":{")" +
          std::to_string(mailbox) + R"(":"s1"}})");
  set("profile", R"({"mailboxName":"from profile"})");
  // The mailbox's own values win over the profile's "from profile". The second paragraph
  // disappears because mobilePhone is empty and the label "M" is too short to keep the line.
  const auto reply = signatures::signature_for(db(), mailbox, true);
  EXPECT_EQ(reply,
            (signatures::SignatureChoice{"s1", "<p>help@example.com help@example.com</p>", false}));
  // Another mailbox: no reply choice, no policy, so none; and a new message
  // from a mailbox that doesn't exist takes the first signature with the
  // profile's value.
  EXPECT_EQ(signatures::signature_for(db(), mailbox + 1, true).html, "");
  // With no mailbox to supply an address, that field is empty and leaves its space behind. The
  // paragraph stays because "fromprofile" has 11 bytes, over the limit of 8 for a line with an
  // empty field.
  EXPECT_EQ(signatures::signature_for(db(), mailbox + 1, false).html, "<p>from profile </p>");
}

}  // namespace
