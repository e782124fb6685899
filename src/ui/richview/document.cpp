// The rich document view: one block at a time, every frame. Running text is
// laid out once per width and kept in a memo of the document being drawn,
// together with the quick-copy items of each span.
#include <algorithm>
#include <cfloat>
#include <unordered_map>

#include "team/team.hpp"
#include "ui/doc/writers.hpp"
#include "ui/images/pictures.hpp"
#include "ui/reading/glyphs.hpp"
#include "ui/reading/rules.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/theme.hpp"
#include "util/unicode.hpp"

namespace ui::richview {

using reading::Family;
using reading::glyph;

namespace {

// One piece of running text, styled and broken into lines. Everything beside run and layout is
// what they were made from, and show_inline_text compares it to see what has to be redone. laid
// stays false until layout matches run.
struct CachedRun {
  reading::InlineRun run;
  reading::TextLayout layout;
  reading::BaseStyle base;
  theme::Color color;
  theme::Palette palette;
  const ImFont* font = nullptr;  // the atlas the layout was measured with
  bool laid = false;
};

// What the view keeps per document while the document lives.
struct Memo {
  // Weak, so the memo does not keep the document alive. It also shows whether a document now at
  // this address is still the one the memo was made for.
  std::weak_ptr<const doc::Document> document;
  // Both maps use addresses inside the document as keys. That holds because the document is const
  // and the memo is emptied when another document turns up at the same address.
  std::unordered_map<const doc::Span*, std::vector<doc::QuickCopy>> items;
  std::unordered_map<const void*, CachedRun> runs;
};

// An unordered_map leaves its elements in place when it grows, so g_memo and the pointers saved by
// outer scopes stay valid while inner scopes add memos.
std::unordered_map<const doc::Document*, Memo> g_memos;
// The memo of the innermost DocumentScope; null means nothing is kept and texts are laid out again
// on each call.
Memo* g_memo = nullptr;

// Detects the items of a span once per document and then answers from the memo. Without a memo the
// result sits in one static vector, so the reference holds only until the next call.
const std::vector<doc::QuickCopy>& items_of(const doc::Span& span) {
  if (g_memo) {
    auto it = g_memo->items.find(&span);
    if (it == g_memo->items.end())
      it = g_memo->items.emplace(&span, doc::detect_quick_copies(span.text)).first;
    return it->second;
  }
  static std::vector<doc::QuickCopy> scratch;
  scratch = doc::detect_quick_copies(span.text);
  return scratch;
}

class ImGuiMeasure : public reading::TextMeasure {
 public:
  // The baked face scaled to the format's size (points at the atlas's zoom).
  float advance(const reading::TextFormat& f, char32_t c) const override {
    // The face may have been baked at another size than the one asked for, so its advance is
    // scaled by the ratio. At zoom 2 a size of 14 means 28 pixels; from a face baked at 27 each
    // advance is multiplied by 28/27. The lower bound of 1 rules out a division by zero.
    ImFont* font = font_for(f.family, f.size);
    const float px = f.size * zoom_factor();
    return font->GetCharAdvance(static_cast<ImWchar>(c)) * px /
           std::max(font->FontSize, 1.0f);
  }
  float line_height(const reading::TextFormat& f) const override {
    return f.size * zoom_factor() + 2;
  }
  // Derives the zoom from the body face, which is 13.5 at zoom 1: a baked size of 27 gives 2.
  // Without a face the zoom is 1. Measuring and drawing both use this value, so they have to agree
  // on it.
  static float zoom_factor() {
    ImFont* body = font_for(Family::Proportional, 13.5f);
    return body ? body->FontSize / 13.5f : 1.0f;
  }
};

reading::InlineColors inline_colors(const Roles& r, theme::Color color) {
  return reading::InlineColors{color, r.accent_strong, r.text_muted, r.tint, r.card, r.code_bg};
}

// Paints a laid-out run with the window's draw list, which adds no ImGui items and does not move
// the cursor. The space and the mouse handling come from the button in show_inline_text.
void draw_run(const reading::InlineRun& run, const reading::TextLayout& layout, ImVec2 origin) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float z = ImGuiMeasure::zoom_factor();
  size_t i = 0;
  while (i < layout.chars.size()) {
    const auto& first = layout.chars[i];
    size_t j = i + 1;
    // Collects neighbouring characters of the same piece on the same line, so each such stretch is
    // one text call. A piece that wraps is split here, since its parts need different positions.
    while (j < layout.chars.size() && layout.chars[j].piece == first.piece &&
           layout.chars[j].line == first.line)
      ++j;
    const auto& piece = run.pieces[first.piece];
    const auto& last = layout.chars[j - 1];
    const auto& line = layout.lines[first.line];
    const float px = piece.format.size * z;
    const float y =
        piece.format.centred ? line.y + (line.height - px) / 2 : line.y + line.height - px - 2;
    const ImVec2 at(origin.x + first.x, origin.y + y);
    const float right = origin.x + last.x + last.width;
    // The background goes into the draw list before the text, because later entries cover earlier
    // ones.
    if (piece.format.background)
      dl->AddRectFilled(ImVec2(at.x - 1, origin.y + line.y),
                        ImVec2(right + 1, origin.y + line.y + line.height),
                        theme::im(*piece.format.background), 3);
    // Offsets are in bytes, and the end includes the full length of the last character, so a
    // multi-byte UTF-8 character is not cut.
    const char* begin = piece.text.data() + first.byte;
    const char* end = piece.text.data() + last.byte + last.bytes;
    // Line breaks are not drawn.
    while (end > begin && end[-1] == '\n') --end;
    dl->AddText(font_for(piece.format.family, piece.format.size), px, at,
                theme::im(piece.format.color), begin, end);
    if (piece.format.underline) {
      const float uy = origin.y + line.y + line.height - 2;
      dl->AddLine(ImVec2(at.x, uy), ImVec2(right, uy), theme::im(*piece.format.underline), 1);
    }
    i = j;
  }
}

void open_link(mod::App& app, const std::string& address) {
  // Only web and mail addresses reach the system's opener; anything else
  // (file:, smb:, a custom handler) looks like a failed open.
  if (!reading::is_openable_link(address) || !app.host) return;
  (void)app.host->open_address(address);
}

// Picks the mailbox to write from: the current one, else the first primary one, else the first in
// the list. With no mailboxes at all, from is passed on empty.
void compose_to(mod::App& app, const std::string& address) {
  if (!app.reading.compose_to) return;
  std::optional<int64_t> from = app.current_mailbox;
  if (!from) {
    for (const auto& m : app.mailboxes)
      if (m.kind == store::MailboxKind::Primary) {
        from = m.id;
        break;
      }
  }
  if (!from && !app.mailboxes.empty()) from = app.mailboxes.front().id;
  app.reading.compose_to(app, from, address);
}

std::string copy_menu_label(const reading::InlineTarget& t) {
  const std::string g = glyph(reading::kCopyGlyph) + "  ";
  switch (t.kind) {
    case reading::InlineTarget::Kind::Link:
      return g + "Copy link";
    case reading::InlineTarget::Kind::Email:
      return g + "Copy address";
    case reading::InlineTarget::Kind::Copy:
      return g + (t.copy_kind == doc::QuickCopyKind::Code ? "Copy code" : "Copy");
  }
  return g + "Copy";
}

// Drawn inside the label's id scope: the remembered target sits under
// "hot-menu" there, and the menu has an id of its own beside the label's.
void inline_context_menu(mod::App& app, const reading::InlineRun& run) {
  // Storage and id are taken before BeginPopup, because a popup is a window with its own storage
  // and id stack. Inside it the same calls would miss the value that show_inline_text saved.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID hot = ImGui::GetID("hot-menu");
  if (ImGui::BeginPopup("##inline-menu")) {
    // Stored as index plus one, so that 0, also the default, means no target: a stored 3 is
    // targets[2].
    const int index = storage->GetInt(hot, 0) - 1;
    // The popup stays open over many frames, and the run can be rebuilt with fewer targets
    // meanwhile, so the index is checked each time.
    if (index >= 0 && index < static_cast<int>(run.targets.size())) {
      const auto& t = run.targets[static_cast<size_t>(index)];
      note_text(copy_menu_label(t));
      const bool copy = ImGui::Selectable(copy_menu_label(t).c_str());
      probe_item(copy_menu_label(t));
      if (copy) {
        copy_and_toast(app, "text", t.text);
        ImGui::CloseCurrentPopup();
      }
      // Only links get a second entry; addresses and copy items can just be copied here.
      if (t.kind == reading::InlineTarget::Kind::Link) {
        const std::string open = glyph(reading::kBrowserGlyph) + "  Open in browser";
        note_text(open);
        const bool chosen = ImGui::Selectable(open.c_str());
        probe_item(open);
        if (chosen) {
          open_link(app, t.text);
          ImGui::CloseCurrentPopup();
        }
      }
    }
    ImGui::EndPopup();
  }
}

}  // namespace

