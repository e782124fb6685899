// Brand logos: the sender domain, the verdict cache over the resolver fakes,
// one message's lookup over canned headers, the two workers, the window's
// logo cache with a recording texture maker, and the SVG rendering.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "bimi/bimi_test_fakes.hpp"
#include "bimi/headers.hpp"
#include "engine/scripted_backend.hpp"
#include "store/assistant.hpp"
#include "store/store_fixture.hpp"
#include "ui/brand/logos.hpp"
#include "util/temp_dir.hpp"

namespace ui::brand {
namespace {

using namespace std::chrono_literals;

// One SVG text serves as the file the fake resolver hands out and as the logo in stored rows, so
// tests can compare the `svg` that comes back byte for byte.
const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
    "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";

// Headers of a message that passed DMARC for `domain`, with the From address in that domain too.
// With these a lookup gets past the DMARC check and goes on to the cached row or the resolvers.
bimi::HeaderList passing(const std::string& domain) {
  return {{"Authentication-Results", "mx.example.net; dmarc=pass header.from=" + domain},
          {"From", "Brand <news@" + domain + ">"}};
}

// Canned headers by message id; each call notes the thread that made it.
class HeaderBackend : public engine_test::ScriptedBackend {
 public:
  std::map<std::string, bimi::HeaderList> headers;
  // Slept through in each call, on the thread that made it. A long delay keeps one worker busy, so
  // a second request has to go to the other.
  std::chrono::milliseconds delay{0};
  // Guards `threads` alone, which both workers may append to at once. `headers` is read without
  // it, so tests fill the map before they start the workers.
  std::mutex mutex;
  std::vector<std::string> threads;
  util::Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
      const store::Mailbox&, const std::string& id, store::Store&) override {
    // Linux thread names take at most 16 bytes with the closing zero, so no name is cut here.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      // Released before the sleep below. Held through it, the lock would make the two workers take
      // turns.
      std::lock_guard lock(mutex);
      threads.push_back(name);
    }
    std::this_thread::sleep_for(delay);
    auto it = headers.find(id);
    // An id that isn't in the map plays a deleted message. The diagnostics test looks for this
    // very text on stderr.
    if (it == headers.end()) return util::Error("message is gone");
    return it->second;
  }
};

TEST(SenderDomain, Forms) {
  struct Case {
    const char* address;
    const char* domain;
  } cases[] = {
      {"Ann <a@Example.COM.>", "example.com"},
      {"a@b@Mail.Example.org", "mail.example.org"},
      {"no-at-sign", ""},
      {"a@ example.com..>> ", "example.com"},
      {"a@", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sender_domain(c.address), c.domain) << c.address;
}

// Runs lookups against a temporary store and two fake resolvers. The first resolver knows
// brand.test: a DMARC policy of reject and a BIMI record whose logo address leads to kSvg. Tests
// add cached rows, headers or failures to this and then compare the verdict with the number of
// questions asked.
class Verdicts : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The setting is made through a free function and would outlast this fixture, so TearDown
    // replaces it with an empty one.
    http::set_test_trust(bimi_test::trust_for(cloudflare.port(), google.port()));
    cloudflare.answers["_dmarc.brand.test"] = bimi_test::txt_answer({"v=DMARC1; p=reject"});
    cloudflare.answers["default._bimi.brand.test"] =
        bimi_test::txt_answer({"v=BIMI1; l=" + bimi_test::file_url("logo.svg")});
    cloudflare.files["logo.svg"] = {kSvg};
  }
  void TearDown() override {
    http::set_test_trust({});
    // Removed, not set to an empty string: an empty value still turns the diagnostics on, and the
    // environment is shared by all tests in the process.
    unsetenv("TAMSIVANE_BIMI_DEBUG");
  }
  // Questions put to both resolvers so far. An unchanged total across a lookup proves that the
  // stored row answered it.
  size_t asked() { return cloudflare.names().size() + google.names().size(); }
  // Reads the row as it counts at `now`, so a test can step past an expiry without waiting for it.
  // A failed read is reported as a test failure and yields a default row.
  store::CachedBrandLogo row(const std::string& domain, int64_t now) {
    auto r = store::get_bimi(db(), domain, now);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : store::CachedBrandLogo{};
  }
  // The mailbox can stay empty because HeaderBackend finds its headers by message id alone.
  LogoRequest request(const std::string& id, const std::string& sender) {
    return LogoRequest{store::Mailbox{}, id, sender};
  }
  bimi_test::Resolver cloudflare{"/dns-query"};
  bimi_test::Resolver google{"/resolve"};
};

