// The process-wide policy behind signature_for: the file TAMSIVANE_POLICY
// names, in either form, read again only once 30 seconds have passed, and
// harmless when it can't be used.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "signatures/signatures.hpp"
#include "store/store_fixture.hpp"

namespace {

// Gives each test a store with one mailbox, one signature and a profile, plus a clock that moves
// by hand. The environment variable and the policy clock belong to the whole process, so both are
// put back afterwards.
class PolicyTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    // The base class has to run first, since the steps below use its store.
    StoreTest::SetUp();
    if (const char* old = std::getenv("TAMSIVANE_POLICY")) saved_ = old;
    // The clock reads now_ through this at each call, so a test moves time by changing the field.
    signatures::set_policy_clock([this] { return now_; });
    mailbox_ = add_mailbox("ann@example.com");
    ASSERT_TRUE(store::set_setting(db(), "signatures",
                                   R"({"items":[{"id":"s1","name":"A","html":"<p>mine</p>"}]})")
                    .ok());
    ASSERT_TRUE(store::set_setting(db(), "profile", R"({"displayName":"Ann Lee"})").ok());
  }
  void TearDown() override {
    // No saved value means the variable was not set, and it is removed again; a variable set to
    // empty text is restored as empty.
    if (saved_)
      ::setenv("TAMSIVANE_POLICY", saved_->c_str(), 1);
    else
      ::unsetenv("TAMSIVANE_POLICY");
    // The clock from SetUp points into this fixture, which is about to be destroyed, so one that
    // captures nothing takes its place.
    signatures::set_policy_clock([] { return int64_t{0}; });
  }
  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The name ends in .json, so the extension gives no reason to refuse it; the kind of file has
  // to.
  std::string fifo() {
    const std::string path = dir_.file("policy.fifo.json");
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  void use(const std::string& path) { ::setenv("TAMSIVANE_POLICY", path.c_str(), 1); }
  // Runs the whole chain: policy, stored signatures, choice, then rendering with the profile.
  std::string new_mail_html() { return signatures::signature_for(db(), mailbox_, false).html; }

  int64_t now_ = 1000;
  int64_t mailbox_ = 0;
  std::optional<std::string> saved_;
};

TEST_F(PolicyTest, JsonFileLocksTheServerMode) {
  ::unsetenv("TAMSIVANE_POLICY");
  EXPECT_EQ(signatures::load_policy(), signatures::Policy{});
  EXPECT_EQ(new_mail_html(), "<p>mine</p>");

  const std::string json = R"({"SignatureMode":"server","LockSignature":true,"DisableAI":true})";
  use(put("org.json", json));
  // Moves past the 30 seconds for which the policy read with the variable unset may still be in
  // use.
  now_ += 30;
  const auto choice = signatures::signature_for(db(), mailbox_, false);
  EXPECT_EQ(choice, (signatures::SignatureChoice{"server", "", true}));
  EXPECT_TRUE(signatures::policy_disables_ai());
  EXPECT_EQ(signatures::load_policy().path, dir_.file("org.json"));
}

TEST_F(PolicyTest, ChangesArriveAfterThirtySeconds) {
  const std::string file =
      put("org.json", R"({"OrgSignatureHTML":"<p>{{displayName}}</p>","LockSignature":true})");
  use(file);
  // This call reads the file at 1000. The rewrite below is not seen at 1029 but is at 1030, so a
  // policy exactly 30 seconds old is already too old.
  EXPECT_EQ(new_mail_html(), "<p>Ann Lee</p>");
  put("org.json", R"({"SignatureMode":"off","LockSignature":true})");
  now_ += 29;
  EXPECT_EQ(new_mail_html(), "<p>Ann Lee</p>") << "29 seconds on: the cached read";
  now_ += 1;
  EXPECT_EQ(new_mail_html(), "") << "30 seconds on: read again";
}

TEST_F(PolicyTest, UnusableFilesAreTheEmptyPolicy) {
  const std::string json = R"({"SignatureMode":"off","LockSignature":true})";
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "SignatureMode", plist_new_string("off"));
  // One wrongly typed value voids the file. Had the mode alone been kept, "off" without a choice
  // would give no signature instead of "<p>mine</p>".
  plist_dict_set_item(dict, "LockSignature", plist_new_string("yes"));  // not a boolean
  char* bin = nullptr;
  uint32_t len = 0;
  plist_to_bin(dict, &bin, &len);
  // Binary property lists can contain zero bytes, so the length is passed along. The copy also
  // lets the library's buffer be freed at once.
  const std::string wrong_type(bin, len);
  plist_to_bin_free(bin);
  // The dictionary owns the nodes put into it, so this one call frees them too.
  plist_free(dict);

  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing", dir_.file("missing.json")},
      {"only a brace", put("brace.json", "{")},
      {"duplicate member", put("dup.json", R"({"SignatureMode":"off","SignatureMode":"off"})")},
      {"capital extension reads as a property list", put("org.JSON", json)},
      {"binary property list with a text flag", put("org.plist", wrong_type)},
      {"empty name", ""},
      {"a FIFO, which would wait for a writer", fifo()},
  };
  for (const auto& c : cases) {
    use(c.path);
    // The expected result is the same for each case, so without this step a cached policy from the
    // case before could pass for a correct read.
    now_ += 30;
    EXPECT_EQ(signatures::load_policy(), signatures::Policy{}) << c.what;
    EXPECT_EQ(new_mail_html(), "<p>mine</p>") << c.what;
  }
}

TEST_F(PolicyTest, PropertyListFileIsRead) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "OrgSignatureHTML", plist_new_string("<p>%%displayname%%, Org</p>"));
  plist_dict_set_item(dict, "Unknown", plist_new_uint(3));
  char* xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(dict, &xml, &len);
  const std::string text(xml, len);
  plist_to_xml_free(xml);
  plist_free(dict);
  // A name without an extension is read as a property list, and the unknown integer key doesn't
  // make the file unusable.
  use(put("org", text));
  EXPECT_EQ(new_mail_html(), "<p>Ann Lee, Org</p>") << "beats the built-in first signature";
  // The template is the default for replies too, where the built-in default is no signature.
  EXPECT_EQ(signatures::signature_for(db(), mailbox_, true).html, "<p>Ann Lee, Org</p>");
  ASSERT_TRUE(store::set_setting(db(), "signatures",
                                 R"({"items":[{"id":"s1","name":"A","html":"<p>mine</p>"}],)"
                                 R"("new_mail":{")" +
                                     std::to_string(mailbox_) + R"(":"s1"}})")
                  .ok());
  // The clock hasn't moved since the first call: a change to the stored choices counts at once,
  // unlike a change to the policy file.
  EXPECT_EQ(new_mail_html(), "<p>mine</p>") << "unlocked: the user's choice wins";
}

}  // namespace
