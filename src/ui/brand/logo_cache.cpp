// The window's side of brand logos: requests, replies, textures, refresh,
// painting and the hover text.
#include <imgui.h>

#include <cmath>

#include "store/assistant.hpp"
#include "ui/brand/logos.hpp"
#include "util/unicode.hpp"

namespace ui::brand {

void LogoCache::poll() {
  while (true) {
    auto got = replies.try_recv();
    if (!got.value) return;
    LogoReply& reply = *got.value;
    // No logo is an answer too: a finished entry with a null logo keeps request_logo from asking
    // again. The sender's entry in by_address is left as it is, so a logo found through another
    // message stays.
    if (!reply.verdict || !reply.verdict->image) {
      by_message[reply.message_id] = {true, nullptr};
      continue;
    }
    const BrandLogo& logo = reply.verdict->logo;
    // The texture is shared by domain and trust, and the issuer isn't part of that key. The stored
    // ShownLogo therefore has no issuer, and each reply's own is set on a copy below.
    const auto key = std::make_pair(logo.at_domain, logo.trust);
    ShownLogoRef texture;
    if (auto it = textures.find(key); it != textures.end()) {
      texture = it->second;
    } else {
      if (!maker) maker = images::gl_texture_maker();
      const images::Rgba& image = *reply.verdict->image;
      ShownLogo made;
      made.texture = maker->make_named(
          image, "bimi:" + logo.at_domain + ":" + std::string(bimi::trust_name(logo.trust)));
      made.width = image.width;
      made.height = image.height;
      made.domain = logo.at_domain;
      made.trust = logo.trust;
      texture = std::make_shared<const ShownLogo>(std::move(made));
      textures[key] = texture;
    }
    ShownLogo shown = *texture;
    shown.issuer = logo.issuer;
    auto ref = std::make_shared<const ShownLogo>(std::move(shown));
    by_address[reply.sender] = ref;
    by_message[reply.message_id] = {true, ref};
  }
}

// Requests already sent aren't withdrawn: their replies still enter the maps at a later poll().
void LogoCache::clear() {
  by_message.clear();
  message_domains.clear();
  by_address.clear();
}

ShownLogoRef request_logo(LogoCache& cache, const store::Message& message,
                          const std::optional<store::Mailbox>& mailbox) {
  cache.poll();
  if (auto it = cache.by_message.find(message.id); it != cache.by_message.end())
    return it->second.finished ? it->second.logo : nullptr;
  // Nothing is noted here, so the message can still be requested once a mailbox is given.
  if (!mailbox) return nullptr;
  if (message.from_addr.find('@') == std::string::npos) {
    cache.by_message[message.id] = {true, nullptr};
    return nullptr;
  }
  // The unfinished entry goes in before the send, so later frames find it and don't send a second
  // request. The domain is kept separately because by_message is keyed by id alone, and
  // refresh_logo has to find a domain's messages.
  cache.by_message[message.id] = {false, nullptr};
  cache.message_domains[message.id] = sender_domain(message.from_addr);
  cache.requests.send(LogoRequest{*mailbox, message.id, message.from_addr});
  return nullptr;
}

ShownLogoRef logo_for_sender(LogoCache& cache, std::string_view address) {
  cache.poll();
  auto it = cache.by_address.find(util::to_lower(address));
  return it == cache.by_address.end() ? nullptr : it->second;
}

void refresh_logo(LogoCache& cache, const store::Store& store, std::string_view address,
                  const ShownLogoRef& shown) {
  const std::string domain = sender_domain(address);
  // The shown logo may carry another domain than the address: for a sender at news.b.test whose
  // logo came from b.test, domain is the former and key the latter. Without a shown logo both are
  // the same.
  const std::string key = shown ? shown->domain : domain;
  (void)store::forget_bimi(store, {key});
  {
    // The workers share the memo, so it is changed under its lock. The match is on the domain half
    // of the map key, which drops its renderings at each trust level.
    std::lock_guard lock(cache.memo->mutex);
    std::erase_if(cache.memo->images, [&](const auto& e) { return e.first.first == key; });
  }
  std::erase_if(cache.textures, [&](const auto& e) { return e.first.first == key; });
  // A message is forgotten for its sender's domain or for the logo it shows, so messages from
  // other domains with that logo are asked for again too. Erasing from message_domains inside the
  // test doesn't disturb the walk, which is over by_message.
  std::erase_if(cache.by_message, [&](const auto& e) {
    auto d = cache.message_domains.find(e.first);
    const bool of_domain = d != cache.message_domains.end() && d->second == domain;
    const bool of_key = e.second.finished && e.second.logo && e.second.logo->domain == key;
    if (of_domain || of_key) {
      if (d != cache.message_domains.end()) cache.message_domains.erase(d);
      return true;
    }
    return false;
  });
  std::erase_if(cache.message_domains, [&](const auto& e) { return e.second == domain; });
  std::erase_if(cache.by_address, [&](const auto& e) {
    return sender_domain(e.first) == domain || (e.second && e.second->domain == key);
  });
}

void paint_logo_circle(float x, float y, float radius, const ShownLogo& logo) {
  const float ppp = ImGui::GetIO().DisplayFramebufferScale.x > 0
                        ? ImGui::GetIO().DisplayFramebufferScale.x
                        : 1.0f;
  // Moves the image's edges to whole device pixels: at scale 1.5, 10.3 becomes round(15.45) / 1.5
  // = 10.
  auto snap = [ppp](float v) { return std::round(v * ppp) / ppp; };
  const ImVec2 min(snap(x - radius), snap(y - radius));
  const ImVec2 max(snap(x + radius), snap(y + radius));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Rounding the square's corners by about half its side turns it into a disc.
  const float rounding = std::clamp(std::round(radius), 0.0f, 255.0f);
  dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(logo.texture)), min, max,
                      ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, rounding);
  const ImU32 ring = logo.trust == LogoTrust::Certified ? IM_COL32(0xC9, 0xA2, 0x27, 0xFF)
                                                        : IM_COL32(0x9A, 0xA0, 0xA6, 0xFF);
  dl->AddCircle(ImVec2(x, y), radius, ring, 0, 1.25f);
}

}  // namespace ui::brand

namespace bimi {

// An empty issuer drops the "from" part and leaves the sentence whole.
std::string logo_tooltip(const ui::brand::ShownLogo& logo) {
  if (logo.trust == LogoTrust::Certified)
    return "Verified brand logo for " + logo.domain +
           ".\nBacked by a Verified Mark Certificate" +
           (logo.issuer.empty() ? std::string() : " from " + logo.issuer) +
           ", and this message passed DMARC.";
  return "Brand logo published by " + logo.domain +
         " (BIMI).\nThis message passed DMARC, but the logo isn't backed by a mark certificate.";
}

}  // namespace bimi
