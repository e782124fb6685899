/*
 * Turns the query into the palette's ordered rows, and one frame's keys into a selection, a choice
 * or a close. Texts are lowered once and scored by finding the query's letters in order; each
 * match becomes a small candidate holding a score and list positions. Those are cut and sorted
 * before display strings are built, so only rows that stay cost any. Candidates point into the
 * App's lists by position, so the lists must not change between build_candidates and entry_for.
 * The optional cache saves lowering the tag and folder texts again on each call.
 */
#include "ui/cmdk/palette_logic.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "model/order.hpp"
#include "tags/tags.hpp"
#include "ui/cmdk/commands.hpp"
#include "util/unicode.hpp"

namespace ui::cmdk {

namespace {

// Applies to typed queries only; an empty query lists all 73 commands.
constexpr size_t kMaxRows = 60;
constexpr const char* kDot = " \xc2\xb7 ";
constexpr const char* kTagIcon = "\xee\x85\xbf";     // tag
constexpr const char* kFilterIcon = "\xee\x83\x9c";  // filter
constexpr const char* kFolderIcon = "\xee\x83\x97";  // folder

// Gives one element per code point, so positions count characters and not bytes. The loop ends
// because next_code_point moves `pos` forward.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(util::next_code_point(text, pos));
  return out;
}

// These three build the text that is matched, not the one shown. The added words let "tag" find
// any tag, and the mailbox name lets a query tell apart two folders both named Inbox. The cached
// and uncached paths share them, so both score alike.
std::string tag_text(const settings::Tag& tag) { return tags::display_name(tag.name) + " tag"; }
std::string smart_text(const store::SmartFolder& sf) { return sf.name + " smart folder"; }
std::string folder_text(const store::Folder& f, const store::Mailbox& mb) {
  return f.name + " " + mb.display_name;
}

// Calls f(folder, mailbox, mailbox position, folder position) for every
// folder the palette offers, in order.
template <class F>
void each_folder(const mod::App& app, F&& f) {
  // A mailbox with no entry in app.folders is skipped, but positions are not renumbered: if
  // mailbox 0 has none, the first call gets m = 1.
  for (uint32_t m = 0; m < app.mailboxes.size(); ++m) {
    const auto& mb = app.mailboxes[m];
    const auto it = app.folders.find(mb.id);
    if (it == app.folders.end()) continue;
    for (uint32_t i = 0; i < it->second.size(); ++i) f(it->second[i], mb, m, i);
  }
}

// Must count the same folders as each_folder visits; otherwise the cache would never look current
// and would be refilled on every call.
size_t folder_total(const mod::App& app) {
  size_t n = 0;
  for (const auto& mb : app.mailboxes)
    if (const auto it = app.folders.find(mb.id); it != app.folders.end()) n += it->second.size();
  return n;
}

// Lowered once, on first use, since COMMANDS is constant. Position i here is position i in
// COMMANDS.
const std::vector<LoweredText>& command_labels() {
  static const std::vector<LoweredText> labels = [] {
    std::vector<LoweredText> out;
    for (const Command& c : COMMANDS) out.push_back(lower_for_match(c.label));
    return out;
  }();
  return labels;
}

// `folders` and `folder_at` run in parallel: entry k of the second holds the mailbox and folder
// positions for text k of the first. The generation and lengths stored at the end are what
// cache_current compares.
void refill(const mod::App& app, PaletteCache& cache) {
  cache.tags.clear();
  cache.smart_folders.clear();
  cache.folders.clear();
  cache.folder_at.clear();
  for (const auto& t : app.actions.tags) cache.tags.push_back(lower_for_match(tag_text(t)));
  for (const auto& sf : app.list.smart_folders)
    cache.smart_folders.push_back(lower_for_match(smart_text(sf)));
  each_folder(app,
              [&cache](const store::Folder& f, const store::Mailbox& mb, uint32_t m, uint32_t i) {
                cache.folders.push_back(lower_for_match(folder_text(f, mb)));
                cache.folder_at.emplace_back(m, i);
              });
  cache.generation = app.lists_generation;
  cache.tag_count = app.actions.tags.size();
  cache.smart_count = app.list.smart_folders.size();
  cache.folder_count = cache.folders.size();
  cache.filled = true;
}

// The cache holds the App's lists as they are now: same generation, and
// (for a list changed without a reload) the same lengths.
bool cache_current(const mod::App& app, const PaletteCache& cache) {
  // A change that keeps the lengths, such as a rename, is noticed only if lists_generation changes
  // too.
  return cache.filled && cache.generation == app.lists_generation &&
         cache.tag_count == app.actions.tags.size() &&
         cache.smart_count == app.list.smart_folders.size() &&
         cache.folder_count == folder_total(app);
}

// Gives "Tag · 3 unread" for 3 and plain "Tag" for zero or less.
std::string with_unread(std::string text, int64_t unread) {
  if (unread > 0) text += kDot + std::to_string(unread) + " unread";
  return text;
}

}  // namespace

