// Tag actions: the saved tag list (create, delete, rename, recolour, which
// the engine carries to the server's categories) and tags on messages, one
// Categorize per message carrying its whole new category list.
#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "query/quote.hpp"
#include "store/lists.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "tags/tags.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "ui/mod/settings_open.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

namespace {

// The most messages one search for a tag may return, both when a tag is replaced and when the
// unread messages of a quoted name are counted.
constexpr int64_t kTagReplaceLimit = 50000;

// Only ASCII case is ignored: "Work" matches "work", but letters outside ASCII must be identical.
bool has_tag(const std::vector<std::string>& categories, std::string_view tag) {
  return std::any_of(categories.begin(), categories.end(),
                     [&](const std::string& c) { return util::ascii_iequals(c, tag); });
}

std::string plural_s(size_t n) { return n == 1 ? "" : "s"; }

// The cached messages that carry the tag (ignoring ASCII case), newest
// first. The search language can't write a double quote, so for a name
// holding one the search is widened to the name's other words and the
// messages are then tested one by one: a tag "Q3 "plan"" never reaches the
// messages of a tag "Q3 plan".
std::vector<store::Message> messages_carrying(const App& app, const std::string& name,
                                              bool unread_only, int64_t limit) {
  // Enough for a name without quotes. The store is dereferenced below without a test, so callers
  // check it first.
  std::string search = tags::tag_query(name);
  if (name.find('"') != std::string::npos) {
    search.clear();
    std::string piece;
    auto flush = [&] {
      // Pieces the search language can't take bare are left out. That only widens the search, and
      // the exact test at the end removes the surplus.
      if (!piece.empty() && piece.find(':') == std::string::npos &&
          !query::value_needs_quotes(piece, false))
        search += (search.empty() ? "tag:" : " tag:") + piece;
      piece.clear();
    };
    // Splits at quotes and white space. Q3 "plan" gives the pieces Q3 and plan, hence "tag:Q3
    // tag:plan".
    for (char c : name) {
      if (c == '"' || std::isspace(static_cast<unsigned char>(c)))
        flush();
      else
        piece += c;
    }
    // The loop flushes only at a separator, so the last piece needs this call.
    flush();
    // No piece was usable, as with a quoted name holding a colon. This search matches every
    // message, read or not, and leaves the choice to the test below.
    if (search.empty()) search = "is:read OR is:unread";
  }
  auto listed = store::list_messages(
      *app.store, model::ListSource{model::ListSource::Search{search, {}, {}}}, unread_only, limit);
  if (!listed.ok()) return {};
  // Applied to plain names as well. `limit` counted the messages before this filter, so fewer may
  // come back.
  std::erase_if(*listed, [&](const store::Message& m) { return !has_tag(m.categories, name); });
  return std::move(listed).value();
}

void send_categories(App& app, engine::CategoryChange::Variant change) {
  send_fast(app, engine::FastCommand::SyncCategories{engine::CategoryChange{std::move(change)}});
}

constexpr const char* kNotSaved = "Couldn't save the tags";

// Reads the list, lets `change` edit it (true: save it) and saves it, in one
// immediate transaction: the engine's category pass and the auto-label
// worker write the same setting from their own connections, and a change of
// theirs made between this read and this save would be lost. An error of
// `change` comes back as it is, with nothing saved.
util::Status change_tag_list(
    App& app, const std::function<util::Result<bool>(std::vector<settings::Tag>&)>& change) {
  auto transaction = store::sql::Transaction::begin(app.store->db());
  if (!transaction.ok()) return std::move(transaction).error().context(kNotSaved);
  auto list = tags::load_tags(*app.store);
  // An error from `change` returns from here before anything is saved or committed.
  TV_ASSIGN(const bool changed, change(list));
  // The callback found nothing to change. That counts as success and writes nothing.
  if (!changed) return {};
  auto saved = tags::save_tags(*app.store, list);
  if (saved.ok()) saved = transaction->commit();
  if (!saved.ok()) return std::move(saved).error().context(kNotSaved);
  return {};
}

// For changes that also affect how messages are listed. Besides the tags, it marks the current
// list and the saved lists of the panes for reloading.
void after_list_change(App& app) {
  tags_reload(app);
  app.list_dirty = true;
  if (app.actions.list) app.actions.list->list_dirty = true;
  if (app.actions.mark_panes_stale) app.actions.mark_panes_stale(app);
}

}  // namespace