TEST_F(Verdicts, FoundLogoIsKeptForADay) {
  const int64_t now = 1'800'000'000;
  // The spaces, capitals and closing dot must be gone before the row is written, or the plain name
  // used below would miss it.
  auto first = bimi::lookup_cached(db(), " Brand.Test. ", now);
  ASSERT_TRUE(first.ok() && *first) << (first.ok() ? "" : first.error().full());
  EXPECT_EQ((*first)->at_domain, "brand.test");
  EXPECT_EQ((*first)->svg, kSvg);
  const size_t after_check = asked();
  // The last second in which the row counts. One second later, at now + kVerdictSeconds, the same
  // row reads as NotCached.
  auto again = bimi::lookup_cached(db(), "brand.test", now + kVerdictSeconds - 1);
  ASSERT_TRUE(again.ok() && *again);
  EXPECT_EQ(asked(), after_check);
  EXPECT_EQ(row("brand.test", now + kVerdictSeconds).state,
            store::CachedBrandLogo::State::NotCached);
}

TEST_F(Verdicts, FailedCheckIsNoLogoForAnHourThenCheckedAgain) {
  cloudflare.fail_status = 500;
  google.fail_status = 500;
  const int64_t now = 1'800'000'000;
  auto failed = bimi::lookup_cached(db(), "brand.test", now);
  ASSERT_FALSE(failed.ok());  // both resolvers answer 500
  // The caller got an error, yet a NoLogo row was written as well. Without it, each message from
  // this domain would ask the failing resolvers again.
  EXPECT_EQ(row("brand.test", now + kFailedCheckSeconds - 1).state,
            store::CachedBrandLogo::State::NoLogo);
  const size_t after_check = asked();
  auto within = bimi::lookup_cached(db(), "brand.test", now + kFailedCheckSeconds - 1);
  // Inside the hour the same domain gives a successful result that holds no logo, so the error is
  // seen by the first caller only.
  ASSERT_TRUE(within.ok());
  EXPECT_FALSE(*within);
  EXPECT_EQ(asked(), after_check);
  // A row whose expiry is the current second no longer counts.
  cloudflare.fail_status = 0;
  google.fail_status = 0;
  auto after = bimi::lookup_cached(db(), "brand.test", now + kFailedCheckSeconds);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(*after);
  EXPECT_GT(asked(), after_check);
}

TEST_F(Verdicts, NoDmarcPassMeansNoLogoAndNoLookup) {
  // A valid logo is stored first, so an empty result for m1 can come only from its failed DMARC
  // check and not from a missing logo.
  ASSERT_TRUE(store::put_bimi(db(), "brand.test", store::unix_now(),
                              store::BrandLogo{"brand.test", kSvg, "", store::LogoTrust::SelfAsserted},
                              kVerdictSeconds)
                  .ok());
  HeaderBackend backend;
  backend.headers["m1"] = {{"Authentication-Results", "mx.example.net; dmarc=fail"}};
  backend.headers["m2"] = passing("brand.test");
  store::Store s = store::open(path()).value();
  EXPECT_FALSE(lookup_logo_for_message(s, backend, request("m1", "a@brand.test")));
  auto cached = lookup_logo_for_message(s, backend, request("m2", "a@brand.test"));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->at_domain, "brand.test");
  // m1 was turned away before any lookup and m2 was answered from the stored row, so neither
  // resolver heard a question.
  EXPECT_EQ(asked(), 0u);
  // Missing headers and addresses without a domain give nothing either.
  EXPECT_FALSE(lookup_logo_for_message(s, backend, request("gone", "a@brand.test")));
  // The headers of m2 pass, as shown above, so here the address without a domain is the sole
  // reason for the empty result.
  EXPECT_FALSE(lookup_logo_for_message(s, backend, request("m2", "nobody")));
}