// Lowers before decoding, because lowering can change the number of characters and `word_start`
// must line up with `chars`. A character starts a word when it comes first or follows something
// neither letter nor digit: in "Reply all" those are positions 0 and 6.
LoweredText lower_for_match(std::string_view text) {
  LoweredText out;
  out.chars = decode(util::to_lower(text));
  out.word_start.resize(out.chars.size());
  for (size_t i = 0; i < out.chars.size(); ++i) {
    const char32_t before = i == 0 ? U' ' : out.chars[i - 1];
    out.word_start[i] = i == 0 || !(util::is_alphabetic(before) || util::is_numeric(before));
  }
  return out;
}

// Spaces are dropped, so "re all" searches for the letters "reall"; the space in the text is
// simply passed over.
std::u32string query_letters(std::string_view query) {
  std::u32string out = decode(util::to_lower(query));
  std::erase_if(out, [](char32_t c) { return util::is_white_space(c); });
  return out;
}

// Takes the first place each letter occurs after the previous one, which finds a match whenever
// there is one. For "ra" in "reply all", r at 0 and a at 6 both start words: 7 + 7 = 14 points,
// less 9 / 4 = 2 for length, gives 138. For "re" the e earns 1 + 4 for following directly, so 12
// points give 118.
std::optional<int32_t> match_prepared(const LoweredText& text, const std::u32string& letters,
                                      bool empty_query) {
  // Passed separately because `letters` is also empty for a query of spaces only. Such a query
  // matches everything with 0 points, so only length and kind rank the results.
  if (empty_query) return 0;
  int32_t points = 0;
  size_t from = 0;
  std::optional<size_t> previous;
  for (const char32_t c : letters) {
    const size_t at = text.chars.find(c, from);
    if (at == std::u32string::npos) return std::nullopt;
    points += text.word_start[at] ? 7 : 1;
    if (previous && at == *previous + 1) points += 4;
    previous = at;
    from = at + 1;
  }
  return 10 * points - static_cast<int32_t>(text.chars.size() / 4);
}

std::optional<int32_t> match_score(std::string_view text, std::string_view query) {
  return match_prepared(lower_for_match(text), query_letters(query), query.empty());
}

