/*
 * Runs the local control channel end to end: the one-line JSON form of each message, the Unix
 * socket a Listener opens, and the client calls that probe it or deliver to it. Where a test needs
 * two processes it forks, so that one side holds the listener while the other connects, and pipes
 * order their steps. Children leave through _exit with a code that names the failed step, and the
 * parent collects it with waitpid. The socket path is derived from a temporary data folder, and
 * both sides must arrive at the same one.
 */
#include "control/channel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "util/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using TempDir = util::TempDir;

TEST(ControlMessage, EveryKindRoundTrips) {
  // Compose carries the awkward content: quotes, angle brackets, an empty string and a real
  // newline. The newline must come out escaped, because a bare one ends a message on the wire.
  const mcp::ControlMessage cases[] = {
      mcp::control::Compose{7, "Ann <ann@example.com>", "", "b@example.com", "Hi \"there\"",
                            "line\nline", "ReplyAll", "msg-1"},
      mcp::control::ShowMessage{"m1"},
      mcp::control::ShowFolder{"f1"},
      mcp::control::Raise{},
      mcp::control::DataChanged{},
      mcp::control::ReplayQueue{},
      mcp::control::FetchBody{"m2"},
  };
  for (const auto& m : cases) {
    std::string line = mcp::encode_control_message(m);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one message is one line";
    auto back = mcp::decode_control_message(line);
    ASSERT_TRUE(back.ok()) << back.error().full();
    EXPECT_TRUE(*back == m) << line;
  }
}

// Each input breaks one rule: wrong version, no version, unknown kind, a known kind without its
// field, and text that is not JSON.
TEST(ControlMessage, RefusesOtherVersionsAndKinds) {
  EXPECT_FALSE(mcp::decode_control_message(R"({"v":2,"kind":"raise"})").ok());
  EXPECT_FALSE(mcp::decode_control_message(R"({"kind":"raise"})").ok());
  EXPECT_FALSE(mcp::decode_control_message(R"({"v":1,"kind":"format_disk"})").ok());
  EXPECT_FALSE(mcp::decode_control_message(R"({"v":1,"kind":"show_message"})").ok());
  EXPECT_FALSE(mcp::decode_control_message("not json").ok());
}