// Makes the memo of this document the current one and remembers the one before, so scopes can
// nest. A null document turns the memo off for the length of the scope.
DocumentScope::DocumentScope(const std::shared_ptr<const doc::Document>& document)
    : previous_(g_memo) {
  if (!document) {
    g_memo = nullptr;
    return;
  }
  // Forget the memos of documents no longer held anywhere.
  if (g_memos.size() > 64)
    for (auto it = g_memos.begin(); it != g_memos.end();)
      it = it->second.document.expired() ? g_memos.erase(it) : std::next(it);
  Memo& memo = g_memos[document.get()];
  // Covers two cases. A memo just created has an empty weak pointer, and an old one may belong to
  // a dead document whose address has been reused; its maps would then hold keys of freed spans,
  // so it starts over.
  if (memo.document.lock() != document) {
    memo = Memo{};
    memo.document = document;
  }
  g_memo = &memo;
}

// Restores the outer memo, which is right only if scopes end in the reverse order of their start,
// as local variables do.
DocumentScope::~DocumentScope() { g_memo = static_cast<Memo*>(previous_); }

// Without a host the text goes to ImGui's own clipboard and no toast is shown.
void copy_and_toast(mod::App& app, std::string_view label, const std::string& text) {
  if (app.host)
    app.host->set_clipboard(text);
  else
    ImGui::SetClipboardText(text.c_str());
  if (app.host) mod::push_toast(app, reading::copied_toast_text(label, text));
}

