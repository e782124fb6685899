// The picture loader: web pictures through the three workers against a local
// HTTP server with scripted answers, the disk cache, "data:" addresses,
// inline attachments through the fast worker and matching "cid:" addresses.
#include "ui/images/loader.hpp"
#include "ui/images/pictures.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "util/files.hpp"
#include "util/temp_dir.hpp"

namespace ui::images {
namespace {

using namespace std::chrono_literals;
using Kind = PictureState::Kind;

constexpr const char* kPng = "\x89PNG\r\n\x1a\n-not-really";

class PictureServer {
 public:
  PictureServer() {
    auto serve = [this](const char* path, auto handler) {
      server_.Get(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
        {
          std::lock_guard lock(mutex_);
          ++hits_[req.path];
        }
        handler(res);
      });
    };
    serve("/404", [](httplib::Response& r) {
      r.status = 404;
      r.set_content(kPng, "image/png");
    });
    serve("/html", [](httplib::Response& r) { r.set_content("<p>hi</p>", "text/html"); });
    serve("/caps", [](httplib::Response& r) { r.set_content(kPng, "IMAGE/PNG"); });
    serve("/empty-type", [](httplib::Response& r) { r.set_content(kPng, ""); });
    serve("/octet", [](httplib::Response& r) { r.set_content(kPng, "application/octet-stream"); });
    serve("/nonascii", [](httplib::Response& r) { r.set_content(kPng, "text/html\xe9"); });
    serve("/exact", [](httplib::Response& r) {
      r.set_content(std::string(kMaxPictureBytes, 'x'), "image/png");
    });
    serve("/over", [](httplib::Response& r) {
      r.set_content(std::string(kMaxPictureBytes + 1, 'x'), "image/png");
    });
    // Sent without a length, so the cut comes while the body arrives.
    serve("/over-chunked", [](httplib::Response& r) {
      r.set_chunked_content_provider("image/png", [](size_t offset, httplib::DataSink& sink) {
        if (offset > kMaxPictureBytes) {
          sink.done();
          return true;
        }
        const std::string piece(65536, 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    // Up to 64 MiB, counting what the client took before it hung up.
    serve("/endless", [this](httplib::Response& r) {
      r.set_chunked_content_provider("image/png", [this](size_t offset, httplib::DataSink& sink) {
        if (offset >= (64u << 20)) {
          sink.done();
          return true;
        }
        const std::string piece(65536, 'e');
        if (!sink.write(piece.data(), piece.size())) return false;
        endless_sent += piece.size();
        return true;
      });
    });
    serve("/redirect", [](httplib::Response& r) { r.set_redirect("/caps"); });
    // Answers only when the server stops: past any time-out, however loaded
    // the machine.
    serve("/slow", [this](httplib::Response& r) {
      std::unique_lock lock(mutex_);
      stopping_cv_.wait(lock, [this] { return stopping_; });
      r.set_content(kPng, "image/png");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds up the stop
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be missed.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~PictureServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopping_cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::atomic<size_t> endless_sent{0};
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
};

// The HTTP server above always names a type; this one answers one request
// with no Content-Type header at all.
class UntypedServer {
 public:
  UntypedServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 1);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)::read(c, buf, sizeof buf);
      const std::string body = kPng;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      (void)::write(c, answer.data(), answer.size());
      ::close(c);
    });
  }
  ~UntypedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/p.png"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Far longer than any answer takes, even on a loaded machine: only the
// time-out case waits for a time-out, and it has a loader of its own.
constexpr auto kPatient = 30s;

class Loader : public ::testing::Test {
 protected:
  Loader() {
    loader = start_loader(
        dir.path(), [this] { ++repaints; }, FetchOptions{kPatient});
  }
  // Drains until the key leaves Pending.
  static PictureState wait(ImageLoader& loader, const std::string& key) {
    const auto end = std::chrono::steady_clock::now() + 2 * kPatient;
    while (std::chrono::steady_clock::now() < end) {
      drain_results(loader);
      auto it = loader.pictures.find(key);
      if (it != loader.pictures.end() && it->second.kind != Kind::Pending) return it->second;
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }
  PictureState wait(const std::string& key) { return wait(loader, key); }
  util::TempDir dir{"images"};
  std::atomic<int> repaints{0};
  ImageLoader loader;
  PictureServer server;
};

TEST_F(Loader, WebAnswersAcceptedOrRefused) {
  struct Case {
    const char* path;
    bool accepted;
    size_t size = 0;
  } cases[] = {
      {"/404", false},
      {"/html", false},
      {"/caps", true},
      {"/empty-type", true},
      {"/octet", true},
      {"/nonascii", true},  // a type that isn't ASCII counts as none
      {"/exact", true, kMaxPictureBytes},
      {"/over", false},
      {"/over-chunked", false},
      {"/redirect", false},  // never followed: a 3xx is no picture
      {"/missing-route", false},
  };
  for (const auto& c : cases)
    ASSERT_EQ(request_remote(loader, server.url(c.path)).kind, Kind::Pending);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto state = wait(server.url(c.path));
    ASSERT_EQ(state.kind, c.accepted ? Kind::Ready : Kind::Failed);
    if (c.accepted && c.size) {
      EXPECT_EQ(state.bytes->size(), c.size);
    }
    // Accepted answers are cached, refused ones aren't.
    EXPECT_EQ(std::filesystem::exists(cache_file(loader.cache_dir, server.url(c.path))),
              c.accepted);
  }
  EXPECT_EQ(server.hits("/caps"), 1);  // the redirect's target was never asked for

  UntypedServer untyped;
  request_remote(loader, untyped.url());
  EXPECT_TRUE(wait(untyped.url()).ready());
  EXPECT_GE(repaints.load(), static_cast<int>(std::size(cases)));

  // An answer that never comes ends as no picture once the time-out passes.
  ImageLoader hasty = start_loader(dir.path(), {}, FetchOptions{250ms});
  const auto slow = server.url("/slow");
  request_remote(hasty, slow);
  EXPECT_TRUE(wait(hasty, slow).failed());
  EXPECT_FALSE(std::filesystem::exists(cache_file(hasty.cache_dir, slow)));
}

TEST_F(Loader, OneDownloadPerAddressAndNoneWhenCached) {
  const auto caps = server.url("/caps");
  request_remote(loader, caps);
  request_remote(loader, caps);  // the same picture twice in one message
  ASSERT_TRUE(wait(caps).ready());
  request_remote(loader, caps);
  EXPECT_EQ(server.hits("/caps"), 1);

  // A failed picture isn't asked for again while its entry lives.
  const auto html = server.url("/html");
  request_remote(loader, html);
  ASSERT_TRUE(wait(html).failed());
  EXPECT_TRUE(request_remote(loader, html).failed());
  EXPECT_EQ(server.hits("/html"), 1);

  // A second window start on the same data folder answers from the disk,
  // whatever the size of the cached file.
  const auto octet = server.url("/octet");
  const std::string big(kMaxPictureBytes + 10, 'z');
  ASSERT_TRUE(util::write_file_atomic(cache_file(dir.path() / kCacheFolder, octet), big));
  ImageLoader second = start_loader(dir.path(), {}, FetchOptions{kPatient});
  request_remote(second, caps);
  request_remote(second, octet);
  ASSERT_TRUE(wait(second, caps).ready());
  ASSERT_TRUE(wait(second, octet).ready());
  EXPECT_EQ(second.pictures[octet].bytes->size(), big.size());
  EXPECT_EQ(server.hits("/caps"), 1);
  EXPECT_EQ(server.hits("/octet"), 0);
}

// The body is cut off as it passes the limit, not read whole first: a
// hostile server can't make the window hold an unbounded body.
TEST_F(Loader, DownloadStopsAtTheLimit) {
  const auto endless = server.url("/endless");
  request_remote(loader, endless);
  ASSERT_TRUE(wait(endless).failed());
  // What the socket buffers took beyond the limit, but far from all of it.
  EXPECT_LT(server.endless_sent.load(), 24u << 20);
}

TEST_F(Loader, CacheFilesArePrivateAndWrittenWhole) {
  const auto caps = server.url("/caps");
  request_remote(loader, caps);
  ASSERT_TRUE(wait(caps).ready());
  const auto file = cache_file(loader.cache_dir, caps);
  // The name is the hex SHA-256 of the key, without an extension.
  EXPECT_EQ(file.filename().string().size(), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but finished files is left in the folder.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(loader.cache_dir)) {
    ++files;
    EXPECT_EQ(e.path().filename().string().size(), 64u) << e.path();
  }
  EXPECT_EQ(files, 1u);

  // A cache file is a new file renamed into place, never an old one written
  // over: another name for the old file keeps its bytes.
  const auto other = dir.path() / "other-name";
  std::filesystem::remove(file);
  ASSERT_TRUE(util::write_file_atomic(other, "old bytes"));
  std::filesystem::create_hard_link(other, file);
  store_fetched(loader, caps, std::make_shared<const engine::Bytes>(engine::Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(*util::read_regular_file(other), "old bytes");
  EXPECT_EQ(*util::read_regular_file(file), "new");
}

TEST_F(Loader, DataAddresses) {
  struct Case {
    std::string address;
    bool ready;
    std::string bytes;
  } cases[] = {
      {"data:image/png;base64,aGVsbG8=", true, "hello"},
      {"data:image/png;base64,  aGVsbG8=\n ", true, "hello"},  // trimmed at both ends
      {"data:whatever;base64,aGVsbG8=", true, "hello"},        // the type isn't looked at
      {"data:image/png;base64,aGVs\nbG8=", false, ""},         // a line break inside
      {"data:image/png;base64,aGVs bG8=", false, ""},
      {"data:image/png;base64,aGVsbG8", false, ""},  // no padding
      {"data:image/png,hello", false, ""},           // not Base64
      {"data:image/png;base64,", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto state = request_data(loader, c.address);
    ASSERT_EQ(state.ready(), c.ready);
    if (c.ready) {
      EXPECT_EQ(std::string(state.bytes->begin(), state.bytes->end()), c.bytes);
    }
    EXPECT_EQ(request_data(loader, c.address).kind, state.kind);
  }
}

TEST_F(Loader, InlineAttachmentsThroughTheFastWorker) {
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  model::Attachment logo{"att-2", "logo.png", 10, "image/png", true, "logo@x"};
  ASSERT_EQ(request(loader, "m1", logo, fast_tx).kind, Kind::Pending);
  ASSERT_EQ(request(loader, "m1", logo, fast_tx).kind, Kind::Pending);
  auto cmd = fast_rx.try_recv();
  ASSERT_TRUE(cmd.has_value());
  const auto& load = std::get<engine::FastCommand::LoadAttachment>(cmd.value->value);
  EXPECT_EQ(load.key, "cid:m1:att-2");
  EXPECT_EQ(load.message_id, "m1");
  EXPECT_EQ(load.attachment, logo);
  EXPECT_FALSE(fast_rx.try_recv().has_value());  // asked once

  auto bytes = std::make_shared<const engine::Bytes>(engine::Bytes{1, 2, 3});
  store_fetched(loader, load.key, bytes);
  const auto state = request(loader, "m1", logo, fast_tx);
  ASSERT_TRUE(state.ready());
  EXPECT_EQ(state.bytes.get(), bytes.get());  // shared, not copied

  // Another window start finds it on disk and asks nobody.
  ImageLoader second = start_loader(dir.path(), {});
  ASSERT_TRUE(request(second, "m1", logo, fast_tx).ready());
  EXPECT_FALSE(fast_rx.try_recv().has_value());

  store_fetched(loader, "cid:m1:gone", nullptr);
  EXPECT_TRUE(loader.pictures["cid:m1:gone"].failed());

  // A loader that was never started (a window built without its start-up)
  // keeps the answer in memory and writes no file where the program runs.
  ImageLoader unstarted;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  store_fetched(unstarted, "cid:m1:att-2", bytes);
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(unstarted.pictures["cid:m1:att-2"].ready());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / cache_file("", "cid:m1:att-2")));
}

// The one call a view makes: which addresses name a picture, under which key.
TEST(PictureFor, RoutesEachKindOfAddress) {
  util::TempDir dir("pictures");
  Pictures pictures = start_pictures(dir.path(), {});
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  const std::vector<model::Attachment> attachments = {
      {"a1", "logo.png", 1, "image/png", true, "logo@x"}};
  struct Case {
    std::string src;
    bool allowed;
    std::optional<std::string> key;
    std::optional<PictureState::Kind> kind;
  } cases[] = {
      {"data:image/png;base64,aGk=", false, "data:image/png;base64,aGk=", Kind::Ready},
      {"https://example.invalid/p.png", false, std::nullopt, std::nullopt},  // not allowed yet
      {"https://example.invalid/p.png", true, "https://example.invalid/p.png", Kind::Pending},
      {"cid:logo@x", false, "cid:m7:a1", Kind::Pending},
      {"cid:other@x", false, std::nullopt, std::nullopt},
      {"file:///etc/passwd", true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    const PictureRef ref{"m7", attachments, c.src, 0, c.allowed};
    EXPECT_EQ(picture_key(ref), c.key);
    const auto state = picture_for(pictures, ref, fast_tx);
    ASSERT_EQ(state.has_value(), c.kind.has_value());
    if (state) {
      EXPECT_EQ(state->kind, *c.kind);
    }
  }
  EXPECT_TRUE(fast_rx.try_recv().has_value());
  // A picture that isn't Ready gets no texture and makes no GL call.
  EXPECT_EQ(texture_for(pictures, "cid:m7:a1", pictures.loader.pictures["cid:m7:a1"]).kind,
            Texture::Kind::Decoding);
  EXPECT_EQ(texture_for(pictures, "x", PictureState{Kind::Failed, nullptr}).kind,
            Texture::Kind::Broken);
  EXPECT_EQ(pictures.textures, nullptr);
}

// A window closed while its pictures are still being looked up and fetched
// (many addresses asked for, the last a moment ago) ends as it was asked
// to: its workers are stopped and waited for with the loader, and none is
// left inside the network or crypto library while the process exits.
TEST(LoaderEnd, AProcessEndsCleanlyWhileItsPicturesAreOnTheirWay) {
  util::TempDir dir("pictures-exit");
  for (int run = 0; run < 10; ++run) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      {
        ImageLoader loader = start_loader(dir.path(), {});
        // Nothing listens on port 9 of this machine: each fetch fails at once.
        for (int n = 0; n < 300; ++n)
          request_remote(loader, "http://127.0.0.1:9/" + std::to_string(n) + ".png");
      }
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "run " << run << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
}

TEST(FindInlineAttachment, Table) {
  const model::Attachment with_id{"1", "banner.png", 1, "image/png", true, "Banner@Example"};
  const model::Attachment named{"2", "logo.png", 1, "image/png", false, ""};
  const model::Attachment bare{"3", "photo", 1, "image/jpeg", false, ""};
  const model::Attachment file{"4", "report.pdf", 1, "application/pdf", false, "rep@x"};
  const model::Attachment inline_doc{"5", "chart", 1, "application/octet-stream", true, ""};

  struct Case {
    std::vector<model::Attachment> attachments;
    std::string address;
    size_t position;
    std::optional<std::string> id;
  } cases[] = {
      {{named, with_id}, "cid:banner@example", 0, "1"},    // content id, other case
      {{named, with_id}, "cid:<Banner@Example>", 0, "1"},  // angle brackets
      {{named, with_id}, "cid:cid:<Banner@Example>", 0, "1"},
      {{with_id, named}, "cid:LOGO.png@host", 0, "2"},  // the name, other case
      {{with_id, named}, "cid:logo@host", 0, "2"},      // the name without extension
      {{with_id, bare}, "cid:photo@host", 0, "3"},      // a name without extension
      {{file, named}, "cid:rep@x", 0, "2"},      // not a candidate: its content id doesn't count
      {{named, bare}, "cid:unknown@x", 1, "3"},  // no content ids: the position
      {{named, bare}, "cid:unknown@x", 2, std::nullopt},     // past the candidates
      {{named, inline_doc}, "cid:unknown@x", 1, "5"},        // inline counts as a candidate
      {{with_id, named}, "cid:unknown@x", 1, std::nullopt},  // a content id exists: no position
      {{}, "cid:x", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " at " + std::to_string(c.position));
    const auto hit = find_inline_attachment(c.attachments, c.address, c.position);
    ASSERT_EQ(hit.has_value(), c.id.has_value());
    if (hit) {
      EXPECT_EQ(hit->id, *c.id);
    }
  }
}

}  // namespace
}  // namespace ui::images