// Rebuilds the tag list and the unread count of each tag. With Keep, the counts per category from
// the last pass are used again, so a change of the list alone needs no new pass over the cache.
void tags_reload(App& app, TagCounts counts) {
  if (!app.store) return;
  app.actions.tags = tags::load_tags(*app.store);
  lists_reloaded(app);
  // One pass over the cache for every tag: a count per tag reads it whole
  // once per tag.
  if (counts == TagCounts::Recount) {
    // A failed count leaves an empty map instead of old numbers, and plain tags then show what
    // category_count makes of an empty map.
    auto unread = store::count_by_category(*app.store, true);
    app.actions.unread_by_category =
        unread.ok() ? std::move(unread).value() : store::CategoryCounts{};
  }
  // Set aside so that quoted names can take their old number from it. The explicit clear is needed
  // because a moved-from map has no guaranteed content.
  const auto kept = std::move(app.actions.tag_unread);
  app.actions.tag_unread.clear();
  for (const auto& t : app.actions.tags) {
    if (t.name.find('"') != std::string::npos) {
      // A quoted name is counted by a search of its own, kept as the rest are.
      if (auto it = kept.find(t.name); counts == TagCounts::Keep && it != kept.end()) {
        app.actions.tag_unread[t.name] = it->second;
        continue;
      }
      // Reached for a recount, and with Keep for a name that has no earlier number, such as a tag
      // just added.
      const auto carrying = messages_carrying(app, t.name, true, kTagReplaceLimit);
      app.actions.tag_unread[t.name] = static_cast<int64_t>(carrying.size());
      continue;
    }
    app.actions.tag_unread[t.name] = store::category_count(app.actions.unread_by_category, t.name);
  }
}

void open_tag_picker(App& app, std::vector<std::string> ids) {
  app.reading.tag_picker = reading::TagPickerRequest{std::move(ids), "", {0, 0}};
}

// The name is checked inside the transaction, against the list as just read, so another connection
// can't add the same name between the check and the save. A rejected name comes back as an error
// with nothing saved, and the engine is told only after the commit.
util::Result<std::string> create_tag(App& app, std::string_view name, int32_t color) {
  if (!app.store) return util::Error("The cache isn't open.");
  std::string trimmed;
  TV_TRY(change_tag_list(app, [&](std::vector<settings::Tag>& list) -> util::Result<bool> {
    TV_ASSIGN(trimmed, tags::validate_tag_name(name, list));
    // The id is empty because the server has not given the category one yet.
    list.push_back(settings::Tag{trimmed, color, ""});
    return true;
  }));
  send_categories(app, engine::CategoryChange::Refresh{});
  tags_reload(app);
  return trimmed;
}

// Removes the tag from the saved list, then from the server's categories, and from messages only
// if asked. If the list can't be saved, it stops there and the messages keep the tag.
void delete_tag(App& app, const std::string& name, bool remove_from_messages) {
  if (!app.store) return;
  std::string id;
  auto saved = change_tag_list(app, [&](std::vector<settings::Tag>& list) -> util::Result<bool> {
    for (const auto& t : list)
      if (t.name == name) {
        // Remembered before the erase below, as the server's category is deleted by id.
        id = t.id;
        break;
      }
    std::erase_if(list, [&](const settings::Tag& t) { return t.name == name; });
    return true;
  });
  if (!saved.ok()) {
    push_error_toast(app, saved.error().full());
    return;
  }
  // A tag without an id has no server category to name, so no deletion is sent.
  if (!id.empty()) send_categories(app, engine::CategoryChange::Delete{id});
  size_t n = 0;
  if (remove_from_messages) n = replace_tag_on_messages(app, name, std::nullopt);
  after_list_change(app);
  if (remove_from_messages)
    push_toast(app, "Tag \"" + tags::display_name(name) + "\" deleted and removed from " +
                        std::to_string(n) + " message" + plural_s(n));
  else
    push_toast(app, "Tag \"" + tags::display_name(name) + "\" deleted");
}

// A rename is a removal and an addition: the new tag goes to the end of the list with the old
// colour and an empty id, and the server gets a deletion of the old category followed by a
// refresh. The messages are rewritten last, once the list is saved.
util::Status rename_tag(App& app, const std::string& old_name, std::string_view new_name) {
  if (!app.store) return util::Error("The cache isn't open.");
  std::optional<settings::Tag> old_tag;
  std::string trimmed;
  TV_TRY(change_tag_list(app, [&](std::vector<settings::Tag>& list) -> util::Result<bool> {
    std::vector<settings::Tag> others;
    for (const auto& t : list) {
      if (t.name == old_name)
        old_tag = t;
      else
        others.push_back(t);
    }
    // Checked against the other tags only, so the tag's own old name can't clash with the new one.
    TV_ASSIGN(trimmed, tags::validate_tag_name(new_name, others));
    others.push_back(settings::Tag{trimmed, old_tag ? old_tag->color : -1, ""});
    list = std::move(others);
    return true;
  }));
  if (old_tag && !old_tag->id.empty())
    send_categories(app, engine::CategoryChange::Delete{old_tag->id});
  send_categories(app, engine::CategoryChange::Refresh{});
  const size_t n = replace_tag_on_messages(app, old_name, trimmed);
  after_list_change(app);
  push_toast(app, "Renamed to \"" + tags::display_name(trimmed) + "\" on " + std::to_string(n) +
                      " message" + plural_s(n));
  return {};
}

