/*
 * Runs the import as a small state machine, kept in app.signatures.import and moved on by one
 * import_step call per frame. start_import lists recent sent messages, requests the bodies not yet
 * stored and notes the start time. The steps then go through two waits on that one clock: for the
 * bodies, until detect settles on a signature, and for its inline pictures. finish turns the
 * chosen blocks into HTML, adds the signature to the caller's prefs and selects it; saving is left
 * to the caller, who is told through prefs_dirty.
 */
#include "ui/sigs/import.hpp"

#include <algorithm>
#include <chrono>

#include "signatures/signatures.hpp"
#include "store/bodies.hpp"
#include "store/lists.hpp"
#include "ui/doc/html.hpp"
#include "ui/doc/text.hpp"
#include "ui/doc/writers.hpp"
#include "ui/images/loader.hpp"
#include "ui/mod/seams.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/sigs/detect.hpp"
#include "util/base64.hpp"

namespace ui::sigs {

namespace {

// Both limits count from the same start and are not added up: when detection is done at second 12,
// the pictures have 18 seconds left.
constexpr int64_t kBodyWait = 15;
constexpr int64_t kPictureWait = 30;
constexpr int64_t kMessagesRead = 25;

std::chrono::steady_clock::time_point now(const mod::App& app) {
  return app.host ? app.host->now() : std::chrono::steady_clock::now();
}

// Cuts off fractions, so 14.9 seconds count as 14 and a wait that ends at 15 goes on.
int64_t seconds_since(const mod::App& app, std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(now(app) - start).count();
}

void set_status(mod::App& app, std::string_view text, bool success) {
  app.signatures.status = mod::ImportStatus{std::string(text), success};
}

// The characters a picture's subtype may have. The ";" and "," that separate the parts of a
// "data:" address are not among them.
bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

// Every picture block, columns included, in document order.
template <typename F>
void each_image(std::vector<doc::Block>& blocks, const F& f) {
  for (auto& b : blocks) {
    if (auto* img = b.get<doc::Image>()) f(*img);
    if (auto* cols = b.get<doc::Columns>())
      for (auto& column : cols->columns) each_image(column, f);
  }
}

// Bodies read and turned into documents, in list order.
struct Read {
  // The three vectors run in parallel: one index means the same message in each, and detect relies
  // on that. The ids point into the caller's list, so a Read must not outlive it.
  std::vector<doc::Document> documents;
  std::vector<const std::string*> ids;
  std::vector<std::vector<model::Attachment>> attachments;
};

Read read_bodies(const store::Store& store, const std::vector<std::string>& ids) {
  Read out;
  for (const auto& id : ids) {
    auto body = store::get_body(store, id);
    // A body that can't be read is left out of all three vectors, which keeps their indexes in
    // step.
    if (!body.ok() || !*body) continue;
    const auto& b = **body;
    out.documents.push_back(b.is_html ? doc::from_html(b.content) : doc::from_text(b.content));
    out.ids.push_back(&id);
    out.attachments.push_back(b.attachments);
  }
  return out;
}

const store::Mailbox* import_mailbox(const mod::App& app) { return mod::primary_mailbox(app); }

// Detection; false while bodies are awaited. A failure ends the import.
bool detect(mod::App& app, mod::SignatureImport& import, int64_t t) {
  const auto& store = *app.store;
  const bool missing = std::any_of(import.message_ids.begin(), import.message_ids.end(),
                                   [&](const auto& id) { return !store::has_body(store, id); });
  // Before the limit a single missing body holds detection back, so that it has as many samples as
  // possible; from then on it works with what has arrived.
  if (missing && t < kBodyWait) return false;
  Read read = read_bodies(store, import.message_ids);
  auto found = detect_signature(read.documents);
  // True with nothing chosen tells import_step that the search is over without a result; false
  // would make it wait another frame.
  if (!found) return true;
  import.chosen = mod::ImportedSignature{*read.ids[found->document], std::move(found->blocks),
                                         std::move(read.attachments[found->document])};
  return true;
}

// The "data:" address of every inline picture that is ready, by its "cid:"
// source; `loading` tells whether one is still on its way. The blocks keep
// their sources meanwhile, so each frame counts the pictures' places alike.
std::vector<std::pair<std::string, std::string>> ready_pictures(mod::App& app,
                                                                mod::ImportedSignature& chosen,
                                                                bool& loading) {
  // Only "cid:" pictures are collected, so the index passed on below is a picture's place among
  // those, not among all pictures.
  std::vector<std::string> sources;
  each_image(chosen.blocks, [&](doc::Image& img) {
    if (img.src.starts_with("cid:")) sources.push_back(img.src);
  });
  const util::Sender<engine::FastCommand> fast =
      app.engine ? app.engine->fast : util::Sender<engine::FastCommand>{};
  std::vector<std::pair<std::string, std::string>> out;
  loading = false;
  for (size_t i = 0; i < sources.size(); ++i) {
    const auto attachment = images::find_inline_attachment(chosen.attachments, sources[i], i);
    // A picture without a matching attachment is not waited for and keeps its "cid:" source.
    if (!attachment) continue;
    const auto state = images::request(app.pictures.loader, chosen.message_id, *attachment, fast);
    if (state.ready() && state.bytes) {
      const std::string_view bytes(reinterpret_cast<const char*>(state.bytes->data()),
                                   state.bytes->size());
      out.emplace_back(sources[i], picture_address(attachment->content_type, bytes));
    } else if (!state.failed()) {
      // Neither usable nor failed, so it is worth another frame; a failed picture doesn't hold up
      // the import.
      loading = true;
    }
  }
  return out;
}

void finish(mod::App& app, mod::ImportedSignature& chosen, settings::Prefs& prefs,
            bool& prefs_dirty) {
  settings::Signature s;
  s.id = signatures::new_signature_id(prefs.items);
  s.name = "Outlook signature";
  s.html = doc::to_html(chosen.blocks);
  if (const auto* mailbox = import_mailbox(app)) {
    // try_emplace fills a gap only: a default already stored for this mailbox stays. The id is
    // used here, before s is moved into the list.
    prefs.new_mail.try_emplace(mailbox->id, s.id);
    prefs.replies.try_emplace(mailbox->id, s.id);
  }
  prefs.items.push_back(std::move(s));
  app.signatures.selected = prefs.items.size() - 1;
  set_status(app, kImported, true);
  prefs_dirty = true;
}

}  // namespace

// "IMAGE/JPEG" becomes "image/jpeg", while "image/png; name=a" fails on its ";" and falls back to
// "image/png".
std::string picture_address(std::string_view content_type, std::string_view bytes) {
  std::string type = "image/png";
  constexpr std::string_view kImage = "image/";
  // Strictly longer than the prefix, because all_of accepts an empty range and a bare "image/"
  // would pass as a type.
  if (content_type.size() > kImage.size()) {
    std::string lower(content_type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view sub = std::string_view(lower).substr(kImage.size());
    if (lower.starts_with(kImage) && std::all_of(sub.begin(), sub.end(), token_char)) type = lower;
  }
  return "data:" + type + ";base64," + util::base64_encode(bytes);
}

void start_import(mod::App& app) {
  app.signatures.status.reset();
  if (!app.store) return;
  const store::Mailbox* mailbox = import_mailbox(app);
  if (!mailbox) return;
  const store::Folder* sent = nullptr;
  if (auto it = app.folders.find(mailbox->id); it != app.folders.end())
    for (const auto& f : it->second)
      if (f.well_known == "sentitems") {
        sent = &f;
        break;
      }
  if (!sent) {
    set_status(app, kNoSentItems, false);
    return;
  }
  auto listed = store::list_messages(
      *app.store, model::ListSource{model::ListSource::Folder{sent->id}}, false, kMessagesRead);
  if (!listed.ok() || listed->empty()) {
    set_status(app, kSentItemsEmpty, false);
    return;
  }
  mod::SignatureImport import;
  // A body already on its way is not requested again, and an id is noted here only once the
  // worker's queue has taken the request.
  auto& fetching = mod::live_list(app).fetching_bodies;
  for (const auto& m : *listed) {
    import.message_ids.push_back(m.id);
    if (store::has_body(*app.store, m.id) || fetching.count(m.id)) continue;
    if (app.engine &&
        app.engine->fast.send(engine::FastCommand{engine::FastCommand::FetchBody{m.id}}))
      fetching.insert(m.id);
  }
  import.started = now(app);
  app.signatures.import = std::move(import);
}

void import_step(mod::App& app, settings::Prefs& prefs, bool& prefs_dirty) {
  if (!app.signatures.import) return;
  // The state is taken out first, so every return below ends the import unless it puts the state
  // back, as the two waiting branches do.
  mod::SignatureImport import = std::move(*app.signatures.import);
  app.signatures.import.reset();
  if (!app.store) return;
  const int64_t t = seconds_since(app, import.started);
  if (!import.chosen) {
    if (!detect(app, import, t)) {
      app.signatures.import = std::move(import);
      return;
    }
    if (!import.chosen) {
      set_status(app, kNothingRepeated, false);
      return;
    }
  }
  bool loading = false;
  const auto ready = ready_pictures(app, *import.chosen, loading);
  if (loading && t < kPictureWait) {
    app.signatures.import = std::move(import);
    return;
  }
  // When two pictures share a source, the first pair rewrites both and the second finds nothing
  // left to match. Sources without a pair stay as they are.
  for (const auto& [source, address] : ready)
    each_image(import.chosen->blocks, [&](doc::Image& img) {
      if (img.src == source) img.src = address;
    });
  finish(app, *import.chosen, prefs, prefs_dirty);
}

}  // namespace ui::sigs
