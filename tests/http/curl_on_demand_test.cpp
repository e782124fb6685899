// The curl functions that load libcurl on first use: linked into this
// program in place of libcurl's own, as into the service part. The client's
// whole suite (client_test.cpp) runs through them in this program too.
#include "http/curl_on_demand.hpp"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "http/client.hpp"
#include "http/trust.hpp"
#include "tls_fake.hpp"

namespace {

bool libcurl_mapped() {
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (lib) ::dlclose(lib);
  return lib != nullptr;
}

// A fresh process of this program, with only this case run: libcurl comes
// with the first request, not with the program nor its start-up.
TEST(CurlOnDemandFirstUse, Steps) {
  if (!std::getenv("TAMSIVANE_CURL_FIRST_USE")) GTEST_SKIP() << "run by the case below";
  ASSERT_FALSE(libcurl_mapped()) << "mapped with the program";
  ASSERT_TRUE(http::start_up([](std::string_view) {}).ok());
  EXPECT_FALSE(libcurl_mapped() || http::curl_loaded()) << "the global set-up loaded it";
  http_test::TlsFake fake("good", [](httplib::Server& s) {
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
  });
  ASSERT_TRUE(fake.ok());
  http::ClientOptions options;
  options.trust = fake.trust();
  auto client = http::Client::create(options);
  ASSERT_TRUE(client.ok()) << client.error().full();
  auto answer = (*client)->send({http::Method::Get, fake.url("/hello")});
  ASSERT_TRUE(answer.ok()) << answer.error().full();
  EXPECT_EQ(answer->body, "hello");
  EXPECT_TRUE(libcurl_mapped() && http::curl_loaded());
}

TEST(CurlOnDemand, LoadedByTheFirstRequestNotByTheStart) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TAMSIVANE_CURL_FIRST_USE", "1", 1);
    ::execl("/proc/self/exe", "curl-first-use", "--gtest_filter=CurlOnDemandFirstUse.Steps",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first-use steps failed (their output is above)";
}

// The variadic functions pass each argument as what its option is: a long,
// a pointer, a function, a curl_off_t; a share's lock data as an int.
TEST(CurlOnDemand, RequestsGoThroughWhole) {
  http_test::TlsFake fake("good", [](httplib::Server& s) {
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Seen", req.get_header_value("X-Asked"));
      res.set_content(req.body, "application/octet-stream");
    });
  });
  ASSERT_TRUE(fake.ok());
  http::ClientOptions options;
  options.trust = fake.trust();
  auto client = http::Client::create(options);
  ASSERT_TRUE(client.ok()) << client.error().full();
  std::string body(300'000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  http::Request post{http::Method::Post, fake.url("/echo")};
  post.headers = {{"X-Asked", "yes"}};
  post.body = body;
  post.content_type = "application/octet-stream";
  for (int i = 0; i < 2; ++i) {
    auto answer = (*client)->send(post);
    ASSERT_TRUE(answer.ok()) << answer.error().full();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("X-Seen").value_or(""), "yes");
    EXPECT_TRUE(answer->body == body) << answer->body.size();
    EXPECT_EQ(answer->connections_made, i == 0 ? 1 : 0) << "the shared connection, kept";
  }
  // The CA passed through the context callback is what lets it connect.
  options.trust = fake.trust(false);
  auto strict = http::Client::create(options);
  ASSERT_TRUE(strict.ok());
  auto refused = (*strict)->send(post);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().full().find("certificate"), std::string::npos) << refused.error().full();
}

TEST(CurlOnDemand, UrlsAndTextsAreLibcurlsOwn) {
  CURLU* url = curl_url();
  ASSERT_NE(url, nullptr);
  ASSERT_EQ(curl_url_set(url, CURLUPART_URL, "https://Mail.Example.com:8443/a/b?q=1", 0),
            CURLUE_OK);
  char* host = nullptr;
  char* port = nullptr;
  ASSERT_EQ(curl_url_get(url, CURLUPART_HOST, &host, 0), CURLUE_OK);
  ASSERT_EQ(curl_url_get(url, CURLUPART_PORT, &port, 0), CURLUE_OK);
  EXPECT_STREQ(host, "Mail.Example.com");
  EXPECT_STREQ(port, "8443");
  curl_free(host);
  curl_free(port);
  EXPECT_NE(curl_url_set(url, CURLUPART_URL, "https://exa mple.com/", 0), CURLUE_OK);
  curl_url_cleanup(url);
  EXPECT_STREQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
  EXPECT_STREQ(curl_url_strerror(CURLUE_BAD_PORT_NUMBER), "Port number was not a decimal number between 0 and 65535");
  EXPECT_STREQ(curl_share_strerror(CURLSHE_IN_USE), "Share currently in use");
  // A list built and freed through the same library.
  curl_slist* list = curl_slist_append(nullptr, "a: 1");
  list = curl_slist_append(list, "b: 2");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->next->data, "b: 2");
  curl_slist_free_all(list);
}

}  // namespace
