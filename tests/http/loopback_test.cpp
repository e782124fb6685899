#include "http/loopback.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "util/process.hpp"

namespace {

using namespace std::chrono_literals;

// Quick options so that nothing waits real seconds.
http::LoopbackListener open_listener() {
  auto l = http::LoopbackListener::open({5ms, 100ms});
  if (!l.ok()) ADD_FAILURE() << l.error().full();
  return std::move(*l);
}

int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

http::LoopbackConnection accept_one(http::LoopbackListener& listener) {
  auto next = listener.next([] { return false; });
  if (!next.ok() || !*next) {
    ADD_FAILURE() << "no connection";
    std::abort();
  }
  return std::move(**next);
}

TEST(Loopback, TheFirstLineIsReadAndCutAtTheLimit) {
  struct Case {
    std::string sent;
    std::string line;
  };
  const std::string long_line(10'000, 'a');
  const Case cases[] = {
      {"GET /cb?code=1&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "GET /cb?code=1&state=s HTTP/1.1\r\n"},
      {"GET " + long_line + " HTTP/1.1\r\n\r\n", ("GET " + long_line).substr(0, 8'192)},
  };
  auto listener = open_listener();
  ASSERT_GT(listener.port(), 0);
  for (const auto& c : cases) {
    int client = connect_to(listener.port());
    ASSERT_GE(client, 0);
    send_all(client, c.sent);
    auto connection = accept_one(listener);
    auto first = connection.read_first_line();
    EXPECT_FALSE(first.failure);
    EXPECT_EQ(first.text, c.line);
    connection.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    connection.close();
    char buf[256];
    ssize_t n = ::recv(client, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))).substr(0, 22),
              "HTTP/1.1 404 Not Found");
    ::close(client);
  }
}

TEST(Loopback, ASilentPeerEndsAfterTheReadTimeOut) {
  auto listener = open_listener();
  int client = connect_to(listener.port());
  ASSERT_GE(client, 0);
  send_all(client, "GET /half");  // no line feed, then nothing
  auto connection = accept_one(listener);
  auto first = connection.read_first_line();
  ASSERT_TRUE(first.failure);
  EXPECT_EQ(first.text, "GET /half") << "what came before the time-out is kept";
  ::close(client);
}

TEST(Loopback, AChildHoldsNoCopyOfTheSockets) {
  auto listener = open_listener();
  int client = connect_to(listener.port());
  ASSERT_GE(client, 0);
  auto connection = accept_one(listener);
  // The child lists its own descriptors: a browser started now must not
  // keep the port (or the browser's connection) open.
  auto listed = util::run_process({"ls", "-l", "/proc/self/fd"}, 5'000);
  ASSERT_TRUE(listed.ok()) << listed.error().full();
  EXPECT_EQ(listed->output.find("socket:"), std::string::npos) << listed->output;
  ::close(client);
}

TEST(Loopback, AnAnswerToAClosedPeerRaisesNoSignal) {
  ::signal(SIGPIPE, SIG_DFL);  // as a program that hasn't ignored it
  auto listener = open_listener();
  int client = connect_to(listener.port());
  ASSERT_GE(client, 0);
  auto connection = accept_one(listener);
  ::close(client);
  const std::string page(64 * 1024, 'x');
  for (int i = 0; i < 4; ++i) connection.write(page);  // the later writes hit a reset peer
  SUCCEED() << "still running";
}

TEST(Loopback, TheStopCheckIsAskedOnEveryPass) {
  auto listener = open_listener();
  int asked = 0;
  auto next = listener.next([&asked] { return ++asked == 3; });
  ASSERT_TRUE(next.ok()) << next.error().full();
  EXPECT_FALSE(*next) << "stopped, no connection";
  EXPECT_EQ(asked, 3) << "it ends on the pass where the check says so";

  // A stop already set ends the wait before any accept, even with a
  // connection waiting.
  int client = connect_to(listener.port());
  auto stopped = listener.next([] { return true; });
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(*stopped);
  ::close(client);
}

}  // namespace