std::vector<Candidate> build_candidates(const mod::App& app, std::string_view query,
                                        PaletteCache* cache) {
  using K = Candidate::Kind;
  const std::u32string letters = query_letters(query);
  const bool empty = query.empty();
  std::vector<Candidate> out;
  // Only a size hint; the cache may still be stale at this point.
  out.reserve(cache ? COMMANDS.size() + cache->folders.size() : COMMANDS.size());
  auto offer = [&](K kind, uint32_t index, const LoweredText& text, int32_t less,
                   uint32_t sub = 0) {
    // `less` ranks kinds whose texts match equally well: a score of 118 stays 118 for a command
    // but becomes 116 for a tag and 115 for a folder. One match point is worth 10, so this decides
    // only close calls.
    if (const auto score = match_prepared(text, letters, empty))
      out.push_back(Candidate{*score - less, kind, index, sub});
  };
  const auto& labels = command_labels();
  for (uint32_t i = 0; i < labels.size(); ++i) offer(K::Command, i, labels[i], 0);
  if (cache) {
    // Has to come before the loops, since their positions are used on the App's current lists.
    if (!cache_current(app, *cache)) refill(app, *cache);
    for (uint32_t i = 0; i < cache->tags.size(); ++i) offer(K::Tag, i, cache->tags[i], 2);
    for (uint32_t i = 0; i < cache->smart_folders.size(); ++i)
      offer(K::SmartFolder, i, cache->smart_folders[i], 2);
    for (uint32_t i = 0; i < cache->folders.size(); ++i)
      offer(K::Folder, cache->folder_at[i].first, cache->folders[i], 3, cache->folder_at[i].second);
    return out;
  }
  // Without a cache the same texts are offered in the same order, so scores and ties come out the
  // same.
  for (uint32_t i = 0; i < app.actions.tags.size(); ++i)
    offer(K::Tag, i, lower_for_match(tag_text(app.actions.tags[i])), 2);
  for (uint32_t i = 0; i < app.list.smart_folders.size(); ++i)
    offer(K::SmartFolder, i, lower_for_match(smart_text(app.list.smart_folders[i])), 2);
  each_folder(app, [&](const store::Folder& f, const store::Mailbox& mb, uint32_t m, uint32_t i) {
    offer(K::Folder, m, lower_for_match(folder_text(f, mb)), 3, i);
  });
  return out;
}

void settle(std::vector<Candidate>& candidates, std::string_view query, size_t& selected) {
  // Nothing is sorted here: the commands all score 0 and stay in table order.
  if (query.empty()) {
    std::erase_if(candidates,
                  [](const Candidate& c) { return c.kind != Candidate::Kind::Command; });
  } else {
    // Only the best 60 stay, so only they are sorted: those scoring above the
    // 60th best score, then the ties at it in build order, as a stable sort
    // of them all would keep them.
    if (candidates.size() > kMaxRows) {
      std::vector<int32_t> scores;
      scores.reserve(candidates.size());
      for (const Candidate& c : candidates) scores.push_back(c.score);
      // Puts the 60th highest score at index 59 without sorting the rest. At most 59 scores can
      // lie above it, so `ties` is at least 1 and the subtraction cannot wrap.
      std::nth_element(scores.begin(), scores.begin() + (kMaxRows - 1), scores.end(),
                       std::greater<>());
      const int32_t cut = scores[kMaxRows - 1];
      size_t ties = kMaxRows - static_cast<size_t>(std::count_if(
                                   candidates.begin(), candidates.end(),
                                   [cut](const Candidate& c) { return c.score > cut; }));
      // With 50 scores above the cut and 20 at it, `ties` starts at 10 and the first 10 of those
      // 20 stay. It is captured by reference, so the count holds even if the algorithm copies the
      // lambda.
      std::erase_if(candidates, [&](const Candidate& c) {
        if (c.score > cut) return false;
        if (c.score == cut && ties > 0) {
          --ties;
          return false;
        }
        return true;
      });
    }
    std::vector<std::pair<int32_t, Candidate>> scored;
    scored.reserve(candidates.size());
    for (const Candidate& c : candidates) scored.emplace_back(c.score, c);
    model::sort_results(scored);
    candidates.clear();
    for (const auto& s : scored) candidates.push_back(s.second);
  }
  // A selection of 12 becomes 4 when five rows are left. With no rows it is 0, which is not a
  // valid index, so users must check the row count.
  selected = candidates.empty() ? 0 : std::min(selected, candidates.size() - 1);
}