// Works in two steps with separate conditions: styling the spans, then breaking them into lines.
// Resizing the window repeats only the second. One invisible button then covers the whole text,
// and the target under the mouse is found from the character at that position.
void show_inline_text(mod::App& app, const std::vector<doc::Span>& spans,
                      const reading::BaseStyle& base, theme::Color color) {
  const Roles r = roles(app.palette);
  const float width = available_width();
  CachedRun scratch;
  CachedRun* cached = &scratch;
  // The address of the span vector is the key, so spans passed here under a DocumentScope have to
  // live as long as its document. With no scope, scratch is filled anew and dropped on return.
  if (g_memo) cached = &g_memo->runs[&spans];
  const ImFont* font = font_for(Family::Proportional, base.size);
  // Colours are stored in the pieces, so a new palette means a new run even when no width changes.
  // The font pointer is compared because the layout holds advances measured with that face.
  if (!cached->laid || cached->color != color || cached->palette != app.palette ||
      cached->base.size != base.size || cached->base.family != base.family ||
      cached->font != font) {
    cached->run = reading::build_inline_run(spans, base, inline_colors(r, color), items_of);
    for (const auto& p : cached->run.pieces) note_text(p.text);
    cached->base = base;
    cached->color = color;
    cached->palette = app.palette;
    cached->font = font;
    // Forces the layout below even if the width is the same, since the old one points to
    // characters of the previous run.
    cached->laid = false;
  }
  if (!cached->laid || cached->layout.wrap_width != width) {
    cached->layout = reading::layout_run(cached->run, width, ImGuiMeasure());
    cached->laid = true;
  }
  const auto& run = cached->run;
  const auto& layout = cached->layout;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The labels "##inline", "hot-menu" and "##inline-menu" are the same for every text; the address
  // of the spans keeps them apart.
  ImGui::PushID(&spans);
  // Reserves the space that draw_run paints on. ImGui does not accept a button of zero size, so an
  // empty text still takes one by one.
  ImGui::InvisibleButton("##inline",
                         ImVec2(std::max(layout.width, 1.0f), std::max(layout.height, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool hovered = ImGui::IsItemHovered();
  const bool left = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
  draw_run(run, layout, origin);
  // Reports only the box of each target's first character, as a target that wraps has no single
  // rectangle. A target starting past the laid-out characters has no box and is passed over.
  for (const auto& t : run.targets) {
    if (t.begin >= layout.chars.size()) continue;
    const auto& c = layout.chars[t.begin];
    const auto& line = layout.lines[c.line];
    probe("target:" + t.text, ImVec2(origin.x + c.x, origin.y + line.y),
          ImVec2(origin.x + c.x + c.width, origin.y + line.y + line.height));
  }

  const reading::InlineTarget* target = nullptr;
  // The mouse position is made relative to the text's origin, the coordinates the layout uses.
  // target stays null over plain text, and the tooltip and the left click below then do nothing.
  if ((hovered || left || right) && !run.targets.empty()) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (auto c = reading::char_at(layout, m.x - origin.x, m.y - origin.y))
      target = reading::target_at(run, *c);
  }
  if (hovered && target) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    std::string tip;
    switch (target->kind) {
      case reading::InlineTarget::Kind::Link:
        tip = target->text;
        break;
      case reading::InlineTarget::Kind::Email:
        tip = "Click to write an email · right-click to copy";
        break;
      case reading::InlineTarget::Kind::Copy:
        tip = std::string(doc::quick_copy_label(target->copy_kind)) + " · click to copy";
        break;
    }
    note_text(tip);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.c_str());
    ImGui::EndTooltip();
  }
  if (left && target) {
    switch (target->kind) {
      case reading::InlineTarget::Kind::Link:
        open_link(app, target->text);
        break;
      case reading::InlineTarget::Kind::Email:
        compose_to(app, target->text);
        break;
      case reading::InlineTarget::Kind::Copy:
        copy_and_toast(app, util::to_lower(doc::quick_copy_label(target->copy_kind)), target->text);
        break;
    }
  }
  if (right) {
    // Saves the position rather than the pointer, because the menu is drawn on later frames, when
    // the run may have been rebuilt. The third target is stored as 3, plain text as 0, and then no
    // menu opens.
    const int index = target ? static_cast<int>(target - run.targets.data()) + 1 : 0;
    ImGui::GetStateStorage()->SetInt(ImGui::GetID("hot-menu"), index);
    if (index) ImGui::OpenPopup("##inline-menu");
  }
  // Called on every frame, not just after a click: an ImGui popup lasts only while its code keeps
  // being submitted. It has to come before PopID to find the same ids.
  inline_context_menu(app, run);
  ImGui::PopID();
}