TEST_F(Verdicts, EmptyDebugVariableTurnsDiagnosticsOn) {
  HeaderBackend backend;
  // The lowercase header name shows that names are matched without regard to case. The value is 15
  // + 400 characters long, more than the diagnostics print.
  backend.headers["m1"] = {{"authentication-results", "mx; dmarc=fail " + std::string(400, 'x')}};
  store::Store s = store::open(path()).value();
  ::testing::internal::CaptureStderr();
  (void)lookup_logo_for_message(s, backend, request("m1", "a@brand.test"));
  // With the variable unset, a failed DMARC check says nothing on stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // What counts is that the variable exists, not what it holds.
  setenv("TAMSIVANE_BIMI_DEBUG", "", 1);
  ::testing::internal::CaptureStderr();
  (void)lookup_logo_for_message(s, backend, request("m1", "a@brand.test"));
  (void)lookup_logo_for_message(s, backend, request("gone", "a@brand.test"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The printed value stops after 300 characters, here the 15 of the prefix and 285 times x. The
  // line break expected right after it proves the cut.
  const std::string ar = ("mx; dmarc=fail " + std::string(400, 'x')).substr(0, 300);
  EXPECT_NE(said.find("bimi brand.test: 1 headers, dmarc pass=false, A-R: " + ar + "\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("bimi brand.test: headers: message is gone"), std::string::npos) << said;
}

// Replies gathered until `n` have come or a few seconds passed.
std::vector<LogoReply> replies(LogoCache& cache, size_t n) {
  // Holds at most `n` replies, and fewer if time runs out, so callers check the size before they
  // index into it.
  std::vector<LogoReply> out;
  // Bounds a failing run only, since the loop ends as soon as enough replies are in. The steady
  // clock isn't moved by changes to the system time.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    // A short wait each time, so that the deadline is looked at again even when nothing arrives.
    auto r = cache.replies.recv_for(100ms);
    if (r.value) out.push_back(std::move(*r.value));
  }
  return out;
}

TEST_F(Verdicts, BothWorkersCheckOneDomainAndWriteEqualRows) {
  auto backend = std::make_shared<HeaderBackend>();
  backend->delay = 300ms;  // both requests wait at once, one on each worker
  backend->headers["m1"] = passing("brand.test");
  backend->headers["m2"] = passing("brand.test");
  // Atomic because the callback runs on the worker threads while the test thread reads the count.
  std::atomic<int> repaints{0};
  auto cache = start_logo_workers(path(), backend, [&repaints] { ++repaints; });
  // Written with capitals on purpose: both replies must carry the lowercase address, so that one
  // sender isn't kept under two spellings.
  cache->requests.send(request("m1", "News@Brand.Test"));
  cache->requests.send(request("m2", "news@brand.test"));
  const auto got = replies(*cache, 2);
  ASSERT_EQ(got.size(), 2u);
  for (const auto& r : got) {
    EXPECT_EQ(r.sender, "news@brand.test");
    ASSERT_TRUE(r.verdict);
    EXPECT_EQ(r.verdict->image->width, kLogoSide);
  }
  // Compared as sets, since either worker may come first. Both replies are in by now, so both
  // header calls have finished adding to `threads`.
  EXPECT_EQ(std::set<std::string>(backend->threads.begin(), backend->threads.end()),
            (std::set<std::string>{"bimi-0", "bimi-1"}));
  // Each worker missed the cache and checked: two BIMI lookups.
  const auto names = cloudflare.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "default._bimi.brand.test"), 2);
  const auto stored = row("brand.test", store::unix_now());
  ASSERT_EQ(stored.state, store::CachedBrandLogo::State::Logo);
  EXPECT_EQ(stored.logo->svg, kSvg);
  // The second worker's write replaces the first one's row for the domain instead of adding
  // another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bimi"), 1);
  // Each reply is followed by a repaint.
  for (int i = 0; i < 200 && repaints.load() < 2; ++i) std::this_thread::sleep_for(10ms);
  // A reply can be received before its repaint has been called, so the loop above waits for up to
  // 200 times 10 ms. The exact count then shows that no reply caused two.
  EXPECT_EQ(repaints.load(), 2);
}

TEST_F(Verdicts, UnrenderableLogoIsNoLogoForTheRun) {
  // Cut off inside a tag. The row below is valid as far as the store knows, and the fault comes to
  // light only when a worker tries to draw it.
  const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect";
  ASSERT_TRUE(store::put_bimi(db(), "brand.test", store::unix_now(),
                              store::BrandLogo{"brand.test", broken, "", store::LogoTrust::SelfAsserted},
                              kVerdictSeconds)
                  .ok());
  auto backend = std::make_shared<HeaderBackend>();
  backend->headers["m1"] = passing("brand.test");
  backend->headers["m2"] = passing("brand.test");
  auto cache = start_logo_workers(path(), backend, nullptr);
  // The first reply is awaited before the second request goes out, so the second message finds the
  // failed rendering already remembered.
  cache->requests.send(request("m1", "a@brand.test"));
  auto first = replies(*cache, 1);
  cache->requests.send(request("m2", "b@brand.test"));
  auto second = replies(*cache, 1);
  // Each call returns one reply at most, so a sum of two means that both lists have an element 0
  // to look at.
  ASSERT_EQ(first.size() + second.size(), 2u);
  EXPECT_FALSE(first[0].verdict);
  EXPECT_FALSE(second[0].verdict);
  {
    // The workers are still running and share the memo, so it is read under its mutex.
    std::lock_guard lock(cache->memo->mutex);
    ASSERT_EQ(cache->memo->images.size(), 1u);
    // A picture one pixel wide, instead of kLogoSide, marks a logo that couldn't be drawn. It
    // keeps later messages from rendering the same broken SVG again.
    EXPECT_EQ(cache->memo->images.begin()->second->width, 1);
  }
  // The stored row isn't touched: the failure is kept in memory only, and a new run would try the
  // logo again.
  EXPECT_EQ(row("brand.test", store::unix_now()).state, store::CachedBrandLogo::State::Logo);
}

// Textures as numbers, with a record of what was made.
class RecordingMaker : public images::TextureMaker {
 public:
  // The counter and the list belong to the fixture, because the maker itself is handed over to the
  // cache and tests still need to read them.
  RecordingMaker(int* made, std::vector<std::string>* names) : made_(made), names_(names) {}
  // Ids run 101, 102 and so on, so none is zero and none is given twice.
  uint64_t make(const images::Rgba&) override { return 100 + ++*made_; }
  // Goes through make(), so `made_` counts named textures as well.
  uint64_t make_named(const images::Rgba& picture, std::string_view name) override {
    names_->emplace_back(name);
    return make(picture);
  }
  // Leaves the count alone: `made_` tells how many textures were ever made, not how many are
  // alive.
  void free(uint64_t) override {}
  int max_side() override { return 4096; }

 private:
  int* made_;
  std::vector<std::string>* names_;
};

// Stands in for the workers: requests from the cache end up in `jobs`, and the test sends replies
// by hand through `answer`. No thread is started, so each step happens in the order written.
class Display : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto [tx, rx] = util::make_channel<LogoRequest>();
    auto [reply_tx, reply_rx] = util::make_channel<LogoReply>();
    cache.requests = std::move(tx);
    jobs = std::move(rx);
    cache.replies = std::move(reply_rx);
    answer = std::move(reply_tx);
    cache.maker = std::make_unique<RecordingMaker>(&made, &names);
  }
  static store::Message message(const std::string& id, const std::string& from) {
    store::Message m;
    m.id = id;
    m.from_addr = from;
    return m;
  }
  // Empties the queue while counting, so each call tells how many requests came since the call
  // before.
  size_t sent() {
    size_t n = 0;
    while (jobs.try_recv().value) ++n;
    return n;
  }
  // `at` is the domain where the logo was found, which can differ from the sender's own.
  void reply(const std::string& id, const std::string& sender, const std::string& at,
             LogoTrust trust = LogoTrust::SelfAsserted, const std::string& issuer = "") {
    auto image = std::make_shared<images::Rgba>();
    // The picture gets a size but no pixels, which is enough because RecordingMaker never looks at
    // them.
    image->width = image->height = kLogoSide;
    answer.send(LogoReply{id, sender, RenderedLogo{BrandLogo{at, kSvg, issuer, trust}, image}});
  }
  LogoCache cache;
  util::Receiver<LogoRequest> jobs;
  util::Sender<LogoReply> answer;
  int made = 0;
  std::vector<std::string> names;
  const std::optional<store::Mailbox> mailbox = store::Mailbox{};
};

