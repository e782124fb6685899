/*
 * Checks how an organisation's policy is read from JSON and from property lists in XML or binary
 * form, and how a cached copy is kept. Both formats fill the same Policy record: unknown keys are
 * skipped, while a known key that is repeated or has the wrong type makes the whole read fail. The
 * file tests add the choice of format by extension and the path stored in the result. The cache
 * test drives a fake clock and the TAMSIVANE_POLICY variable, which names the file to load.
 */
#include <gmock/gmock.h>
#include <plist/plist.h>

#include <cstdlib>

#include "helpers.hpp"
#include "settings/policy.hpp"
#include "temp_dir.hpp"

using namespace settings_test;
using settings::Policy;
using ::testing::HasSubstr;

namespace {

const std::filesystem::path kData = std::filesystem::path(TAMSIVANE_TEST_DATA) / "settings";

// A binary property list of a dictionary made by libplist itself.
std::string binary_plist(plist_t dict) {
  char* bin = nullptr;
  uint32_t len = 0;
  plist_to_bin(dict, &bin, &len);
  // Copied by length, since binary data can contain zero bytes.
  std::string out(bin, len);
  plist_to_bin_free(bin);
  // The helper takes over the dictionary, so a caller must not use or free it afterwards.
  plist_free(dict);
  return out;
}

TEST(PolicyJson, MembersAndForms) {
  EXPECT_EQ(read_ok<Policy>("{}"), Policy{});
  // Key names are matched by exact case: "disableAI" counts as unknown, so its string value does
  // no harm to DisableAI. SignatureMode keeps its surrounding spaces.
  auto p = read_ok<Policy>(
      R"({"OrgSignatureHTML":"<p>{name}</p>","OrgSignatureName":null,"SignatureMode":" Off ",)"
      R"("DisableAI":true,"disableAI":"x","AIGatewayOnly":false,"Other":[1,{}]})");
  EXPECT_EQ(p.OrgSignatureHTML, "<p>{name}</p>");
  EXPECT_FALSE(p.OrgSignatureName);
  EXPECT_EQ(p.SignatureMode, " Off ");
  EXPECT_TRUE(p.DisableAI);
  EXPECT_FALSE(p.LockSignature);

  // The array form fills fields in order, and those past its end keep their defaults.
  // DisableUpdates is the fifth, as the longer array shows.
  auto arr = read_ok<Policy>(R"(["<b>sig</b>"])");
  EXPECT_EQ(arr.OrgSignatureHTML, "<b>sig</b>");
  EXPECT_FALSE(arr.SignatureMode);
  EXPECT_FALSE(arr.DisableUpdates);
  EXPECT_TRUE(read_ok<Policy>(R"([null,null,null,false,true])").DisableUpdates);

  // Null is accepted for a text field but not for a flag. The array of eight has one element more
  // than the record has fields.
  expect_errors<Policy>({
      {R"({"DisableAI":"true"})", "expected a boolean"},
      {R"({"DisableAI":null})", "invalid type: null"},
      {R"({"OrgSignatureName":null,"OrgSignatureName":"x"})", "duplicate field `OrgSignatureName`"},
      {R"({"SignatureMode":1})", "expected a string"},
      {R"([null,null,null,false,false,false,false,1])", ""},
      {R"({} {})", ""},
      {R"("policy")", "expected struct Policy"},
  });
}

TEST(PolicyPlist, XmlFixture) {
  auto p = settings::read_policy_file(kData / "policy.plist");
  ASSERT_TRUE(p.ok()) << p.error().full();
  EXPECT_EQ(p->OrgSignatureHTML, "<p>{name} & Co</p>");
  EXPECT_EQ(p->OrgSignatureName, "Company");
  EXPECT_EQ(p->SignatureMode, "Off");
  EXPECT_TRUE(p->LockSignature);
  EXPECT_TRUE(p->DisableUpdates);
  EXPECT_FALSE(p->DisableAI);  // "disableAI" is another key
  EXPECT_FALSE(p->AIGatewayOnly);
  EXPECT_EQ(p->path, (kData / "policy.plist").string());

  // Comparing whole records also shows that the fields the file doesn't mention stay at their
  // defaults.
  auto lock = settings::read_policy_file(kData / "lock-only.plist");
  ASSERT_TRUE(lock.ok());
  Policy expected;
  expected.LockSignature = true;
  expected.path = (kData / "lock-only.plist").string();
  EXPECT_EQ(*lock, expected);
}

TEST(PolicyPlist, BinaryForm) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "SignatureMode", plist_new_string("server"));
  plist_dict_set_item(dict, "DisableAI", plist_new_bool(1));
  // An unknown key may hold a type that no policy field uses.
  plist_dict_set_item(dict, "Other", plist_new_uint(5));
  const std::string bin = binary_plist(dict);
  ASSERT_EQ(bin.substr(0, 8), "bplist00");
  auto p = settings::read_policy_plist_bytes(bin);
  ASSERT_TRUE(p.ok()) << p.error().full();
  EXPECT_EQ(p->SignatureMode, "server");
  EXPECT_TRUE(p->DisableAI);
  EXPECT_FALSE(p->OrgSignatureHTML);

  // The same key twice: libplist keeps both entries of a binary dictionary.
  plist_t twice = plist_new_dict();
  // Setting one key twice through the library would replace the first entry, so the test makes two
  // keys that differ in their last letter and patches the bytes.
  plist_dict_set_item(twice, "DisableAI", plist_new_bool(1));
  plist_dict_set_item(twice, "DisableAJ", plist_new_bool(0));
  std::string dup = binary_plist(twice);
  auto at = dup.find("DisableAJ");
  ASSERT_NE(at, std::string::npos);
  // Offset 8 is the final J. Replacing one byte keeps the length, so the offsets inside the binary
  // file still fit.
  dup[at + 8] = 'I';
  EXPECT_FALSE(settings::read_policy_plist_bytes(dup).ok());

  plist_t wrong = plist_new_dict();
  plist_dict_set_item(wrong, "DisableAI", plist_new_string("true"));
  EXPECT_FALSE(settings::read_policy_plist_bytes(binary_plist(wrong)).ok());
  // A binary property list ends with a trailer that locates its contents; cutting four bytes
  // damages it.
  EXPECT_FALSE(settings::read_policy_plist_bytes(bin.substr(0, bin.size() - 4)).ok());
}