// Looks the candidate up again by position, with no bounds checks on the vectors, so it must come
// from the same, unchanged lists.
PaletteEntry entry_for(const mod::App& app, const Candidate& c) {
  PaletteEntry e;
  e.score = c.score;
  switch (c.kind) {
    case Candidate::Kind::Command: {
      const Command& cmd = COMMANDS[c.index];
      e.title = cmd.label;
      e.target.value = CommandTarget::Command{cmd.id};
      e.icon = cmd.icon;
      e.shortcut = cmd.shortcut;
      break;
    }
    case Candidate::Kind::Tag: {
      const settings::Tag& tag = app.actions.tags[c.index];
      e.title = tags::display_name(tag.name);
      // A tag missing from the map counts as zero unread, so its subtitle is just "Tag".
      const auto unread = app.actions.tag_unread.find(tag.name);
      e.subtitle = with_unread("Tag", unread == app.actions.tag_unread.end() ? 0 : unread->second);
      // The query is built from the stored tag name, while the title is the display name.
      e.target.value = CommandTarget::Query{tags::tag_query(tag.name), e.title};
      e.icon = kTagIcon;
      break;
    }
    case Candidate::Kind::SmartFolder: {
      const store::SmartFolder& sf = app.list.smart_folders[c.index];
      e.title = sf.name;
      const auto& counts = app.list.smart_folder_counts;
      const auto unread = counts.find(sf.id);
      e.subtitle = with_unread("Smart folder", unread == counts.end() ? 0 : unread->second);
      e.target.value = CommandTarget::Query{sf.query, sf.name};
      e.icon = kFilterIcon;
      break;
    }
    case Candidate::Kind::Folder: {
      const store::Mailbox& mb = app.mailboxes[c.index];
      const store::Folder& f = app.folders.at(mb.id)[c.sub];
      e.title = f.name;
      e.subtitle = with_unread(mb.display_name, f.unread);
      e.target.value = CommandTarget::Folder{f.id, f.name, mb.id};
      e.icon = kFolderIcon;
      break;
    }
  }
  return e;
}

std::vector<PaletteEntry> palette_rows(const mod::App& app, std::string_view query,
                                       size_t& selected, PaletteCache* cache) {
  std::vector<Candidate> candidates = build_candidates(app, query, cache);
  settle(candidates, query, selected);
  std::vector<PaletteEntry> rows;
  rows.reserve(candidates.size());
  for (const Candidate& c : candidates) rows.push_back(entry_for(app, c));
  return rows;
}

// Moves stop at the ends and do not wrap around. Enter is handled after the arrows, so Down and
// Enter in one frame choose the row moved to. With no rows Enter does nothing.
KeyOutcome palette_keys(const PaletteKeys& keys, size_t rows, size_t& selected) {
  KeyOutcome out;
  const size_t last = rows == 0 ? 0 : rows - 1;
  if (keys.escape) out.close = true;
  if (keys.down) {
    selected = std::min(selected + 1, last);
    out.moved = true;
  }
  if (keys.up) {
    selected = selected > 0 ? selected - 1 : 0;
    out.moved = true;
  }
  if (keys.enter && rows > 0) {
    out.chosen = std::min(selected, last);
    out.new_pane = keys.ctrl;
  }
  return out;
}

void finish_palette(mod::App& app, mod::Host& ui, std::optional<mod::PaletteState> state,
                    std::optional<PaletteEntry> chosen, bool new_pane, bool close) {
  // A choice outranks `close`, so Enter or a click still runs when Escape arrives in the same
  // frame.
  if (chosen) {
    // Cleared before the command runs, so anything the command sets there is kept.
    app.command_palette.reset();
    run_command(app, ui, std::move(chosen->target), new_pane);
    return;
  }
  // Closing discards the query and the selection; otherwise both return to the App for the next
  // frame.
  if (close)
    app.command_palette.reset();
  else
    app.command_palette = std::move(state);
}

}  // namespace ui::cmdk