namespace {

void vertical_bar(ImVec2 top, float height, const Roles& r) {
  theme::fill_rounded_rect(ImGui::GetWindowDrawList(), top, ImVec2(top.x + 3, top.y + height), 1.5f,
                           theme::with_alpha(r.accent, 160), theme::with_alpha(r.accent_alt, 120),
                           false);
}

// Draws nested blocks with numbers counted up from base. Callers choose base from the parent's
// number, and the document name is passed on unchanged.
void blocks_with_spacing(mod::App& app, const std::vector<doc::Block>& blocks, const BlockKey& key,
                         uint64_t base, theme::Color color, float spacing) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, spacing));
  for (size_t i = 0; i < blocks.size(); ++i)
    show_document(app, blocks[i], BlockKey{key.document, base + i}, color);
  ImGui::PopStyleVar();
}

}  // namespace

void show_quote_blocks(mod::App& app, const doc::Quote& quote, const BlockKey& key,
                       theme::Color color) {
  const Roles r = roles(app.palette);
  Frame frame(available_width(), Margins{14, 4, 2, 2}, theme::Color{}, 0);
  // Children of block 3 are numbered from 300, and those of a quote at 301 from 30100. Numbers may
  // still meet those of other blocks; the parent's id on the stack keeps them apart.
  blocks_with_spacing(app, quote.blocks, key, key.number * 100, color, 8);
  frame.end();
  vertical_bar(frame.min(), frame.height(), r);
}

// Sets the marker at the indent for the item's depth and the text beside it, so that wrapped lines
// start under the text and not under the marker.
void show_list_item(mod::App& app, const doc::ListItem& item, const std::string& marker,
                    theme::Color marker_color, theme::Color color) {
  const float indent = reading::list_indent(item.depth);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(start.x + indent, start.y));
  colored_text(marker, Family::Proportional, 14, marker_color);
  const ImVec2 marker_max = ImGui::GetItemRectMax();
  // Drawing the marker has moved the cursor to the next line, so it is set back to the item's top,
  // 4 past the marker's right edge.
  ImGui::SetCursorScreenPos(ImVec2(marker_max.x + 4, start.y));
  ImGui::BeginGroup();
  {
    WidthScope width(std::max(available_width(), 1.0f));
    show_inline_text(app, item.spans, reading::BaseStyle{Family::Proportional, 14}, color);
  }
  ImGui::EndGroup();
}

