// Keeps the local tags and the primary mailbox's master category list in
// step. The server's name and colour win for every category it lists; tags
// made here go to the server the next time this runs.
#include <algorithm>

#include "engine/fast.hpp"
#include "engine/sync.hpp"
#include "model/categories.hpp"
#include "store/mailboxes.hpp"
#include "util/unicode.hpp"

namespace engine {

int32_t parse_color(std::string_view text) { return model::parse_preset_color(text); }

std::string color_text(int32_t color) {
  return color < 0 ? "none" : "preset" + std::to_string(color);
}

namespace {

bool same_name(const TagEntry& a, const TagEntry& b) { return util::ascii_iequals(a.name, b.name); }

}  // namespace

std::vector<TagEntry> keep_new_local_tags(const std::vector<TagEntry>& tags,
                                          const std::vector<TagEntry>& against) {
  std::vector<TagEntry> kept;
  for (const auto& tag : tags) {
    if (!tag.id.empty()) continue;
    bool known = std::any_of(against.begin(), against.end(),
                             [&](const TagEntry& t) { return same_name(t, tag); });
    if (!known) kept.push_back(tag);
  }
  return kept;
}

std::pair<std::vector<TagEntry>, std::vector<TagEntry>> merge_master_categories(
    const std::vector<TagEntry>& local, const std::vector<MasterCategory>& categories) {
  return model::merge_master_categories(local, categories);
}

util::Result<store::Mailbox> primary_mailbox(Engine& engine) {
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(engine.store));
  for (auto& mailbox : mailboxes) {
    if (mailbox.kind == store::MailboxKind::Primary) return std::move(mailbox);
  }
  return util::Error("Sign in first");
}

util::Status sync_categories(Engine& engine) {
  const Services& services = *engine.services;
  if (engine.is_offline() || !services.load_tags || !services.save_tags) return {};
  TV_ASSIGN(auto primary, primary_mailbox(engine));
  TV_ASSIGN(auto categories, engine.backend->list_categories(primary, engine.store));
  if (!categories) return {};  // this account keeps no category list

  auto read = services.load_tags(engine.store);
  if (!read.ok()) {
    // Reconciling would save over the user's list with what the server
    // has; it stays as it is until it can be read.
    notify(engine, EngineEvent::Status{read.error().full()});
    return {};
  }
  const std::vector<TagEntry> loaded = std::move(read).value();
  auto [merged, to_create] = merge_master_categories(loaded, *categories);
  std::vector<std::string> made;
  for (const auto& tag : to_create) {
    auto id =
        engine.backend->create_category(primary, tag.name, color_text(tag.color), engine.store);
    if (!id.ok()) continue;  // offered again next time
    auto it = std::find_if(merged.begin(), merged.end(),
                           [&](const TagEntry& t) { return t.name == tag.name; });
    if (it != merged.end()) it->id = *id;
    made.push_back(*id);
  }
  if (merged == loaded) return {};  // nothing of the server's to take
  // Tags the user made here while the server was being asked survive, and
  // tags removed or renamed here meanwhile stay gone. The last read and the
  // save are one immediate transaction, so a tag the window or the
  // auto-label worker saves in between isn't written over.
  TV_ASSIGN(auto transaction, store::sql::Transaction::begin(engine.store.db()));
  TV_ASSIGN(auto again, services.load_tags(engine.store));
  std::vector<std::string> made_for_removed;
  for (const auto& gone : loaded) {
    if (std::any_of(again.begin(), again.end(),
                    [&](const TagEntry& t) { return same_name(t, gone); }))
      continue;
    for (const auto& tag : merged)
      if (same_name(tag, gone) && std::find(made.begin(), made.end(), tag.id) != made.end())
        made_for_removed.push_back(tag.id);
    std::erase_if(merged, [&](const TagEntry& t) { return same_name(t, gone); });
  }
  for (auto& tag : keep_new_local_tags(again, merged)) merged.push_back(std::move(tag));

  if (merged != again) TV_TRY(services.save_tags(engine.store, merged));
  TV_TRY(transaction.commit());
  // A category this pass made for a tag removed here since: the window
  // couldn't ask the server to delete what had no id yet.
  for (const auto& id : made_for_removed)
    if (auto deleted = engine.backend->delete_category(primary, id, engine.store); !deleted.ok())
      notify(engine, EngineEvent::Status{deleted.error().message()});
  notify(engine, EngineEvent::TagsChanged{});
  return {};
}

void sync_categories_command(Engine& engine, const CategoryChange& change) {
  auto attempt = [&]() -> util::Status {
    if (engine.is_offline()) return {};
    TV_ASSIGN(auto primary, primary_mailbox(engine));
    if (const auto* set = std::get_if<CategoryChange::SetColor>(&change.value)) {
      TV_TRY(
          engine.backend->update_category(primary, set->id, color_text(set->color), engine.store));
    } else if (const auto* del = std::get_if<CategoryChange::Delete>(&change.value)) {
      TV_TRY(engine.backend->delete_category(primary, del->id, engine.store));
    }
    return sync_categories(engine);
  };
  if (auto done = attempt(); !done.ok())
    notify(engine, EngineEvent::Status{done.error().message()});
  notify(engine, EngineEvent::TagsChanged{});
}

}  // namespace engine