TEST(PolicyPlist, XmlFaultsRefuseTheWholeFile) {
  auto xml = [](const std::string& body, const std::string& after = "") {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>" + after;
  };
  const std::string good = "<dict><key>DisableAI</key><true/></dict>";
  // The plain form must read first, so that the failures below come from what each case changes.
  ASSERT_TRUE(settings::read_policy_plist_bytes(xml(good)).ok());
  for (const std::string& bad : {
           xml("<dict><key>DisableAI</key><true/><key>DisableAI</key><false/></dict>"),
           xml(good, "garbage"),
           xml(good + "<dict/>"),
           xml("<dict><key>DisableAI</key><string>true</string></dict>"),
           xml("<dict><key>SignatureMode</key><integer>1</integer></dict>"),
           xml("<array><true/></array>"),
           xml("<dict><key>DisableAI</key><true/>"),
           std::string(R"({"DisableAI":true})"),
           std::string(),
       })
    EXPECT_FALSE(settings::read_policy_plist_bytes(bad).ok()) << bad;
}

TEST(PolicyFile, FormFollowsTheExactExtension) {
  // The same JSON is stored under three names, so a refusal can only come from the extension:
  // ".JSON" and no extension at all aren't taken as JSON.
  TempDir dir;
  const std::string json = R"({"DisableAI":true})";
  dir.put("p.json", json);
  dir.put("p.JSON", json);
  dir.put("policy", json);
  auto p = settings::read_policy_file(dir.path() / "p.json");
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->DisableAI);
  EXPECT_EQ(p->path, (dir.path() / "p.json").string());
  EXPECT_FALSE(settings::read_policy_file(dir.path() / "p.JSON").ok());
  EXPECT_FALSE(settings::read_policy_file(dir.path() / "policy").ok());
  EXPECT_FALSE(settings::read_policy_file(dir.path() / "missing.json").ok());
}

TEST(PolicyFile, CacheRereadsAfterThirtySecondsAndFallsBackToEmpty) {
  TempDir dir;
  const auto file = dir.path() / "org.json";
  dir.put("org.json", R"({"DisableUpdates":true})");
  const char* old = std::getenv("TAMSIVANE_POLICY");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string saved = old ? old : "";
  ::setenv("TAMSIVANE_POLICY", file.c_str(), 1);

  int64_t now = 1000;
  // The cache reads the time through this reference, so moving now forward ages the cached policy
  // without waiting.
  settings::PolicyCache cache([&] { return now; });
  EXPECT_TRUE(cache.get().DisableUpdates);
  // A string where a flag belongs makes the file unreadable, but this shows only at the next read.
  dir.put("org.json", R"({"DisableUpdates":"yes"})");
  now += 29;
  EXPECT_TRUE(cache.get().DisableUpdates);  // still the cached read
  // Read at 1000, the policy is still served at 1029 and read again at 1030.
  now += 1;
  EXPECT_EQ(cache.get(), Policy{});  // broken file: the empty policy

  ::unsetenv("TAMSIVANE_POLICY");
  // With the variable unset, loading gives the empty policy.
  EXPECT_EQ(settings::load_policy_from_env(), Policy{});
  if (old) ::setenv("TAMSIVANE_POLICY", saved.c_str(), 1);
}

// visit_field turns a key into its field's position, counted from 0 in the order the array form
// uses, or kIgnore for an unknown name.
TEST(PolicyFields, SharedMatcher) {
  EXPECT_EQ(Policy::visit_field("DisableAI"), 5u);
  EXPECT_EQ(Policy::visit_field("OrgSignatureHTML"), 0u);
  EXPECT_EQ(Policy::visit_field("AIGatewayOnly"), 6u);
  // These nine characters have no terminating zero, so the matcher must go by the view's length.
  const char raw[] = {'D', 'i', 's', 'a', 'b', 'l', 'e', 'A', 'I'};
  EXPECT_EQ(Policy::visit_field(std::string_view(raw, sizeof raw)), 5u);
  for (const char* other : {"disableai", "DisableAi", "DisableAI ", ""})
    EXPECT_EQ(Policy::visit_field(other), Policy::kIgnore) << other;
}

}  // namespace