TEST(ControlChannel, DeliversBetweenTwoProcesses) {
  TempDir dir;
  auto path = mcp::endpoint_path(dir.path(), mcp::kAppEndpoint);
  ASSERT_TRUE(path.ok());
  // Both pipes exist before the fork so the two processes share them: ready says the listener is
  // up, finished lets the child exit.
  int ready[2], finished[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finished), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The window's side: take one FetchBody, then exit with a code saying what came.
    std::mutex mu;
    std::condition_variable cv;
    std::string got;
    // The callback may run on another thread, so got is written under mu. Another kind of message
    // wakes the waiter but leaves got empty, and the wait goes on.
    auto l = mcp::Listener::start(*path, "app", [&](mcp::ControlMessage m) {
      std::lock_guard<std::mutex> g(mu);
      if (auto* f = std::get_if<mcp::control::FetchBody>(&m)) got = f->id;
      cv.notify_all();
    });
    if (!l.ok()) ::_exit(3);
    // Written only after start succeeded, so the parent can't connect before the socket exists.
    char c = 1;
    if (::write(ready[1], &c, 1) != 1) ::_exit(4);
    std::unique_lock<std::mutex> g(mu);
    // The predicate is tested before sleeping, so a message that came early isn't missed. After 20
    // seconds got is still empty and the exit code becomes 5.
    cv.wait_for(g, std::chrono::seconds(20), [&] { return !got.empty(); });
    g.unlock();
    // Stay until the parent has its answer: exiting now could cut it off.
    char done;
    [[maybe_unused]] ssize_t n = ::read(finished[0], &done, 1);
    ::_exit(got == "msg-42" ? 0 : 5);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // The mask keeps the permission bits alone; 0600 lets just the owner connect.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(mcp::send_to_app(dir.path()));
  // App and service have separate sockets in one data folder, so a live app doesn't answer for the
  // service.
  EXPECT_FALSE(mcp::send_to_service(dir.path()));
  EXPECT_EQ(mcp::connect_control_channel(dir.path()).value_or(""), "app");
  // A second window for the same data folder is refused.
  EXPECT_FALSE(mcp::Listener::start(*path, "app", nullptr).ok());
  auto delivered = mcp::deliver(*path, mcp::control::FetchBody{"msg-42"});
  EXPECT_TRUE(delivered.ok()) << delivered.error().full();
  char c2 = 1;
  // Must come before waitpid: the child is blocked reading this pipe, and both would wait forever.
  ASSERT_EQ(::write(finished[1], &c2, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ControlChannel, StaleSocketIsReplaced) {
  TempDir dir;
  auto path = mcp::endpoint_path(dir.path(), mcp::kServiceEndpoint);
  ASSERT_TRUE(path.ok());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    auto l = mcp::Listener::start(*path, "service", nullptr);
    // The byte carries the outcome of start, so a failed start stops the parent at once.
    char c = l.ok() ? 1 : 0;
    if (::write(ready[1], &c, 1) != 1) ::_exit(4);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  EXPECT_TRUE(mcp::send_to_service(dir.path()));
  ::kill(child, SIGKILL);  // dies without removing its socket file
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructors, so the file outlives its listener. The probe after it must fail
  // all the same: a socket file alone doesn't mean someone is listening.
  EXPECT_TRUE(fs::exists(*path));
  EXPECT_FALSE(mcp::send_to_service(dir.path()));
  auto again = mcp::Listener::start(*path, "service", nullptr);
  ASSERT_TRUE(again.ok()) << again.error().full();
  EXPECT_TRUE(mcp::send_to_service(dir.path()));
  again->reset();
  EXPECT_FALSE(fs::exists(*path)) << "a stopped listener removes its socket";
}

TEST(ControlChannel, LongDataFolderMovesToRuntimeFolder) {
  TempDir dir;
  // A 120-character folder name can't fit in a Unix socket address, which holds 108 bytes on Linux
  // with the final zero. The path must therefore stay at 107 characters or fewer.
  std::string deep = dir.file(std::string(120, 'd'));
  fs::create_directories(deep);
  auto path = mcp::endpoint_path(deep, mcp::kAppEndpoint);
  ASSERT_TRUE(path.ok()) << path.error().full();
  EXPECT_LT(path->size(), 108u);
  EXPECT_NE(*path, deep + "/ui.sock");
  EXPECT_EQ(*path, *mcp::endpoint_path(deep, mcp::kAppEndpoint)) << "stable for one data folder";
  EXPECT_NE(*path, *mcp::endpoint_path(deep + "x", mcp::kAppEndpoint));
  auto l = mcp::Listener::start(*path, "app", nullptr);
  ASSERT_TRUE(l.ok()) << l.error().full();
  // The client is given the data folder, not the path, so it has to derive the same moved socket.
  EXPECT_TRUE(mcp::send_to_app(deep));
}

TEST(ControlChannel, ForeignUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  auto path = mcp::endpoint_path(dir.path(), mcp::kAppEndpoint);
  ASSERT_TRUE(path.ok());
  bool handled = false;
  auto l = mcp::Listener::start(*path, "app", [&](mcp::ControlMessage) { handled = true; });
  ASSERT_TRUE(l.ok());
  // Even with the socket opened up, another user gets no answer.
  ::chmod(path->c_str(), 0666);
  // Roles are swapped here: the parent keeps the listener, so its handler would set the parent's
  // own copy of handled.
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first; once the user id is dropped, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // Speak the wire form by hand: the client side would refuse a peer of
    // another user too, and this is about the listener.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path->c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(0);
    std::string line = mcp::encode_control_message(mcp::control::Raise{}) + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) ::_exit(0);
    char buf[64];
    // End of stream gives 0 and a reset gives -1, both a refusal. Bytes received mean the listener
    // answered, and the child exits with 1.
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::_exit(n > 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(handled);
}

}  // namespace
