// The account registry and the password file, with a real store in a
// temporary folder and a fixed sealing key (never the user's keyring).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "servers.hpp"
#include "store/store.hpp"

namespace imap {
namespace {

using testing::TempDir;

// A file that can't be opened reads as an empty string, not as an error. A check that some text is
// absent would therefore also pass on a missing file.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ImapRegistry : public ::testing::Test {
 protected:
  // Unlike a key store without a key, this one makes the password file hold sealed values. The key
  // is the same in every run, and the tests replace it where they need another key or none.
  void SetUp() override {
    KeyStore::Key key{};
    key.fill(7);
    set_default_key_store(fixed_key_store(key));
    auto opened = store::open(dir_.path() + "/cache.db");
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    store_.emplace(std::move(*opened));
  }
  // Some tests install a key store of their own, and this reset covers those as well.
  void TearDown() override { set_default_key_store(nullptr); }
  std::string secrets() const { return dir_.path() + "/mail-secrets.json"; }

  // Destroyed after store_, as members go in reverse order, so the database is closed while its
  // folder is still there.
  TempDir dir_;
  std::optional<store::Store> store_;
};

TEST_F(ImapRegistry, AccountsAreFiledUnderTheLowerCasedAddress) {
  Account a = preset_account("gmail", "Ann.Example@Gmail.com", "", false);
  ASSERT_TRUE(save_account(*store_, "Ann.Example@Gmail.com", a).ok());
  // The capital É lies outside ASCII, so a lower-casing that handled only A to Z would file this
  // account under a key the lookup below can't find.
  ASSERT_TRUE(save_account(*store_, "ÉMILE@example.com",
                           preset_account("imap", "ÉMILE@example.com", "", false))
                  .ok());
  // Only the key is lower-cased. The account comes back equal to the one saved, with the user name
  // as it was typed.
  EXPECT_EQ(account_for(*store_, "ann.example@gmail.com"), a);
  EXPECT_EQ(account_for(*store_, "ANN.EXAMPLE@GMAIL.COM"), a);
  EXPECT_TRUE(account_for(*store_, "émile@example.com"));
  EXPECT_EQ(load_accounts(*store_).size(), 2u);
  EXPECT_EQ(load_accounts(*store_).count("ann.example@gmail.com"), 1u);
}

TEST_F(ImapRegistry, AnUnreadableRegistryReadsEmptyAndIsKeptAsideBeforeAChange) {
  // Writes broken text straight into the setting that holds the registry, past save_account.
  ASSERT_TRUE(store::set_setting(*store_, "mail_accounts", "{not json").ok());
  EXPECT_TRUE(load_accounts(*store_).empty());
  EXPECT_FALSE(account_for(*store_, "a@b.c"));
  ASSERT_TRUE(save_account(*store_, "a@b.c", preset_account("imap", "a@b.c", "", false)).ok());
  // Reading left the broken text alone; the save, which had to replace it, first copied it to a
  // setting of its own so that it isn't lost.
  EXPECT_EQ(store::get_setting(*store_, kUnreadableAccountsKey), "{not json");
  EXPECT_TRUE(account_for(*store_, "a@b.c"));
}

TEST_F(ImapRegistry, PasswordsAreSealedAtRestAndRemovedWithTheAccount) {
  ASSERT_TRUE(
      save_account(*store_, "me@example.com", preset_account("imap", "me@example.com", "", false))
          .ok());
  // The password file ignores case in addresses too: written with capitals, read back in lower
  // case.
  ASSERT_TRUE(set_account_password(dir_.path(), "Me@Example.com", "hunter2").ok());
  EXPECT_EQ(account_password(dir_.path(), "me@example.com"), "hunter2");
  std::string text = read_file(secrets());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_NE(text.find("sealed:v1:"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(secrets().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The registry in the database must not hold the password either, sealed file or not.
  EXPECT_EQ(store::get_setting(*store_, "mail_accounts")->find("hunter2"), std::string::npos);

  // One call clears both places, the account in the store and its password in the file.
  remove_account(*store_, dir_.path(), "me@example.com");
  EXPECT_FALSE(account_for(*store_, "me@example.com"));
  EXPECT_FALSE(account_password(dir_.path(), "me@example.com"));
}

TEST_F(ImapRegistry, RemovingAMissingPasswordStillWritesTheFile) {
  ASSERT_FALSE(std::filesystem::exists(secrets()));
  // An empty optional means "remove". With nothing to remove the call still succeeds and leaves a
  // file with an empty object.
  ASSERT_TRUE(set_account_password(dir_.path(), "nobody@example.com", std::nullopt).ok());
  EXPECT_EQ(read_file(secrets()), "{}");
}

TEST_F(ImapRegistry, PlainValuesAreReadAndSealedOnTheNextWrite) {
  { std::ofstream(secrets()) << R"({"old@example.com":"plain-pw"})"; }
  // A value with no prefix at all is taken as the password itself.
  EXPECT_EQ(account_password(dir_.path(), "old@example.com"), "plain-pw");
  // Storing one address rewrites the file and seals the others along the way: the old plain
  // password is gone from the text but still reads back the same.
  ASSERT_TRUE(set_account_password(dir_.path(), "new@example.com", "x").ok());
  EXPECT_EQ(read_file(secrets()).find("plain-pw"), std::string::npos);
  EXPECT_EQ(account_password(dir_.path(), "old@example.com"), "plain-pw");
}

TEST_F(ImapRegistry, ASealedValueThatDoesntUnsealIsAnErrorAndIsKeptAsItIs) {
  ASSERT_TRUE(set_account_password(dir_.path(), "a@example.com", "secret-a").ok());
  std::string before = read_file(secrets());
  KeyStore::Key other{};
  // Any key other than the fixture's will do; what was sealed with bytes of 7 can't be opened with
  // this one.
  other.fill(9);
  set_default_key_store(fixed_key_store(other));
  // The two readers differ here: the checked one reports an error, while the plain one returns
  // nothing, just as for an address without a password.
  auto checked = account_password_checked(dir_.path(), "a@example.com");
  ASSERT_FALSE(checked.ok());
  EXPECT_FALSE(account_password(dir_.path(), "a@example.com"));
  // Writing b with the new key has to leave a's value alone. Dropping it would lose the password
  // for good, even if the right key came back later.
  ASSERT_TRUE(set_account_password(dir_.path(), "b@example.com", "secret-b").ok());
  // a's sealed text is carried through unchanged.
  std::string a_value = before.substr(before.find("sealed:v1:"));
  // Cuts at the closing quote of the JSON string, so only the sealed text is left to compare.
  a_value = a_value.substr(0, a_value.find('"'));
  EXPECT_NE(read_file(secrets()).find(a_value), std::string::npos);
}

TEST_F(ImapRegistry, WithoutASecretServicePasswordsAreStoredPlainAt0600) {
  set_default_key_store(fixed_key_store(std::nullopt));
  ASSERT_TRUE(set_account_password(dir_.path(), "a@example.com", "pw").ok());
  // The "plain:" prefix marks a password stored as it is. It is also what keeps the next password
  // apart from a sealed one: "sealed:v1:AAAA" is stored behind the prefix and so isn't taken for
  // something to unseal.
  EXPECT_EQ(read_file(secrets()), R"({"a@example.com":"plain:pw"})");
  EXPECT_EQ(account_password(dir_.path(), "a@example.com"), "pw");
  // A password that looks like a sealed value is still just a password.
  ASSERT_TRUE(set_account_password(dir_.path(), "b@example.com", "sealed:v1:AAAA").ok());
  EXPECT_EQ(account_password(dir_.path(), "b@example.com"), "sealed:v1:AAAA");
  KeyStore::Key key{};
  // From here on a key is there, so the next write seals the new value and also the two stored
  // plain before.
  set_default_key_store(fixed_key_store(key));
  ASSERT_TRUE(set_account_password(dir_.path(), "c@example.com", "sealed:v1:BBBB").ok());
  // The password is sealed like any other although it begins like a sealed value, so it comes back
  // letter for letter.
  EXPECT_EQ(account_password(dir_.path(), "c@example.com"), "sealed:v1:BBBB");
  EXPECT_EQ(account_password(dir_.path(), "b@example.com"), "sealed:v1:AAAA");
  EXPECT_EQ(read_file(secrets()).find("plain:"), std::string::npos);  // all sealed now
}

TEST_F(ImapRegistry, AnUnreadableSecretsFileIsSetAsideNotOverwritten) {
  { std::ofstream(secrets()) << "garbage"; }
  // Reading a file that isn't JSON finds no password and doesn't raise an error; the file is moved
  // only by the write that follows.
  EXPECT_FALSE(account_password(dir_.path(), "a@example.com"));
  ASSERT_TRUE(set_account_password(dir_.path(), "a@example.com", "pw").ok());
  bool kept = false;
  // The end of the set-aside name isn't fixed, so the folder is searched by the start of the name
  // and the content is compared.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (e.path().filename().string().rfind("mail-secrets.json.unreadable-", 0) == 0)
      kept = read_file(e.path()) == "garbage";
  EXPECT_TRUE(kept);
  EXPECT_EQ(account_password(dir_.path(), "a@example.com"), "pw");
}

TEST_F(ImapRegistry, ConcurrentChangesAreNotLost) {
  std::vector<std::thread> threads;
  const std::string path = store_->path();
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Each thread opens its own connection to the same database, as separate parts of a program
      // would. A failed assertion in here ends just this thread's function; the counts after the
      // join would then come up short.
      auto own = store::open(path);
      ASSERT_TRUE(own.ok());
      std::string address = "user" + std::to_string(i) + "@example.com";
      // The accounts share one setting and the passwords one file, so a save reads, changes and
      // writes back the whole. Two saves that overlapped without a lock would drop one of the
      // changes.
      ASSERT_TRUE(save_account(*own, address, preset_account("imap", address, "", false)).ok());
      ASSERT_TRUE(set_account_password(dir_.path(), address, "pw" + std::to_string(i)).ok());
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(load_accounts(*store_).size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(account_password(dir_.path(), "user" + std::to_string(i) + "@example.com"),
              "pw" + std::to_string(i));
}

TEST_F(ImapRegistry, ChangesFromTwoProcessesAreNotLost) {
  const std::string data = dir_.path();
  // Parent and child both run the loop below at the same time, under different addresses. A lock
  // known only inside one process wouldn't keep them apart.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < 15; ++i) {
    std::string address = std::string(who) + std::to_string(i) + "@example.com";
    // The child can't report through the test framework, so it passes a failure on as exit code 1.
    // A failed write in the parent shows up in the final check.
    if (!set_account_password(data, address, "pw").ok() && child == 0) _exit(1);
  }
  // Leaves without destructors or the fixture's teardown, which belong to the parent; the folder
  // is still in use there.
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // 15 addresses from either process, so 30 passwords must be in the file.
  for (const char* w : {"child", "parent"})
    for (int i = 0; i < 15; ++i)
      EXPECT_EQ(account_password(data, std::string(w) + std::to_string(i) + "@example.com"), "pw")
          << w << i;
}

// A pass asks once a folder; the file is read once, and again whenever
// another process (or a person) has changed it, however quickly.
TEST_F(ImapRegistry, APassReadsThePasswordFileOnceUntilItChangesOnDisk) {
  const std::string data = dir_.path();
  ASSERT_TRUE(set_account_password(data, "a@example.com", "first").ok());
  // Written a while ago, as it is by the time a sync runs.
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  // Sets both the access and the change time back by an hour. The single read expected below is
  // tied to a file that hasn't just been written.
  ASSERT_EQ(::utimensat(AT_FDCWD, secrets().c_str(), old, 0), 0);
  // Taken after the write, so that reads done while storing the password don't count.
  const size_t before = secrets::file_reads(secrets());
  for (int folder = 0; folder < 11; ++folder)
    ASSERT_EQ(account_password(data, "a@example.com"), "first");
  // Eleven lookups, one read: the first loads the file and the other ten use what it found.
  EXPECT_EQ(secrets::file_reads(secrets()), before + 1);

  // The change is made in another process so that this one's remembered content isn't updated by
  // the write itself and has to be found stale from the file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(set_account_password(data, "a@example.com", "second").ok() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(account_password(data, "a@example.com"), "second");

  // Edited in place twice within one tick of the file clock: same inode,
  // same size, maybe the same times.
  { std::ofstream(secrets(), std::ios::trunc) << R"({"a@example.com":"plain:third"})"; }
  // This lookup makes "third" the remembered value. The next edit writes "forth", also five
  // letters, so the file size can't give the change away.
  EXPECT_EQ(account_password(data, "a@example.com"), "third");
  { std::ofstream(secrets(), std::ios::trunc) << R"({"a@example.com":"plain:forth"})"; }
  EXPECT_EQ(account_password(data, "a@example.com"), "forth");
  std::filesystem::remove(secrets());
  // Remembered content must not outlive the file: once it is gone, there is no password.
  EXPECT_FALSE(account_password(data, "a@example.com"));
}

TEST(ImapPresets, Providers) {
  auto gmail = preset_account("gmail", "  Ann@Gmail.com ", "", false);
  // Spaces around the address are dropped, but its capitals stay in the user name.
  EXPECT_EQ(gmail.username, "Ann@Gmail.com");
  EXPECT_EQ(gmail.imap_host, "imap.gmail.com");
  EXPECT_EQ(gmail.imap_port, 993);
  EXPECT_TRUE(gmail.smtp_saves_sent);
  // Provider names are matched exactly, so "Gmail" with a capital is unknown and becomes a general
  // IMAP account.
  EXPECT_EQ(preset_account("Gmail", "a@b.c", "", false).provider, "imap");

  // The third argument picks the Zoho domain and the last one the "pro" host names. With an empty
  // domain and false, the host falls back to imap.zoho.com.
  auto zoho = preset_account("zoho", "a@corp.eu", "zoho.eu", true);
  EXPECT_EQ(zoho.imap_host, "imappro.zoho.eu");
  EXPECT_EQ(zoho.smtp_host, "smtppro.zoho.eu");
  EXPECT_EQ(preset_account("zoho", "a@corp.eu", "", false).imap_host, "imap.zoho.com");

  auto proton = preset_account("proton", "a@proton.me", "", false);
  EXPECT_EQ(proton.imap_host, "127.0.0.1");
  EXPECT_EQ(proton.imap_port, 1143);
  EXPECT_EQ(proton.imap_security, "starttls");
  EXPECT_EQ(proton.smtp_port, 1025);

  // The domain is what follows the last "@", here Example.COM, and its capitals are kept.
  auto plain = preset_account("imap", "a@x@Example.COM", "", false);
  EXPECT_EQ(plain.imap_host, "imap.Example.COM");
  EXPECT_EQ(plain.smtp_host, "smtp.Example.COM");
  EXPECT_FALSE(plain.smtp_saves_sent);
  // Without an "@" the domain is empty and the host is just the prefix. Nothing is reported at
  // this point.
  EXPECT_EQ(preset_account("imap", "nodomain", "", false).imap_host, "imap.");

  // Here the domain is lower-cased, unlike for plain IMAP, and the mail hosts and the EWS address
  // are built from it.
  auto vnr = preset_account("vintrelay", "a@Example.COM", "", false);
  EXPECT_EQ(vnr.imap_host, "mail.example.com");
  EXPECT_EQ(vnr.smtp_host, "mail.example.com");
  EXPECT_EQ(vnr.ews_url, "https://mail.example.com/EWS/Exchange.asmx");
  // With no domain the host and the EWS address stay empty instead of becoming a bare "mail.".
  auto vnr_empty = preset_account("vintrelay", "nodomain", "", false);
  EXPECT_EQ(vnr_empty.imap_host, "");
  EXPECT_EQ(vnr_empty.ews_url, "");
}

TEST(ImapPresets, NamesAndSharedKeys) {
  Account a;
  struct Case {
    const char* provider;
    const char* shared_of;
    const char* name;
  } cases[] = {{"zoho", "", "Zoho Mail"},
               {"gmail", "", "Gmail"},
               {"proton", "", "Proton Mail"},
               {"vintrelay", "", "Vintrelay"},
               {"vintrelay", "o@x.y", "Vintrelay shared mailbox"},
               {"other", "", "IMAP"}};
  // The owner field changes the name of a Vintrelay account, and a provider not in the list is
  // shown as "IMAP".
  for (const auto& c : cases) {
    a.provider = c.provider;
    a.shared_of = c.shared_of;
    EXPECT_EQ(provider_display_name(a), c.name);
  }
  // The shared part is trimmed and lower-cased before it is joined on.
  EXPECT_EQ(shared_mailbox_key("owner@x.y", " Team@X.Y "), "owner@x.y!team@x.y");
  // An owner that is already a combined login keeps only the part before "!", so the new mailbox
  // replaces the old one instead of making a chain of three.
  EXPECT_EQ(shared_mailbox_key("owner@x.y!old@x.y", "new@x.y"), "owner@x.y!new@x.y");
}

}  // namespace
}  // namespace imap