TEST_F(Display, OneRequestPerMessageAndNoneWithoutAnAddressOrMailbox) {
  EXPECT_FALSE(request_logo(cache, message("m1", "a@brand.test"), mailbox));
  // The first call left an entry for m1, so drawing the message again waits for the answer and
  // sends nothing.
  EXPECT_FALSE(request_logo(cache, message("m1", "a@brand.test"), mailbox));
  EXPECT_EQ(sent(), 1u);
  EXPECT_FALSE(request_logo(cache, message("m2", "undisclosed"), mailbox));
  // Marked as finished at once: an address without a domain can't have a logo, and no reply will
  // come to close the entry.
  EXPECT_TRUE(cache.by_message.at("m2").finished);
  EXPECT_FALSE(request_logo(cache, message("m3", "a@brand.test"), std::nullopt));
  // Without a mailbox nothing is noted down, so the message can still be asked for once its
  // mailbox is there.
  EXPECT_FALSE(cache.by_message.contains("m3"));
  EXPECT_EQ(sent(), 0u);
  reply("m1", "a@brand.test", "brand.test");
  // No poll() comes before this: request_logo takes in the waiting replies itself.
  auto shown = request_logo(cache, message("m1", "a@brand.test"), mailbox);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->domain, "brand.test");
  EXPECT_EQ(logo_for_sender(cache, "A@BRAND.TEST"), shown);
  EXPECT_EQ(sent(), 0u);
}