// Expects list_markers to return one marker per item, as both are read with the same index. The
// group makes the whole list one item for the spacing of the surrounding blocks.
void show_list_items(mod::App& app, const doc::List& list, theme::Color color) {
  if (list.items.empty()) return;
  const Roles r = roles(app.palette);
  const auto markers = reading::list_markers(list);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4));
  ImGui::BeginGroup();
  for (size_t i = 0; i < list.items.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    show_list_item(app, list.items[i], markers[i], r.text_secondary, color);
    ImGui::PopID();
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

// Sets the three buttons flush right on the line of the item before. The cursor's x on entry
// counts as the left edge of the row, so the caller has to put it there.
void table_copy_buttons(mod::App& app, const doc::Table& table, theme::Color muted) {
  const ButtonLook look{Family::Proportional, 11.5f, muted, std::nullopt, std::nullopt, 4, true};
  struct B {
    std::string label, tip, kind;
    std::string (*text)(const doc::Table&);
  } const buttons[] = {
      {"Markdown", "Copy as a Markdown table", "table (Markdown)", doc::table_to_markdown},
      {"CSV", "Copy as CSV", "table (CSV)", doc::table_to_csv},
      {glyph(reading::kCopyGlyph) + "  Copy for Excel",
       "Tab-separated: pastes straight into Excel or Sheets", "table", doc::table_to_tsv},
  };
  float total = 0;
  for (const auto& b : buttons) total += button_width(b.label, look);
  // Two gaps of 2 between three buttons; the spacing pushed below has to match.
  total += 2 * 2;
  const float right = ImGui::GetCursorScreenPos().x + available_width();
  ImGui::SameLine();
  // SameLine has put the cursor behind the summary, and the buttons never start left of that. With
  // a row from 0 to 400 and 250 of buttons they start at 150, but at 180 if the summary reaches
  // that far.
  ImGui::SetCursorScreenPos(ImVec2(std::max(right - total, ImGui::GetCursorScreenPos().x),
                                   ImGui::GetCursorScreenPos().y));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  for (size_t i = 0; i < 3; ++i) {
    if (i) ImGui::SameLine();
    if (styled_button(buttons[i].label, look))
      copy_and_toast(app, buttons[i].kind, buttons[i].text(table));
    tooltip(buttons[i].tip);
  }
  ImGui::PopStyleVar();
}

void show_table_header(mod::App& app, const doc::Table& table, const Roles& r) {
  const float row_left = ImGui::GetCursorScreenPos().x;
  const float width = available_width();
  colored_text(reading::table_summary(table), Family::Proportional, 11.5f, r.text_muted);
  ImGui::SameLine();
  // Back to the left edge, so the buttons' right edge comes out as row_left plus width. SameLine
  // in table_copy_buttons then returns behind the summary.
  ImGui::SetCursorScreenPos(ImVec2(row_left, ImGui::GetCursorScreenPos().y));
  WidthScope scope(width);
  table_copy_buttons(app, table, r.text_muted);
}

// Fills every row to the given number of columns: missing cells are drawn as empty text, and cells
// beyond it are left out. The caller has already opened the table and, if there is a header, its
// row.
void table_cells(mod::App& app, const doc::Table& table, const Roles& r, size_t columns) {
  auto cell = [&](const std::string& text, bool header, size_t column) {
    theme::Color color = r.text;
    Family family = Family::Proportional;
    float size = 13;
    if (header) {
      family = Family::Medium;
      size = 12.5f;
      color = r.text_secondary;
    } else {
      // numeric can be shorter than the table is wide; columns without an entry count as text.
      if (column < table.numeric.size() && table.numeric[column]) family = Family::Medium;
      // This search runs for each body cell on every frame with no memo, so the cheap length test
      // comes first and spares long cells.
      if (text.size() < 40 && !doc::detect_quick_copies(text).empty()) color = r.accent_strong;
    }
    colored_text(text, family, size, color);
    probe_item("cell:" + text);
    // Headers and empty cells do not react to the mouse.
    if (!header && !text.empty() && ImGui::IsItemHovered()) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 3, a.y - 3), ImVec2(b.x + 3, b.y + 3),
                                          theme::im(theme::with_alpha(r.accent, 90)), 4);
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      tooltip("Click to copy cell");
      if (ImGui::IsItemClicked()) copy_and_toast(app, "cell", text);
    }
  };
  if (table.header) {
    for (size_t c = 0; c < columns; ++c) {
      ImGui::TableNextColumn();
      cell(c < table.header->size() ? (*table.header)[c] : std::string(), true, c);
    }
  }
  for (const auto& row : table.rows) {
    ImGui::TableNextRow();
    for (size_t c = 0; c < columns; ++c) {
      ImGui::TableSetColumnIndex(static_cast<int>(c));
      cell(c < row.size() ? row[c] : std::string(), false, c);
    }
  }
}

void show_table_grid(mod::App& app, const doc::Table& table, const BlockKey& key, const Roles& r,
                     size_t columns) {
  if (columns == 0) return;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(11, 3.5f));
  ImGui::PushID(static_cast<int>(key.number));
  // The number of columns declared, set up and filled has to be the same, so the limit of 64
  // applies in all three places. Of 70 columns the last 6 are not drawn, but the copy buttons
  // still get the full table.
  if (ImGui::BeginTable("grid", static_cast<int>(std::min<size_t>(columns, 64)),
                        ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
    for (size_t c = 0; c < std::min<size_t>(columns, 64); ++c)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 0);
    if (table.header) ImGui::TableNextRow();
    table_cells(app, table, r, std::min<size_t>(columns, 64));
    ImGui::EndTable();
  }
  ImGui::PopID();
  ImGui::PopStyleVar();
}

