// What the command palette shows and does, without drawing: the scattered
// letter match and its score, the candidate rows built from the App each
// frame, their order and cut, and the keys. The drawing is
// src/ui/cmdk/palette.*; its state is `App::command_palette`.
//
// Texts are compared lower-cased with full Unicode lower-casing; a match
// scores 7 for a letter that starts a word (at the start, or after anything
// that is neither Alphabetic nor Numeric), 1 otherwise, 4 more when it
// follows the previous matched letter directly; the score is 10 times the
// points less a quarter of the text's length. Lower-casing is the costly
// part, so the lowered texts of tags, smart folders and folders are kept
// until those lists are read again (`App::lists_generation`); the rows
// themselves are rebuilt every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/cmdk/run.hpp"
#include "ui/mod/app.hpp"

namespace ui::cmdk {

// A text lowered once: its characters and which of them start a word.
struct LoweredText {
  std::u32string chars;
  std::vector<uint8_t> word_start;  // bytes: read for every letter of every frame
};
LoweredText lower_for_match(std::string_view text);
// The query's characters to look for: lowered, white space left out.
std::u32string query_letters(std::string_view query);

// The score of a matching text; none when the text doesn't match. An empty
// query matches everything with 0.
std::optional<int32_t> match_score(std::string_view text, std::string_view query);
// The same over prepared forms; `empty_query` is whether the typed text
// was empty (spaces alone still rank by length).
std::optional<int32_t> match_prepared(const LoweredText& text, const std::u32string& letters,
                                      bool empty_query);

struct PaletteEntry {
  int32_t score = 0;
  std::string title;
  std::string subtitle;
  CommandTarget target;
  std::string icon;
  std::string shortcut;
  bool is_command() const { return std::holds_alternative<CommandTarget::Command>(target.value); }
};

// The lowered texts of the tags, smart folders and folders, in build order.
struct PaletteCache {
  uint64_t generation = 0;
  bool filled = false;
  size_t tag_count = 0, smart_count = 0, folder_count = 0;
  std::vector<LoweredText> tags, smart_folders, folders;
  std::vector<std::pair<uint32_t, uint32_t>> folder_at;  // (mailbox, folder) positions
};

// A matching candidate before it becomes a row: its score and where it
// comes from (the index into COMMANDS, the tags or the smart folders; for a
// folder the mailbox's position and the folder's in that mailbox's list).
struct Candidate {
  enum class Kind : uint8_t { Command, Tag, SmartFolder, Folder };
  int32_t score = 0;
  Kind kind = Kind::Command;
  uint32_t index = 0, sub = 0;
};

// Every matching candidate in build order: commands, tags, smart folders,
// then folders per mailbox. With a cache, the lowered texts come from it
// (filled again when the App's lists changed); without, each is lowered now.
std::vector<Candidate> build_candidates(const mod::App& app, std::string_view query,
                                        PaletteCache* cache = nullptr);
// Orders and cuts the candidates: with a query, highest score first (ties
// keep the build order), at most 60; without, the commands alone in table
// order. Clamps the selected row into the result.
void settle(std::vector<Candidate>& candidates, std::string_view query, size_t& selected);
// The row a candidate shows.
PaletteEntry entry_for(const mod::App& app, const Candidate& candidate);
// The rows of one frame: built, settled, made into rows.
std::vector<PaletteEntry> palette_rows(const mod::App& app, std::string_view query,
                                       size_t& selected, PaletteCache* cache = nullptr);

// The keys of one frame, as the toolkit reports them.
struct PaletteKeys {
  bool escape = false, down = false, up = false, enter = false, ctrl = false;
};
struct KeyOutcome {
  bool close = false;
  // The row chosen, and whether for a new pane (Ctrl+Enter).
  std::optional<size_t> chosen;
  bool new_pane = false;
  bool moved = false;  // the selection moved: scroll it into view
};
// Escape, then Down, Up, Ctrl+Enter, Enter. Choosing with no rows does
// nothing.
KeyOutcome palette_keys(const PaletteKeys& keys, size_t rows, size_t& selected);

// The open palette's step after drawing: a choice closes it and runs the
// target; a close request only closes it; otherwise the state stays.
void finish_palette(mod::App& app, mod::Host& ui, std::optional<mod::PaletteState> state,
                    std::optional<PaletteEntry> chosen, bool new_pane, bool close);

}  // namespace ui::cmdk