TEST_F(Display, TexturesByDomainAndTrustOutliveClear) {
  reply("m1", "a@one.test", "one.test");
  reply("m2", "b@two.test", "two.test");  // the same picture at another domain
  reply("m3", "c@one.test", "one.test");
  reply("m4", "d@one.test", "one.test", LogoTrust::Certified);
  cache.poll();
  // Four replies but three textures, because m1 and m3 share both domain and trust. The same
  // picture at another domain, or with another trust, gets its own.
  EXPECT_EQ(made, 3);
  EXPECT_EQ(cache.textures.size(), 3u);
  EXPECT_EQ(names, (std::vector<std::string>{"bimi:one.test:SelfAsserted",
                                             "bimi:two.test:SelfAsserted",
                                             "bimi:one.test:Certified"}));
  cache.clear();
  EXPECT_TRUE(cache.by_message.empty() && cache.by_address.empty());
  EXPECT_FALSE(request_logo(cache, message("m1", "a@one.test"), mailbox));
  // The entry for m1 went with clear(), so the message is asked for anew.
  EXPECT_EQ(sent(), 1u);
  reply("m1", "a@one.test", "one.test");
  EXPECT_TRUE(request_logo(cache, message("m1", "a@one.test"), mailbox));
  // The new reply finds the texture made before clear(), and the count stays at three.
  EXPECT_EQ(made, 3);
}