// Stacks a header with the copy buttons, a dividing line and a child area that scrolls sideways,
// all in one outline. The child's height is remembered from frame to frame.
void show_table_block(mod::App& app, const doc::Table& table, const BlockKey& key) {
  const Roles r = roles(app.palette);
  const size_t columns = reading::table_column_count(table);
  const float width = available_width();
  Frame outer(width, Margins{}, r.card, 10, r.border, 1);
  {
    // The inner braces end the header's frame before the cursor is read for the dividing line.
    Frame header(width, Margins{12, 6, 5, 5}, theme::Color{}, 0);
    show_table_header(app, table, r);
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Placed half the item spacing above the cursor, in the middle of the gap below the header.
  ImGui::GetWindowDrawList()->AddLine(
      ImVec2(p.x, p.y - ImGui::GetStyle().ItemSpacing.y / 2),
      ImVec2(p.x + width, p.y - ImGui::GetStyle().ItemSpacing.y / 2), theme::im(r.border), 1);
  ImGui::PushID(static_cast<int>(key.number));
  // The toolkit's child areas need a height: last frame's content height,
  // or an estimate from the rows on the first.
  const ImGuiID measured = ImGui::GetID("tbl-height");
  // Text height plus the cell padding of 3.5 above and below, plus 3 more. At zoom 1 a row is 23,
  // so ten rows and a header are estimated at 14 + 11 * 23 = 267.
  const float row_h = 13 * ImGuiMeasure::zoom_factor() + 7 + 3;
  const float estimate =
      6 + 8 + row_h * static_cast<float>(table.rows.size() + (table.header ? 1 : 0));
  float height = ImGui::GetStateStorage()->GetFloat(measured, estimate);
  // Inside the outline: a child area is drawn over its parent.
  ImGui::SetCursorScreenPos(
      ImVec2(ImGui::GetCursorScreenPos().x + 1, ImGui::GetCursorScreenPos().y));
  // The width is 2 less than the frame's, one for each side of the outline. With NoScrollWithMouse
  // the wheel is passed on to the parent, so the message keeps scrolling while the mouse is over a
  // table.
  ImGui::BeginChild("tbl", ImVec2(std::max(width - 2, 1.0f), std::min(height, 20000.0f)), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground);
  ImGui::SetCursorPos(ImVec2(12, 6));
  show_table_grid(app, table, key, r, columns);
  // Has to be read while the child is still the current window. The scrollbar's height is added
  // only when the content is wider than the area, as the bar would otherwise cover the last row.
  height = ImGui::GetCursorPosY() + 8 +
           (ImGui::GetScrollMaxX() > 0 ? ImGui::GetStyle().ScrollbarSize : 0);
  ImGui::EndChild();
  // After EndChild the parent's storage is current again, the one the height was read from above.
  // Saved inside the child, it would not be found on the next frame.
  ImGui::GetStateStorage()->SetFloat(measured, height);
  ImGui::PopID();
  outer.end();
}

void code_copy_button(mod::App& app, const std::string& text, const Roles& r) {
  const ButtonLook look{
      Family::Proportional, 11.5f, r.text_secondary, std::nullopt, std::nullopt, 4, true};
  const std::string label = glyph(reading::kCopyGlyph) + "  Copy";
  const float right = ImGui::GetCursorScreenPos().x + available_width();
  ImGui::SameLine();
  // Flush right like the table's buttons, but never left of the end of the title.
  ImGui::SetCursorScreenPos(
      ImVec2(std::max(right - button_width(label, look), ImGui::GetCursorScreenPos().x),
             ImGui::GetCursorScreenPos().y));
  if (styled_button(label, look)) copy_and_toast(app, "code", text);
}

void show_code_block(mod::App& app, const doc::Code& code, const BlockKey& key) {
  const Roles r = roles(app.palette);
  const float width = available_width();
  Frame frame(width, Margins{12, 8, 6, 10}, r.code_bg, 10, r.border, 1);
  {
    const float left = ImGui::GetCursorScreenPos().x;
    colored_text(glyph(reading::kCodeGlyph) + "  Code", Family::Proportional, 11.5f, r.text_muted);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    WidthScope scope(frame.inner_width());
    code_copy_button(app, code.text, r);
  }
  ImGui::PushID(static_cast<int>(key.number));
  // One more than the number of line breaks: "a\nb" is two lines, and an empty text is one.
  const size_t lines =
      static_cast<size_t>(std::count(code.text.begin(), code.text.end(), '\n')) + 1;
  const float line_h = 12.5f * ImGuiMeasure::zoom_factor() + 1;
  // The height follows from the line count, so no remembered value is needed: ten lines at zoom 1
  // give 10 * 13.5 + 18 = 153.
  const float height = std::min(line_h * static_cast<float>(lines) + 18, 20000.0f);
  ImGui::BeginChild("code", ImVec2(frame.inner_width(), height), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoBackground);
  colored_text(code.text, Family::Monospace, 12.5f, r.text);
  ImGui::EndChild();
  ImGui::PopID();
  frame.end();
}

namespace {

// The texture of the picture at `src` once its bytes are in and decoded;
// nothing while it has none (held back, asked for, failed, not found,
// decoding or broken), and the view draws the placeholder in its place.
std::optional<images::Texture> picture_texture(mod::App& app,
                                               const reading::PictureContext& context,
                                               std::string_view src, size_t cid_position) {
  // Lets picture_for be called in the same way when there is no engine.
  static const util::Sender<engine::FastCommand> kNoEngine;
  const images::PictureRef ref{context.message_id, context.attachments, src, cid_position,
                               context.remote_allowed};
  const auto state =
      images::picture_for(app.pictures, ref, app.engine ? app.engine->fast : kNoEngine);
  if (!state || !state->ready()) return std::nullopt;
  // The key is made from the same ref as the state, so the texture belongs to the bytes just
  // found.
  const auto key = images::picture_key(ref);
  if (!key) return std::nullopt;
  const images::Texture texture = images::texture_for(app.pictures, *key, *state);
  if (texture.kind != images::Texture::Kind::Ready) return std::nullopt;
  return texture;
}

}  // namespace

// Takes the real size once a texture is ready and the placeholder's size until then, so the blocks
// below can move when a picture arrives. Without a picture context it draws nothing.
void show_picture(mod::App& app, const doc::Image& image) {
  if (!app.reading.pictures) return;
  reading::PictureContext& context = *app.reading.pictures;
  // The team's own tracking pixels take no space and get no placeholder. This needs the store for
  // the base address, so without one the test is skipped.
  if (app.store && team::is_tracking_pixel_url(image.src, team::base_url(*app.store))) return;
  size_t cid_position = 0;
  // Counts "cid:" pictures in drawing order, ready or not: the third one gets position 2. Blocks
  // out of sight have to advance the same counter, which show_document does with cid_pictures.
  if (image.src.starts_with("cid:")) cid_position = context.cid_position++;
  const Roles r = roles(app.palette);
  const float available = available_width();
  const auto texture = picture_texture(app, context, image.src, cid_position);
  const auto size =
      texture ? reading::picture_size(image, available, static_cast<float>(texture->width),
                                      static_cast<float>(texture->height))
              : reading::placeholder_size(image, available);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 end(at.x + size.width, at.y + size.height);
  ImGui::PushID(&image);
  // Takes the space and the mouse first; the picture or its placeholder is then painted over it.
  // At least 1 by 1, as ImGui refuses an empty button.
  ImGui::InvisibleButton("##picture",
                         ImVec2(std::max(size.width, 1.0f), std::max(size.height, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  const bool clicked = ImGui::IsItemClicked();
  probe_item("picture:" + image.src);
  ImGui::PopID();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (texture) {
    dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->id)), at, end,
                        ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 2);
  } else {
    dl->AddRect(at, end, theme::im(r.border), 4);
    // The loading glyph is kept for web pictures that are allowed to load; any other placeholder
    // shows the hidden glyph.
    const char32_t g = context.remote_allowed && image.src.starts_with("http")
                           ? reading::kLoadingPictureGlyph
                           : reading::kHiddenPictureGlyph;
    const std::string text =
        glyph(g) + "  " + (image.alt.empty() ? std::string("Picture") : image.alt);
    note_text(text);
    ImFont* font = font_for(Family::Proportional, 12);
    const float px = 12 * ImGuiMeasure::zoom_factor();
    const float wrap = std::max(size.width - 12, 1.0f);
    const ImVec2 text_size = font->CalcTextSizeA(px, FLT_MAX, wrap, text.c_str());
    // Text taller than the box would start above its top edge because it is centred, so it is cut
    // to the box.
    dl->PushClipRect(at, end, true);
    dl->AddText(font, px, ImVec2(at.x + 6, at.y + (size.height - text_size.y) / 2),
                theme::im(r.text_muted), text.c_str(), nullptr, wrap);
    dl->PopClipRect();
  }
  // A link comes before the alternative text: the tooltip then shows where a click leads.
  if (image.link) {
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      note_text(*image.link);
      // Passed through "%s" because addresses often contain percent signs, which would be read as
      // format codes.
      ImGui::SetTooltip("%s", image.link->c_str());
    }
    if (clicked) open_link(app, *image.link);
  } else if (hovered && !image.alt.empty()) {
    note_text(image.alt);
    ImGui::SetTooltip("%s", image.alt.c_str());
  }
}