void set_tag_color(App& app, const std::string& name, int32_t color) {
  if (!app.store) return;
  // Unset means no such tag, so there is nothing to send or reload. Set but empty means the tag
  // exists without a server id, so its colour changes only in the saved list.
  std::optional<std::string> id;
  auto saved = change_tag_list(app, [&](std::vector<settings::Tag>& list) -> util::Result<bool> {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const settings::Tag& t) { return t.name == name; });
    if (it == list.end()) return false;
    it->color = color;
    id = it->id;
    return true;
  });
  if (!saved.ok()) {
    push_error_toast(app, saved.error().full());
    return;
  }
  if (!id) return;
  if (!id->empty()) send_categories(app, engine::CategoryChange::SetColor{*id, color});
  tags_reload(app);
}

// Rewrites the category list of every message carrying the tag; without a replacement the tag is
// just removed. The result counts the messages found, which is the number the toasts show.
size_t replace_tag_on_messages(App& app, const std::string& name,
                               const std::optional<std::string>& replacement) {
  if (!app.store) return 0;
  const auto listed = messages_carrying(app, name, false, kTagReplaceLimit);
  // One transaction for all the local applies: a rename over thousands of
  // messages is one commit, each message still its own queued change.
  auto transaction = store::sql::Transaction::begin(app.store->db());
  bool any_applied = false;
  for (const auto& m : listed) {
    std::vector<std::string> categories;
    // Drops every spelling of the tag, then adds the replacement unless it is there already.
    // Replacing Work by Urgent on [work, Urgent] leaves [Urgent], without a duplicate.
    for (const auto& c : m.categories)
      if (!util::ascii_iequals(c, name)) categories.push_back(c);
    if (replacement && !has_tag(categories, *replacement)) categories.push_back(*replacement);
    bool applied = false;
    (void)apply_and_queue_quietly(app, m.mailbox_id,
                                  model::Op{model::Op::Categorize{{m.id}, std::move(categories)}},
                                  &applied);
    any_applied = any_applied || applied;
  }
  if (transaction.ok()) {
    if (auto committed = transaction->commit(); !committed.ok()) {
      push_error_toast(app, "Couldn't queue change: " + committed.error().full());
      // The commit failed, so there is nothing for the replay to pick up and no view to refresh.
      any_applied = false;
    }
  }
  // Announced once, after the commit, so the engine isn't woken for each message or before it can
  // see the changes.
  if (any_applied) announce_queued_changes(app);
  return listed.size();
}

// Adds, removes or toggles one tag. Each message gets its own Categorize, because the change
// carries a complete category list and those differ between messages.
void set_message_categories(App& app, std::vector<std::string> ids, const std::string& tag,
                            TagMode mode) {
  const auto loaded = loaded_headers(app);
  // Copies taken before anything is queued, so neither the toggle's decision nor the lists to edit
  // depend on what the first changes do to the live list.
  std::map<std::string, store::Message, std::less<>> resolved;
  for (const auto& id : ids)
    if (auto m = resolve_header(app, loaded, id)) resolved.emplace(id, std::move(*m));
  if (mode == TagMode::Toggle) {
    // A toggle removes the tag only if every message has it. If two of three carry it, the mode is
    // Add and only the third gets a change. With nothing resolved all_of is true, but there are
    // then no messages to act on.
    const bool all_carry = std::all_of(resolved.begin(), resolved.end(), [&](const auto& kv) {
      return has_tag(kv.second.categories, tag);
    });
    mode = all_carry ? TagMode::Remove : TagMode::Add;
  }
  for (auto& group : selected_messages(app, std::move(ids))) {
    for (const auto& id : group.ids) {
      auto it = resolved.find(id);
      if (it == resolved.end()) continue;
      std::vector<std::string> categories = it->second.categories;
      if (mode == TagMode::Add) {
        // Already tagged, perhaps in another case: the existing spelling stays and nothing is
        // queued.
        if (has_tag(categories, tag)) continue;
        categories.push_back(tag);
      } else {
        if (!has_tag(categories, tag)) continue;
        std::erase_if(categories,
                      [&](const std::string& c) { return util::ascii_iequals(c, tag); });
      }
      (void)queue_op(app, group.mailbox_id,
                     model::Op{model::Op::Categorize{{id}, std::move(categories)}});
    }
  }
  // Runs after the changes, so it reads the cache with them applied.
  tags_reload(app);
}

// Runs the branch that matches the menu action's type. Only that one is compiled for each type, so
// `ids` is moved at most once.
void apply_message_action(App& app, std::vector<std::string> ids, const TagMenuAction& action) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, TagMenuAction::Toggle>) {
          set_message_categories(app, std::move(ids), a.name, TagMode::Toggle);
        } else if constexpr (std::is_same_v<T, TagMenuAction::NewTag>) {
          open_tag_picker(app, std::move(ids));
        } else if constexpr (std::is_same_v<T, TagMenuAction::ManageTags>) {
          open_settings(app, SettingsTab::Tags);
        } else if constexpr (std::is_same_v<T, TagMenuAction::ClearAll>) {
          // An empty category list clears everything on the message, including categories that
          // aren't in the saved tag list.
          for (auto& group : selected_messages(app, std::move(ids)))
            for (auto& id : group.ids)
              (void)queue_op(app, group.mailbox_id,
                             model::Op{model::Op::Categorize{{std::move(id)}, {}}});
        }
      },
      action.value);
}

}  // namespace ui::mod
