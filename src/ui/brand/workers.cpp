// The brand-logo workers and the verdict cache in the cache file.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "bimi/headers.hpp"
#include "store/assistant.hpp"
#include "ui/brand/logos.hpp"
#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace ui::brand {

namespace {

// Removes every `c` at the end, not just one: "example.com.." without its dots is "example.com".
// The result is a view of the caller's bytes and is good only as long as they are.
std::string_view trim_trailing(std::string_view s, char c) {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// The bimi table keeps its own record; this is the one place they meet.
std::optional<BrandLogo> from_store(const std::optional<store::BrandLogo>& logo) {
  if (!logo) return std::nullopt;
  return BrandLogo{logo->domain, logo->svg, logo->issuer,
                   logo->trust == store::LogoTrust::Certified ? LogoTrust::Certified
                                                              : LogoTrust::SelfAsserted};
}
// Any trust but Certified is stored as SelfAsserted, as from_store does the other way, so an
// unexpected value never gains the stronger mark.
std::optional<store::BrandLogo> to_store(const std::optional<BrandLogo>& logo) {
  if (!logo) return std::nullopt;
  return store::BrandLogo{logo->at_domain, logo->svg, logo->issuer,
                          logo->trust == LogoTrust::Certified ? store::LogoTrust::Certified
                                                              : store::LogoTrust::SelfAsserted};
}

std::string outcome_text(const util::Result<std::optional<BrandLogo>>& outcome) {
  if (!outcome.ok()) return outcome.error().full();
  if (!outcome.value()) return "no logo";
  return std::string(bimi::trust_name(outcome.value()->trust)) + " at " +
         outcome.value()->at_domain;
}

// The first `n` characters (scalar values) of UTF-8 text.
std::string first_chars(std::string_view text, size_t n) {
  // `n` counts characters, not bytes: for "éa" and n = 1 the loop takes C3 and its continuation
  // byte A9 and stops at i = 2. Shorter text comes back whole.
  size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

// Being set is enough: the value isn't looked at, so even "0" turns the output on.
bool diagnostics_on() { return std::getenv("TAMSIVANE_BIMI_DEBUG") != nullptr; }

// Takes what follows the last "@". The ">" must go before the dots, or a dot in front of it would
// stay: "Mail.Example.com.>" becomes "mail.example.com". Without an "@" the result is empty, which
// the lookup takes as no logo.
std::string sender_domain(std::string_view address) {
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos) return "";
  std::string_view d = util::trim_white_space(address.substr(at + 1));
  d = trim_trailing(d, '>');
  d = trim_trailing(d, '.');
  return util::ascii_lower(d);
}

// Stops at the first step that fails: domain, headers, DMARC, then the lookup. An empty result can
// mean no logo or a failed step; the difference shows only on stderr with diagnostics on.
std::optional<BrandLogo> lookup_logo_for_message(store::Store& store,
                                                 engine::AccountBackend& backend,
                                                 const LogoRequest& request) {
  const std::string domain = sender_domain(request.sender);
  if (domain.empty()) return std::nullopt;
  const bool debug = diagnostics_on();
  auto headers = backend.raw_headers(request.mailbox, request.message_id, store);
  if (!headers.ok()) {
    if (debug)
      std::fprintf(stderr, "bimi %s: headers: %s\n", domain.c_str(),
                   headers.error().full().c_str());
    return std::nullopt;
  }
  const bool passed = bimi::dmarc_passed(headers.value(), domain);
  if (debug) {
    std::string ar = "(none)";
    for (const auto& [name, value] : headers.value())
      if (util::ascii_iequals(name, "Authentication-Results")) {
        // Only the first such header is printed, cut to 300 characters to keep the log line short.
        ar = first_chars(value, 300);
        break;
      }
    std::fprintf(stderr, "bimi %s: %zu headers, dmarc pass=%s, A-R: %s\n", domain.c_str(),
                 headers.value().size(), passed ? "true" : "false", ar.c_str());
  }
  // A logo is shown only for mail whose headers show a DMARC pass for its domain; otherwise merely
  // naming a domain in the sender would be enough to get its logo.
  if (!passed) return std::nullopt;
  auto outcome = bimi::lookup_cached(store, domain);
  if (debug) std::fprintf(stderr, "bimi %s: %s\n", domain.c_str(), outcome_text(outcome).c_str());
  if (!outcome.ok()) return std::nullopt;
  return std::move(outcome).value();
}

// The body of one worker thread, which runs until recv gives nothing more. Each worker opens its
// own store, so the threads share the memo, the backend and the channels but no store handle. If
// the store can't be opened, the worker ends without taking a request.
void logo_worker(util::Receiver<LogoRequest> jobs, util::Sender<LogoReply> replies,
                 std::shared_ptr<engine::AccountBackend> backend, engine::Repaint repaint,
                 std::string cache_path, std::shared_ptr<ImageMemo> memo) {
  auto opened = store::open(cache_path);
  if (!opened.ok()) return;
  store::Store store = std::move(opened).value();
  while (auto request = jobs.recv()) {
    std::optional<RenderedLogo> verdict;
    if (backend)
      if (auto logo = lookup_logo_for_message(store, *backend, *request)) {
        // Copied before the logo is moved into the verdict below. Messages from one domain with
        // the same trust share one image.
        const auto key = std::make_pair(logo->at_domain, logo->trust);
        Image image;
        {
          // The lock covers the map but not the drawing, so a slow logo doesn't hold up the other
          // worker. Both may then draw the same logo, and the later image replaces the earlier in
          // the map.
          std::lock_guard lock(memo->mutex);
          if (auto it = memo->images.find(key); it != memo->images.end()) image = it->second;
        }
        if (!image) {
          // A logo that can't be drawn is remembered as such, so it is not
          // tried again for every message.
          if (auto drawn = rasterize_logo(logo->svg))
            image = std::make_shared<const images::Rgba>(std::move(*drawn));
          else
            image = std::make_shared<const images::Rgba>(images::Rgba{1, 1, images::Pixels::allocate(4)});
          std::lock_guard lock(memo->mutex);
          memo->images[key] = image;
        }
        // Drawn logos are kLogoSide wide, so a width of 1 marks one that couldn't be drawn, and
        // its verdict stays empty.
        if (image->width >= 2) verdict = RenderedLogo{std::move(*logo), image};
      }
    // Every request gets a reply, with an empty verdict when there is no backend or no logo to
    // show. It goes out before the repaint, so the frame that follows can find it.
    replies.send(LogoReply{request->message_id, util::to_lower(request->sender), std::move(verdict)});
    if (repaint) repaint();
  }
}

std::unique_ptr<LogoCache> start_logo_workers(const std::string& cache_path,
                                              std::shared_ptr<engine::AccountBackend> backend,
                                              engine::Repaint repaint,
                                              std::unique_ptr<images::TextureMaker> maker) {
  auto [job_tx, job_rx] = util::make_channel<LogoRequest>();
  auto [reply_tx, reply_rx] = util::make_channel<LogoReply>();
  auto cache = std::make_unique<LogoCache>();
  cache->maker = std::move(maker);
  // Both workers take from the same job channel. They hold the backend and the memo by shared
  // pointer, so these live on while a thread still runs.
  for (int n = 0; n < 2; ++n)
    (void)util::spawn_named("bimi-" + std::to_string(n),
                            [jobs = job_rx, replies = reply_tx, backend, repaint, cache_path,
                             memo = cache->memo]() mutable {
                              logo_worker(std::move(jobs), std::move(replies), backend, repaint,
                                          cache_path, memo);
                            });
  cache->requests = std::move(job_tx);
  cache->replies = std::move(reply_rx);
  return cache;
}

}  // namespace ui::brand

namespace bimi {

util::Result<std::optional<BrandLogo>> lookup_cached(const store::Store& store,
                                                     std::string_view domain, int64_t now) {
  using ui::brand::from_store;
  // Spellings of one domain share one stored verdict: " Example.com. " becomes "example.com".
  const std::string key = util::ascii_lower(
      ui::brand::trim_trailing(util::trim_white_space(domain), '.'));
  TV_ASSIGN(auto cached, store::get_bimi(store, key, now));
  if (cached.state == store::CachedBrandLogo::State::Logo) return from_store(cached.logo);
  // A stored "no logo" is an answer in itself, so it is returned without a new check.
  if (cached.state == store::CachedBrandLogo::State::NoLogo)
    return std::optional<BrandLogo>{};
  auto checked = check_domain(key);
  // A finished check counts as ok even when it found no logo, and both answers are kept for
  // kVerdictSeconds.
  if (checked.ok()) {
    TV_TRY(store::put_bimi(store, key, now, ui::brand::to_store(checked.value()),
                           ui::brand::kVerdictSeconds));
    return checked;
  }
  // Stored just like a check that found no logo, but for kFailedCheckSeconds. This call still
  // returns the error, while later ones in that time get "no logo" without a new check.
  TV_TRY(store::put_bimi(store, key, now, std::nullopt, ui::brand::kFailedCheckSeconds));
  return checked.error();
}

util::Result<std::optional<BrandLogo>> lookup_cached(const store::Store& store,
                                                     std::string_view domain) {
  return lookup_cached(store, domain, store::unix_now());
}

}  // namespace bimi
