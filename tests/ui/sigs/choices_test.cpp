// The Signatures page's plain logic: the policy's derived values, the
// choice list shared with the compose picker, and the edits of the set.
#include "ui/sigs/choices.hpp"

#include <gtest/gtest.h>

#include "signatures/signatures.hpp"
#include "ui/compose_ui/body.hpp"

namespace ui::sigs {
namespace {

// An absent html or mode stands for a setting the organization hasn't made, which differs from one
// that is present but blank.
settings::Policy policy(std::optional<std::string> html, std::optional<std::string> mode,
                        bool lock) {
  settings::Policy p;
  p.OrgSignatureHTML = std::move(html);
  p.SignatureMode = std::move(mode);
  p.LockSignature = lock;
  return p;
}

TEST(SignatureChoices, PolicyMatrix) {
  // The org_offered flag isn't compared with a function of its own; it decides whether the
  // expected list below has an "org" entry.
  struct Case {
    const char* what;
    settings::Policy policy;
    bool speaks, locked, org_offered, preview;
    std::string_view sentence;
  };
  const std::string_view client =
      "Tamsivane inserts your organization's signature, filled in from your Microsoft 365 profile.";
  // A policy speaks when it has a template that isn't blank or sets a mode, and a lock counts only
  // then: "lock alone" and "blank template locked" stay unlocked. A template is offered even in
  // "server" mode, but not previewed there. Modes match by exact case, so "Server" speaks yet gets
  // the client sentence.
  const Case cases[] = {
      {"no policy", {}, false, false, false, false, client},
      {"server with a template", policy("<p>{{mail}}</p>", "server", false), true, false, true,
       false,
       "Your organization's mail server adds your signature when mail is sent, so Tamsivane "
       "doesn't add one."},
      {"off with a template", policy("<p>x</p>", "off", false), true, false, true, true,
       "Your organization has turned signatures off."},
      {"lock alone", policy(std::nullopt, std::nullopt, true), false, false, false, false, client},
      {"blank template locked", policy("  \n ", std::nullopt, true), false, false, false, false,
       client},
      {"locked template", policy("<p>x</p>", std::nullopt, true), true, true, true, true, client},
      {"locked mode", policy(std::nullopt, "client", true), true, true, false, false, client},
      {"mode in other case", policy(std::nullopt, "Server", false), true, false, false, false,
       client},
  };
  settings::Prefs prefs;
  prefs.items = {{"s1", "Work", "<p>W</p>"}, {"s3", "Short", "<p>S</p>"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(policy_speaks(k.policy), k.speaks);
    EXPECT_EQ(choice_locked(k.policy), k.locked);
    EXPECT_EQ(org_preview_shown(k.policy), k.preview);
    EXPECT_EQ(policy_sentence(k.policy), k.sentence);
    // Order matters, as whole lists are compared: none first, the user's own in stored order, the
    // organization's if it has a template, and the server's last.
    std::vector<SignatureChoice> want{{"", "None"}, {"s1", "Work"}, {"s3", "Short"}};
    if (k.org_offered) want.push_back({"org", signatures::org_signature_name(k.policy)});
    want.push_back({"server", "Added by my organization when sent"});
    EXPECT_EQ(signature_choices(prefs, k.policy), want);
    // The compose picker offers the same ids, naming "none" its own way.
    auto picker = compose::signature_options(prefs, k.policy);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(picker.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(picker[i].id, want[i].id);
    EXPECT_EQ(picker[0].name, "No signature");
    EXPECT_EQ(compose::signature_managed(k.policy), k.locked);
  }
}

TEST(SignatureChoices, NamesDefaultsAndTheSelection) {
  const std::vector<SignatureChoice> choices{{"", "None"}, {"s1", "Work"}};
  EXPECT_EQ(choice_name(choices, "s1"), "Work");
  // An id that isn't in the list, be it a deleted signature or an "org" no longer offered, takes
  // the name of the empty choice.
  EXPECT_EQ(choice_name(choices, "s9"), "None");
  EXPECT_EQ(choice_name(choices, "org"), "None");

  settings::Prefs prefs;
  set_default(prefs, 4, false, "s1");
  set_default(prefs, 4, true, "s2");
  // Choosing none overwrites "s1" with an empty id and keeps the entry, so a mailbox set to none
  // stays distinct from one never set.
  set_default(prefs, 4, false, "");
  EXPECT_EQ(prefs.new_mail, (std::map<int64_t, std::string>{{4, ""}}));
  EXPECT_EQ(prefs.replies, (std::map<int64_t, std::string>{{4, "s2"}}));

  // Past the end, the selection falls back to the last item: 5 of 3 becomes 2. With no items it is
  // 0, which is then not a valid index.
  EXPECT_EQ(clamp_selected(5, 3), 2u);
  EXPECT_EQ(clamp_selected(1, 3), 1u);
  EXPECT_EQ(clamp_selected(4, 0), 0u);
}

TEST(SignatureEditor, NewInsertFieldAndDelete) {
  // Pins the template's length, so any edit to its text has to change this number too.
  EXPECT_EQ(kNewSignatureTemplate.size(), 154u);
  settings::Prefs prefs;
  EXPECT_EQ(add_new_signature(prefs), 0u);
  EXPECT_EQ(add_new_signature(prefs), 1u);
  EXPECT_EQ(prefs.items[1].id, "s2");
  EXPECT_EQ(prefs.items[1].name, "Signature 2");
  EXPECT_EQ(prefs.items[1].html, kNewSignatureTemplate);

  ASSERT_TRUE(append_field(prefs, 1, "jobTitle"));
  EXPECT_TRUE(prefs.items[1].html.ends_with("</p>{{jobTitle}}"));
  // Two items exist, so index 2 is out of range and is refused.
  EXPECT_FALSE(append_field(prefs, 2, "jobTitle"));

  // Deleting the first leaves "Signature 2" as s2; New counts the one left
  // and takes the smallest free id.
  prefs.new_mail = {{1, "s1"}, {2, "s2"}};
  prefs.replies = {{1, "s1"}, {3, ""}};
  // Deleting s1 also erases the defaults that name it, from both maps. The empty choice of mailbox
  // 3 names no signature and stays.
  ASSERT_TRUE(delete_signature(prefs, 0));
  EXPECT_EQ(prefs.new_mail, (std::map<int64_t, std::string>{{2, "s2"}}));
  EXPECT_EQ(prefs.replies, (std::map<int64_t, std::string>{{3, ""}}));
  EXPECT_EQ(add_new_signature(prefs), 1u);
  EXPECT_EQ(prefs.items[1].id, "s1");
  // One item is left, so the new name counts to 2 and repeats an existing one. Names may collide;
  // only the ids tell signatures apart.
  EXPECT_EQ(prefs.items[1].name, "Signature 2");
  EXPECT_EQ(prefs.items[0].name, "Signature 2");
  EXPECT_FALSE(delete_signature(prefs, 2));
}

}  // namespace
}  // namespace ui::sigs