// Draws each column from the same top edge, 16 apart, and remembers the lowest bottom edge.
// ImGui's own cursor follows only the last column, so the space is claimed again at the end.
void show_columns(mod::App& app, const doc::Columns& columns, const BlockKey& key,
                  theme::Color color) {
  if (columns.columns.empty()) return;
  const auto widths = reading::column_widths(columns, available_width());
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float x = start.x, bottom = start.y;
  for (size_t c = 0; c < columns.columns.size(); ++c) {
    ImGui::SetCursorScreenPos(ImVec2(x, start.y));
    ImGui::PushID(static_cast<int>(c));
    ImGui::BeginGroup();
    {
      WidthScope width(widths[c]);
      // Column 1 of block 2 starts at 2050. A column with more than 50 blocks runs into the
      // numbers of the next, which the column index on the id stack keeps apart.
      blocks_with_spacing(app, columns.columns[c], key, key.number * 1000 + c * 50, color, 5);
    }
    ImGui::EndGroup();
    ImGui::PopID();
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    x += widths[c] + 16;
  }
  ImGui::SetCursorScreenPos(start);
  // One item over all columns puts the next block below the tallest. Widths of 200 and 300 leave x
  // at 532 past the start; without the last gap the item is 516 wide.
  ImGui::Dummy(ImVec2(std::max(x - 16 - start.x, 1.0f), std::max(bottom - start.y, 1.0f)));
}

