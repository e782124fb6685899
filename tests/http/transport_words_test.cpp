// The sentences transport failures become, from libcurl's descriptions and
// from real failed transfers on this machine's libcurl.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "http/client.hpp"
#include "http/reason.hpp"

namespace {

using http::TransportFailure;

TEST(TransportWords, LibcurlsDescriptionsBecomeSentences) {
  const struct {
    const char* libcurl;
    TransportFailure failure;
    const char* sentence;
  } cases[] = {
      {"OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to graph.microsoft.com:443 ",
       TransportFailure::SecureConnection,
       "Couldn't make a secure connection to the server. Check your connection."},
      {"error:0A00010B:SSL routines::wrong version number", TransportFailure::SecureConnection,
       "Couldn't make a secure connection to the server. Check your connection."},
      {"Could not resolve host: graph.microsoft.com", TransportFailure::NoServerName,
       "Couldn't find the server. Check your connection."},
      {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server",
       TransportFailure::NotConnected, "Couldn't connect to the server. Check your connection."},
      {"Failed to connect to graph.microsoft.com port 443 after 3 ms: Network is unreachable",
       TransportFailure::NotConnected, "Couldn't connect to the server. Check your connection."},
      // A connect that ran out of time is a time-out, not a refusal.
      {"Failed to connect to example.com port 443 after 15001 ms: Timeout was reached",
       TransportFailure::TimedOut, "The server didn't answer in time."},
      {"Operation timed out after 60001 milliseconds with 0 bytes received",
       TransportFailure::TimedOut, "The server didn't answer in time."},
      {"SSL certificate problem: unable to get local issuer certificate",
       TransportFailure::Certificate, "The server's certificate couldn't be verified."},
      {"SSL: no alternative certificate subject name matches target host name 'x'",
       TransportFailure::Certificate, "The server's certificate couldn't be verified."},
      {"Recv failure: Connection reset by peer", TransportFailure::Dropped,
       "The connection to the server broke off. Try again."},
      {"Empty reply from server", TransportFailure::Dropped,
       "The connection to the server broke off. Try again."},
      {"transfer closed with outstanding read data remaining", TransportFailure::Dropped,
       "The connection to the server broke off. Try again."},
      // Unknown words are kept: they are all anyone has to go on.
      {"Unsupported protocol", TransportFailure::Other, "Unsupported protocol"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http::transport_failure(c.libcurl), c.failure) << c.libcurl;
    EXPECT_EQ(http::transport_sentence(c.libcurl), c.sentence) << c.libcurl;
  }
}

// A port that takes connections into its backlog and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(TransportWords, RealFailuresOfThisLibcurlAreRecognised) {
  auto client = http::Client::create({"t", "http,https", {}});
  ASSERT_TRUE(client.ok());
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  http::Request r;
  r.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  r.timeout = std::chrono::milliseconds(300);
  auto hung = (*client)->send(r);
  ASSERT_FALSE(hung.ok());
  EXPECT_EQ(http::transport_failure(hung.error().message()), TransportFailure::TimedOut)
      << hung.error().message();

  r.url = "http://127.0.0.1:1/";
  auto refused = (*client)->send(r);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(http::transport_failure(refused.error().message()), TransportFailure::NotConnected)
      << refused.error().message();
}

}  // namespace
