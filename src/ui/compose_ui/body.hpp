// The body area of a compose window and the editor header above it: the
// Markdown editor with its keyboard commands, snippet shortcuts and list
// continuation, the formatting toolbar and its menus, the Preview/Write
// switch, the preview, the signature picker and the quoted text. Every edit
// goes through ui::format::toolbar_action.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/policy.hpp"
#include "settings/signatures.hpp"
#include "settings/snippets.hpp"
#include "ui/compose/state.hpp"
#include "ui/format/toolbar.hpp"
#include "ui/mod/app.hpp"
#include "ui/sigs/choices.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::compose {

// The user's and the team's snippets, read again once the list is 5 whole
// seconds old; a reader keeps its list across a refresh.
std::shared_ptr<const std::vector<settings::Snippet>> cached_snippets(mod::App& app);

// When ";shortcut" and one white-space character were just typed before the
// caret: both are replaced by that snippet, filled for this message.
bool expand_snippet_shortcut(ComposeState& state, const std::vector<settings::Snippet>& list,
                             const std::vector<store::Mailbox>& mailboxes);

// Enter just put a line feed before the caret: continues or ends a list item
// in its place. False leaves the line feed.
bool continue_list_after_enter(ComposeState& state);

// The Signatures page's list of choices, with "No signature" for none.
using SignatureOption = sigs::SignatureChoice;
std::vector<SignatureOption> signature_options(const settings::Prefs& prefs,
                                               const settings::Policy& policy);
// The label shown for the choice: "No signature" for an id not offered.
std::string signature_label(const std::vector<SignatureOption>& options, std::string_view choice);
// The organisation locks the signature.
bool signature_managed(const settings::Policy& policy);
// A change of the sending mailbox picks that mailbox's signature unless one
// was picked by hand.
void follow_sending_mailbox(const store::Store& store, ComposeState& state);

// The Send bar's follow-up lengths, in menu order.
struct FollowUpChoice {
  const char* label;
  int64_t seconds;
};
inline constexpr FollowUpChoice kFollowUpChoices[] = {
    {"Off", 0}, {"1 day", 86400}, {"2 days", 172800}, {"3 days", 259200}, {"1 week", 604800}};
// The follow-up menu of one compose window; false once it closed.
bool show_followup_menu(mod::App& app, ComposeState& state);

// One glyph button of the toolbar, 28 by 26; disabled: greyed and never
// clicked.
bool toolbar_button(const theme::Palette& palette, bool enabled, const char* glyph,
                    std::string_view hover);

// The assistant's "Draft with AI" button, shown only while the assistant is
// allowed; empty until the assistant fills it.
extern std::function<void(mod::App&, ComposeState&)> draft_with_ai_button;
// The assistant's draft of one compose window, each frame above the body:
// the streamed text applied, its bar and its pop-up; empty until filled.
extern std::function<void(mod::App&, ComposeState&)> ai_draft_dialog;

// Puts the selection into the editor (with the caret at its end) and gives
// it the keyboard; the editor takes it when next drawn.
void apply_pending_selection(ImGuiID editor, size_t start, size_t end);

// The Heading menu: three heading sizes and "Normal text".
void heading_menu(const theme::Fonts& fonts, std::optional<format::FormatAction>& action);
// The formatting help's menu: the Markdown switch (also stored as the default
// for new windows), the Markdown quick reference and what recipients see.
void formatting_help(mod::App& app, const theme::Fonts& fonts, ComposeState& state);
// The quick reference's examples are drawn in this, readable on the pop-up.
theme::Color example_colour(const theme::Palette& p);

// The editor header row: the formatting toolbar and the Preview/Write group.
// A chosen command is left in `action`.
void show_editor_header(mod::App& app, const theme::Fonts& fonts, ComposeState& state,
                        std::optional<format::FormatAction>& action);
// The body area under it, with the editor id the form gives it; true when
// the editor has the keyboard.
bool show_body_editor(mod::App& app, const theme::Fonts& fonts, ComposeState& state,
                      ImGuiID editor);

}  // namespace ui::compose