TEST_F(Display, RefreshOfALogoFoundElsewhereForgetsBothDomains) {
  // mail.brand.test's logo was found at brand.test.
  for (const auto* d : {"mail.brand.test", "brand.test"})
    ASSERT_TRUE(store::put_bimi(db(), d, store::unix_now(),
                                store::BrandLogo{"brand.test", kSvg, "", store::LogoTrust::SelfAsserted},
                                kVerdictSeconds)
                    .ok());
  // A second domain with a stored "no logo" verdict, which the refresh must leave alone.
  ASSERT_TRUE(store::put_bimi(db(), "other.test", store::unix_now(), std::nullopt, kVerdictSeconds).ok());
  for (const auto& [id, from] : {std::pair{"m1", "a@mail.brand.test"}, {"m2", "b@brand.test"},
                                 {"m3", "c@mail.brand.test"}, {"m4", "d@other.test"}})
    request_logo(cache, message(id, from), mailbox);
  // m3 gets no reply below, so its entry is still unfinished when the refresh comes.
  EXPECT_EQ(sent(), 4u);
  reply("m1", "a@mail.brand.test", "brand.test");
  reply("m2", "b@brand.test", "brand.test");
  answer.send(LogoReply{"m4", "d@other.test", std::nullopt});
  cache.poll();
  {
    std::lock_guard lock(cache.memo->mutex);
    // Null pictures will do, since the test only looks at which keys survive.
    cache.memo->images[{"brand.test", LogoTrust::SelfAsserted}] = nullptr;
    cache.memo->images[{"brand.test", LogoTrust::Certified}] = nullptr;
    cache.memo->images[{"other.test", LogoTrust::SelfAsserted}] = nullptr;
  }
  const auto shown = logo_for_sender(cache, "a@mail.brand.test");
  ASSERT_TRUE(shown);
  // The sender's domain and the logo's domain differ here. Were only one forgotten, the other's
  // row or picture would bring the old logo straight back.
  refresh_logo(cache, db(), "a@mail.brand.test", shown);
  // m3 was still on its way, from the sender's domain; m2 showed the logo.
  for (const char* id : {"m1", "m2", "m3"}) EXPECT_FALSE(cache.by_message.contains(id)) << id;
  EXPECT_TRUE(cache.by_message.contains("m4"));
  EXPECT_TRUE(cache.by_address.empty());
  EXPECT_TRUE(cache.textures.empty());
  // Both trust levels of brand.test are gone and the entry for other.test is left. The single row
  // counted next is likewise the one for other.test.
  EXPECT_EQ(cache.memo->images.size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bimi"), 1);
  // The forgotten messages are asked for again when next drawn.
  for (const auto& [id, from] : {std::pair{"m1", "a@mail.brand.test"}, {"m2", "b@brand.test"},
                                 {"m3", "c@mail.brand.test"}, {"m4", "d@other.test"}})
    request_logo(cache, message(id, from), mailbox);
  // m4 kept its finished entry, so only m1, m2 and m3 send a request.
  EXPECT_EQ(sent(), 3u);
}

TEST(HoverText, ThreeForms) {
  ShownLogo logo;
  logo.domain = "brand.test";
  logo.trust = LogoTrust::Certified;
  logo.issuer = "Example Marks";
  EXPECT_EQ(bimi::logo_tooltip(logo),
            "Verified brand logo for brand.test.\nBacked by a Verified Mark Certificate from "
            "Example Marks, and this message passed DMARC.");
  // A certificate without a known issuer drops the whole "from" phrase and keeps the rest of the
  // sentence.
  logo.issuer.clear();
  EXPECT_EQ(bimi::logo_tooltip(logo),
            "Verified brand logo for brand.test.\nBacked by a Verified Mark Certificate, and this "
            "message passed DMARC.");
  logo.trust = LogoTrust::SelfAsserted;
  EXPECT_EQ(bimi::logo_tooltip(logo),
            "Brand logo published by brand.test (BIMI).\nThis message passed DMARC, but the logo "
            "isn't backed by a mark certificate.");
}

// Four bytes a pixel, rows one after the other without padding. In a picture 128 wide, pixel (64,
// 10) begins at byte (10 * 128 + 64) * 4 = 5376. The coordinates must lie inside the picture, as
// nothing checks them.
std::array<uint8_t, 4> pixel(const images::Rgba& image, int x, int y) {
  const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A 200 by 100 drawing fitted into a 128 px square is 128 by 64, which leaves 32 rows free above
// and below, so (64, 10) is white. The tall case leaves columns free instead. With a view box
// alone, its 40 to 20 proportions decide.
TEST(Rasterize, WideAndTallAreCentredOnWhite) {
  const std::array<uint8_t, 4> white{255, 255, 255, 255}, blue{0, 0, 255, 255};
  struct Case {
    const char* what;
    const char* size;
    int edge_x, edge_y;  // a pixel outside the drawing
  } cases[] = {
      {"wide", "width=\"200\" height=\"100\"", 64, 10},
      {"tall", "width=\"50\" height=\"100\"", 10, 64},
      {"view box only", "viewBox=\"0 0 40 20\"", 64, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.size +
                            "><rect width=\"100%\" height=\"100%\" fill=\"#0000ff\"/></svg>";
    auto image = rasterize_logo(svg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, kLogoSide);
    EXPECT_EQ(image->height, kLogoSide);
    EXPECT_EQ(pixel(*image, 64, 64), blue);
    EXPECT_EQ(pixel(*image, c.edge_x, c.edge_y), white);
    // The point opposite the first, seen through the centre. Both being white rules out a drawing
    // pushed against one side.
    EXPECT_EQ(pixel(*image, 127 - c.edge_x, 127 - c.edge_y), white);
  }
}

// Bad input gives no picture at all, not a blank one, so callers can tell it from a logo that
// happens to be white.
TEST(Rasterize, UnparsableGivesNothing) {
  EXPECT_FALSE(rasterize_logo(""));
  EXPECT_FALSE(rasterize_logo("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect"));
  EXPECT_FALSE(rasterize_logo("not svg at all"));
}

TEST(Rasterize, OutsidePicturesAreNeverRead) {
  util::TempDir dir{"tv-brandui"};
  const std::string picture = dir.file("outside.png");
  // The temporary stream is closed at the end of this statement, before the watch is added, so the
  // test's own writing leaves no event behind.
  std::ofstream(picture) << "not read";
  // Non-blocking, so that the read at the end fails at once when there are no events instead of
  // waiting for one.
  const int fd = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_GE(inotify_add_watch(fd, picture.c_str(), IN_OPEN | IN_ACCESS), 0);
  // Two ways to point outside: a full file address through xlink:href and a bare file name through
  // href.
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"10\" height=\"10\"><image width=\"10\" height=\"10\" xlink:href=\"file://" +
      picture + "\"/><image width=\"10\" height=\"10\" href=\"outside.png\"/></svg>";
  auto image = rasterize_logo(svg);
  ASSERT_TRUE(image);
  // The drawing still renders. The outside pictures are just missing from it, and the white ground
  // shows.
  EXPECT_EQ(pixel(*image, 64, 64), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  char events[4096];
  EXPECT_LT(read(fd, events, sizeof events), 0) << "the outside picture was opened";
  close(fd);
}

}  // namespace
}  // namespace ui::brand