namespace {

// Counts the "cid:" pictures that drawing this block would pass, with a work list instead of
// recursion. It looks into quotes and columns, the kinds that hold other blocks; a new kind of
// that sort has to be added here as well, or later pictures get wrong positions.
uint64_t cid_pictures(const doc::Block& block) {
  uint64_t n = 0;
  std::vector<const doc::Block*> work{&block};
  while (!work.empty()) {
    const doc::Block* b = work.back();
    work.pop_back();
    if (const auto* image = b->get<doc::Image>()) {
      n += image->src.starts_with("cid:") ? 1 : 0;
    } else if (const auto* quote = b->get<doc::Quote>()) {
      for (const auto& inner : quote->blocks) work.push_back(&inner);
    } else if (const auto* columns = b->get<doc::Columns>()) {
      for (const auto& column : columns->columns)
        for (const auto& inner : column) work.push_back(&inner);
    }
  }
  return n;
}

}  // namespace

void show_document(mod::App& app, const doc::Block& block, const BlockKey& key,
                   theme::Color color) {
  // The enclosing block's id goes on the id stack first: numbers of nested
  // blocks can meet those of top-level ones.
  ImGui::PushID(static_cast<int>(key.number));
  // PushID takes an int, so the upper half goes on separately. Nested numbers grow by factors of
  // 100 and 1000 and can pass 32 bits, where 5 and 2^32 + 5 would otherwise look the same.
  ImGui::PushID(static_cast<int>(key.number >> 32));
  // A block out of sight takes the height it had when last drawn and draws
  // nothing, so a long message costs little per frame away from the view.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID height_id = ImGui::GetID("##height");
  // -1 means not drawn yet, so a block is drawn at least once wherever it lies. If its height
  // changes while it is out of sight, the old value serves until it comes into view again.
  const float known = storage->GetFloat(height_id, -1);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = available_width();
  if (known > 0 && !ImGui::IsRectVisible(at, ImVec2(at.x + width, at.y + known))) {
    // Inline pictures are matched by their position in drawing order.
    if (app.reading.pictures) app.reading.pictures->cid_position += cid_pictures(block);
    ImGui::Dummy(ImVec2(1, known));
    ImGui::PopID();
    ImGui::PopID();
    return;
  }
  ImGui::BeginGroup();
  // Picks the drawing function by the block's type at compile time; a type without a branch would
  // compile and draw nothing.
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, doc::Paragraph>) {
          show_inline_text(app, b.spans, reading::BaseStyle{Family::Proportional, 14}, color);
        } else if constexpr (std::is_same_v<T, doc::Heading>) {
          // Levels 1 to 3 have sizes of their own; any other value gets 15.
          const float size = b.level == 1   ? 20.0f
                             : b.level == 2 ? 18.0f
                             : b.level == 3 ? 16.0f
                                            : 15.0f;
          show_inline_text(app, b.spans, reading::BaseStyle{Family::Bold, size}, color);
        } else if constexpr (std::is_same_v<T, doc::List>) {
          show_list_items(app, b, color);
        } else if constexpr (std::is_same_v<T, doc::Table>) {
          show_table_block(app, b, key);
        } else if constexpr (std::is_same_v<T, doc::Code>) {
          show_code_block(app, b, key);
        } else if constexpr (std::is_same_v<T, doc::Quote>) {
          show_quote_blocks(app, b, key, color);
        } else if constexpr (std::is_same_v<T, doc::Rule>) {
          ImGui::Separator();
        } else if constexpr (std::is_same_v<T, doc::Image>) {
          show_picture(app, b);
        } else if constexpr (std::is_same_v<T, doc::Columns>) {
          show_columns(app, b, key, color);
        }
      },
      block.value);
  ImGui::EndGroup();
  // After EndGroup the last item is the whole block, so this is its full height. A block that drew
  // nothing saves 0, fails the test above and simply takes the normal path each time.
  storage->SetFloat(height_id, ImGui::GetItemRectSize().y);
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace ui::richview
