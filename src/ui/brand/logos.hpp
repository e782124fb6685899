// Senders' brand logos: two worker threads decide, per message, whether the
// sender has a verified logo (DMARC evidence in the headers, the domain's
// verdict from the cache or a fresh check) and render it; the window's
// LogoCache asks for each message once, turns the rendered logos into
// textures and keeps the answers by message and by sender address. Every
// failure is simply no logo; TAMSIVANE_BIMI_DEBUG (set at all) writes why to
// standard error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bimi/mark.hpp"
#include "engine/backend.hpp"
#include "engine/engine.hpp"
#include "store/records.hpp"
#include "store/store.hpp"
#include "ui/images/decode.hpp"
#include "ui/images/textures.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace ui::brand {

using bimi::BrandLogo;
using bimi::LogoTrust;

inline constexpr int kLogoSide = 128;
inline constexpr int64_t kVerdictSeconds = 86'400;
inline constexpr int64_t kFailedCheckSeconds = 3'600;

struct LogoRequest {
  store::Mailbox mailbox;
  std::string message_id;
  std::string sender;
};

using Image = std::shared_ptr<const images::Rgba>;

struct RenderedLogo {
  BrandLogo logo;
  Image image;  // kLogoSide × kLogoSide
};

struct LogoReply {
  std::string message_id;
  std::string sender;  // lower-cased
  std::optional<RenderedLogo> verdict;
};

// Rendered logos by (at_domain, trust), shared by both workers and the
// window; the lock is held for a lookup or a change, never while rendering.
struct ImageMemo {
  std::mutex mutex;
  std::map<std::pair<std::string, LogoTrust>, Image> images;
};

// A logo as the window paints it; one value is shared by every message that
// shows it.
struct ShownLogo {
  uint64_t texture = 0;
  int width = 0, height = 0;
  std::string domain;  // the verdict's at_domain
  std::string issuer;
  LogoTrust trust = LogoTrust::SelfAsserted;
};
using ShownLogoRef = std::shared_ptr<const ShownLogo>;

struct LogoCache {
  util::Sender<LogoRequest> requests;
  util::Receiver<LogoReply> replies;
  struct MessageEntry {
    bool finished = false;
    ShownLogoRef logo;
  };
  std::map<std::string, MessageEntry, std::less<>> by_message;
  std::map<std::string, std::string, std::less<>> message_domains;
  std::map<std::string, ShownLogoRef, std::less<>> by_address;
  std::map<std::pair<std::string, LogoTrust>, ShownLogoRef> textures;
  std::shared_ptr<ImageMemo> memo = std::make_shared<ImageMemo>();
  // Where textures are made; GL (made on first use, where the context is
  // current) unless a test hands in its own.
  std::unique_ptr<images::TextureMaker> maker;

  // Takes every waiting reply, without blocking.
  void poll();
  // Forgets the answers; textures and rendered logos stay.
  void clear();
};

// The sender domain of an address: after the last "@", trimmed, without
// trailing ">" and ".", ASCII lower case; empty without "@".
std::string sender_domain(std::string_view address);

// Starts "bimi-0" and "bimi-1" over one job channel; a thread that can't
// start is missing. The workers end once the cache is dropped.
std::unique_ptr<LogoCache> start_logo_workers(const std::string& cache_path,
                                              std::shared_ptr<engine::AccountBackend> backend,
                                              engine::Repaint repaint,
                                              std::unique_ptr<images::TextureMaker> maker = nullptr);

// One worker's loop: opens its own store, answers requests until the job
// channel closes.
void logo_worker(util::Receiver<LogoRequest> jobs, util::Sender<LogoReply> replies,
                 std::shared_ptr<engine::AccountBackend> backend, engine::Repaint repaint,
                 std::string cache_path, std::shared_ptr<ImageMemo> memo);

// The verdict for one message's sender; every failure is no logo.
std::optional<BrandLogo> lookup_logo_for_message(store::Store& store,
                                                 engine::AccountBackend& backend,
                                                 const LogoRequest& request);

// The SVG drawn centred on an opaque white kLogoSide square, as RGBA; none
// when it can't be parsed or drawn. Nothing outside the document is read.
std::optional<images::Rgba> rasterize_logo(std::string_view svg);

// The window's side. Each message is requested once per cache life; no
// mailbox, no request. Answers the logo once its reply has come.
ShownLogoRef request_logo(LogoCache& cache, const store::Message& message,
                          const std::optional<store::Mailbox>& mailbox);
// The latest logo found for an address (any letter case); sends nothing.
ShownLogoRef logo_for_sender(LogoCache& cache, std::string_view address);
// Forgets the sender domain's verdict (and that of the domain the shown logo
// came from) in the cache file and in memory, so it is checked again.
void refresh_logo(LogoCache& cache, const store::Store& store, std::string_view address,
                  const ShownLogoRef& shown);

// The logo as a disc in a ring: gold when certified, grey when not.
void paint_logo_circle(float x, float y, float radius, const ShownLogo& logo);

// Whether TAMSIVANE_BIMI_DEBUG is set, empty included.
bool diagnostics_on();

}  // namespace ui::brand

namespace bimi {

// The verdict for a domain from the cache file, else a fresh check stored
// for a day (a failed one as no logo for an hour, its error answered).
util::Result<std::optional<BrandLogo>> lookup_cached(const store::Store& store,
                                                     std::string_view domain);
util::Result<std::optional<BrandLogo>> lookup_cached(const store::Store& store,
                                                     std::string_view domain, int64_t now);

// The logo's hover text.
std::string logo_tooltip(const ui::brand::ShownLogo& logo);

}  // namespace bimi
