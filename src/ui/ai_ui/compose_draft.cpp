/*
 * Lets the assistant write into a compose window's body and lets the user take that back.
 * submit_draft keeps the body in `before` and starts a job; apply_draft copies the job's text into
 * the body while it runs; stopping, undoing and trying again build on the kept text. draft_dialog
 * drives this once a frame: it applies the job first, then shows the bar while `job` or `before`
 * is set, then the prompt box while `open` is set. The state lives in
 * `ComposeState::assist_draft`, so separate messages can be drafted independently.
 */
#include "ui/ai_ui/compose_draft.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "ai/prompt.hpp"
#include "store/messages.hpp"
#include "ui/ai_ui/assistant_settings.hpp"
#include "ui/ai_ui/connection.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_ui/summary.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::ai_ui {

namespace {

using compose::ComposeState;

constexpr float kPromptWidth = 380;

// `reply` pairs the kind with a message ID. An empty ID makes this and is_forward both false, so
// the message is handled as a new one.
bool is_reply(const ComposeState& s) {
  return s.reply && !s.reply->second.empty() && s.reply->first != model::ReplyKind::Forward;
}
bool is_forward(const ComposeState& s) {
  return s.reply && !s.reply->second.empty() && s.reply->first == model::ReplyKind::Forward;
}
bool blank(std::string_view text) { return util::trim_white_space(text).empty(); }

// The cast matters for text beyond ASCII: where char is signed, the bytes of an accented letter
// are negative, and std::isspace is undefined for those.
std::string without_leading_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return std::string(text.substr(i));
}
std::string without_trailing_space(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
  return std::string(text.substr(0, n));
}

ImFont* medium() {
  const theme::Fonts* f = dialogs::settings_fonts();
  return f ? f->medium : nullptr;
}

// How wide widgets::button draws a label, for laying buttons out from a
// right edge.
float button_width(std::string_view label, ImFont* font = nullptr, float size = 0) {
  if (!font) font = ImGui::GetFont();
  const float at = size > 0 ? size : ImGui::GetFontSize();
  const std::string text(label);
  // The limits of FLT_MAX and 0 rule out wrapping, so this is the width of the label on one line
  // plus the padding on both sides.
  return font->CalcTextSizeA(at, FLT_MAX, 0, text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// Moves the next item to `x` (window coordinates) on the line just drawn,
// or right after the last item when that lies further right.
void same_line_at(float x) {
  ImGui::SameLine();
  // The first SameLine leaves the cursor just after the last item. If that is 308, an `x` of 400
  // moves the next item to 400, while an `x` of 250 is ignored so that the two don't overlap.
  if (x > ImGui::GetCursorPosX()) ImGui::SameLine(x);
}

// Restoring also ends the draft: with `before` cleared and no job, draft_dialog stops drawing the
// bar. With nothing kept the body becomes empty, so callers must know that `before` is set or that
// the body may be cleared.
void restore_before(ComposeState& s) {
  s.body = s.assist_draft.before.value_or("");
  s.assist_draft.before.reset();
}

void draft_bar(mod::App& app, ComposeState& s) {
  auto& d = s.assist_draft;
  const auto& p = app.palette;
  const bool running = d.job.has_value();
  const std::string suffix = d.model.empty() ? "" : " with " + d.model;
  ImGui::PushID("ai-draft-bar");
  // The actions sit at the bar's right edge.
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  ImGui::AlignTextToFramePadding();  // the status on the buttons' line
  if (running) {
    widgets::spinner(11, p.text_muted);
    ImGui::SameLine();
    widgets::text("Drafting" + suffix + "\xe2\x80\xa6", p.text_muted);
    same_line_at(right - button_width("Stop"));
    if (quiet_button("Stop", p.accent_text)) stop_draft(app, s);
  } else {
    widgets::text(std::string(theme::icon::kSparkles) + "  Drafted" + suffix +
                      ". Read it through before you send.",
                  p.text_muted);
    // The start that makes the three buttons end at the right edge: for an edge at 600, widths of
    // 24, 40 and 70 and gaps of 8, it is 600 - 134 - 16 = 450.
    same_line_at(right - button_width(theme::icon::kClose) - button_width("Undo") -
                 button_width("Try again") - 2 * gap);
    if (quiet_button(theme::icon::kClose, p.text_muted, "Keep the draft and hide this"))
      d.before.reset();
    ImGui::SameLine();
    // Undo is offered once the job has ended; while it runs, a restored body would be overwritten
    // by the next apply_draft.
    if (quiet_button("Undo", p.accent_text, "Put back what was here before")) undo_draft(s);
    ImGui::SameLine();
    if (quiet_button("Try again", p.accent_text, "Change what you asked for and draft again"))
      try_draft_again(s);
  }
  ImGui::PopID();
}

// Sets `submit` and leaves the sending to draft_dialog, which also takes Ctrl+Enter into account.
void prompt_box(mod::App& app, ComposeState& s, bool& submit) {
  auto& d = s.assist_draft;
  const auto& p = app.palette;
  widgets::text(std::string(theme::icon::kSparkles) + "  Draft with AI", std::nullopt, medium(),
                13.5f);
  ImGui::Dummy(ImVec2(0, 4));
  // A one-time request, cleared as it is met; otherwise the box would take the keyboard back every
  // frame. The focus call applies to the next widget, so it has to come before the input box.
  if (d.focus) {
    d.focus = false;
    ImGui::SetKeyboardFocusHere();
  }
  const float box_left = ImGui::GetCursorPosX();
  const char* hint = is_reply(s) ? "What do you want to say? Leave empty for a suggested reply."
                                 : "What should this message say?";
  // The toolkit's multi-line box draws no hint and paints over what this
  // window draws: its fill and the hint go here beneath a see-through box.
  // The outline shows where to type where fields are the window's colour.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 box_min = ImGui::GetCursorScreenPos();
  const ImVec2 box_size(kPromptWidth, ImGui::GetTextLineHeight() * 3 + 8);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(box_min, ImVec2(box_min.x + box_size.x, box_min.y + box_size.y),
                    ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
  if (d.prompt.empty())
    dl->AddText(ImVec2(box_min.x + style.FramePadding.x, box_min.y + style.FramePadding.y),
                IM_COL32(p.text_faint.r, p.text_faint.g, p.text_faint.b, 255), hint);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::InputTextMultiline("##ai-prompt", &d.prompt, box_size);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "ai-prompt", hint);
  if (is_reply(s)) {
    ImGui::Dummy(ImVec2(0, 4));
    for (size_t i = 0; i < std::size(kQuickAnswers); ++i) {
      if (i > 0) ImGui::SameLine(0, 4);
      if (widgets::button(kQuickAnswers[i].label, kQuickAnswers[i].instruction)) {
        // The instruction becomes the prompt before submitting, so submit_draft sends it like
        // typed text and "Try again" later shows it for editing.
        d.prompt = kQuickAnswers[i].instruction;
        submit = true;
      }
    }
  }
  ImGui::Dummy(ImVec2(0, 8));
  const auto model = selected_model(app);
  // Three states: a model is known, the last connection attempt failed, or the answer is still
  // awaited.
  const std::string using_text =
      model ? "Using " + model->name
            : (app.assist.connection.error ? std::string("Not connected")
                                           : std::string("Connecting\xe2\x80\xa6"));
  if (quiet_button(using_text, p.text_muted, "Choose the model in Settings \xe2\x96\xb8 Assistant")) {
    app.settings_open = true;
    app.settings_tab = mod::SettingsTab::Assistant;
  }
  // Cancel and Draft end at the box's right edge, Draft last.
  const float draft_width = button_width("Draft", medium(), 13);
  same_line_at(box_left + kPromptWidth - draft_width - ImGui::GetStyle().ItemSpacing.x -
               button_width("Cancel"));
  if (widgets::button("Cancel", {})) d.open = false;
  ImGui::SameLine();
  if (widgets::button(
          "Draft", "Ctrl+Enter",
          {.fill = p.accent, .text_colour = theme::rgb(0xffffff), .font = medium(), .size = 13}))
    submit = true;
  widgets::text(
      fmt::format("Sends this conversation to {}.", privacy_destination(effective_engine(app))),
      p.text_faint);
}

}  // namespace

void compose_draft_button(mod::App& app, ComposeState& s) {
  if (assistant_off(app)) return;
  auto& d = s.assist_draft;
  const auto& p = app.palette;
  // Taken before the button is placed, because that moves the cursor; the fill, the icon and the
  // pop-up's position are all worked out from it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##ai-draft", ImVec2(30, 26));
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, theme::icon::kSparkles,
                          "Draft with AI: write this message for you to review");
  widgets::hover_text("Draft with AI: write this message for you to review");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + 30, at.y + 26);
  // The invisible button draws nothing itself, and whether it is held or hovered is known only
  // once it has been placed, so the background and icon are drawn afterwards at the same spot.
  if (d.open || ImGui::IsItemActive())
    dl->AddRectFilled(at, end, IM_COL32(p.accent.r, p.accent.g, p.accent.b, 50), 6);
  else if (ImGui::IsItemHovered())
    dl->AddRectFilled(at, end, IM_COL32(p.hover.r, p.hover.g, p.hover.b, 255), 6);
  const theme::Fonts* f = dialogs::settings_fonts();
  ImFont* icons = f && f->icons_small ? f->icons_small : ImGui::GetFont();
  const ImVec2 extent = icons->CalcTextSizeA(15, 1e9f, 0, theme::icon::kSparkles);
  // Centres the icon in the 30 by 26 button: one 16 wide starts (30 - 16) / 2 = 7 from the left.
  dl->AddText(icons, 15, ImVec2(at.x + (30 - extent.x) / 2, at.y + (26 - extent.y) / 2),
              IM_COL32(p.text.r, p.text.g, p.text.b, 255), theme::icon::kSparkles);
  // Ignored while a job runs, so the prompt box can't open and a second job can't start over the
  // first.
  if (clicked && !d.job) {
    d.open = !d.open;
    d.position = std::pair{at.x, end.y + 4};
    if (d.open) d.focus = true;
  }
}

void apply_draft(mod::App& app, ComposeState& s) {
  auto& d = s.assist_draft;
  if (!d.job) return;
  const auto it = app.assist.ai_jobs.find(*d.job);
  // The job is no longer in the table, so nothing more can arrive; forgetting it ends the
  // "Drafting" state.
  if (it == app.assist.ai_jobs.end()) {
    d.job.reset();
    return;
  }
  const mod::AiJob& job = it->second;
  d.model = job.model;
  // The job's text replaces the body whole and isn't appended, so repeated calls don't double it.
  // Until the first text arrives the old body stays in view.
  if (!job.text.empty()) s.body = without_leading_space(job.text);
  if (!job.done) return;
  // `job` refers into the map, and erasing the entry ends its life, so the error is copied out
  // first.
  const std::optional<std::string> error = job.error;
  app.assist.ai_jobs.erase(it);
  d.job.reset();
  // Left until the job is done: a space at the end of unfinished text may be the one before the
  // next word.
  s.body = without_trailing_space(s.body);
  if (error) {
    s.error = *error;
    // A failed draft is dropped, partial text included, in favour of what stood there before; the
    // error is what remains to see.
    if (d.before) restore_before(s);
  } else if (!blank(s.body)) {
    // Start and end are equal, so this is a cursor after the last character and not a selection.
    // `before` stays set on this path, which keeps the bar and its Undo in place.
    const size_t end = util::char_count(s.body);
    s.restore_selection = compose::Selection{end, end};
  } else {
    restore_before(s);
  }
}

bool submit_draft(mod::App& app, ComposeState& s) {
  auto& d = s.assist_draft;
  std::optional<std::string> thread;
  // Replies and forwards both quote their message's thread. If the message can't be read from the
  // store, `thread` stays unset and the request must stand on the prompt or the body.
  if (s.reply && !s.reply->second.empty() && app.store)
    if (auto m = store::get_message(*app.store, s.reply->second); m.ok() && m->has_value())
      thread = thread_for_prompt(app, **m);
  // Refused only when all three are missing: a reply whose message was found may have an empty
  // prompt, and a new message with a blank prompt but some text in its body goes ahead too.
  if (!thread && blank(d.prompt) && blank(s.body)) {
    s.error = "Say what the message should be about, then choose Draft.";
    return false;
  }
  ai::DraftPromptInput in;
  in.thread = thread;
  in.user_name = prompt_user_name(app, s.from_mailbox);
  in.to = s.to;
  in.subject = s.subject;
  in.instruction = d.prompt;
  in.draft = s.body;
  in.forward = is_forward(s);
  in.markdown = s.markdown;
  const ai::DraftPrompt prompt = ai::build_draft_prompt(in);
  // Kept before the job starts, since apply_draft overwrites the body from then on. After "Try
  // again", which restores first, this is once more the text from before the earlier draft.
  d.before = s.body;
  d.model.clear();
  d.job = start_ai_job(app, prompt.system, prompt.user);
  d.open = false;
  s.error.reset();
  return true;
}

void stop_draft(mod::App& app, ComposeState& s) {
  auto& d = s.assist_draft;
  if (d.job) stop_ai_job(app, *d.job);
  // With the job forgotten, apply_draft leaves the body alone from here on. Partial text stays,
  // and so does `before`, so the bar can still undo it; a blank body is put back at once.
  d.job.reset();
  if (blank(s.body)) restore_before(s);
}

void undo_draft(ComposeState& s) { restore_before(s); }

void try_draft_again(ComposeState& s) {
  // Restored first, so that the new request is built from the earlier text and not from the
  // rejected draft. The prompt isn't cleared, so the box reopens with the previous wording.
  restore_before(s);
  s.assist_draft.open = true;
  s.assist_draft.focus = true;
}

void draft_dialog(mod::App& app, ComposeState& s) {
  auto& d = s.assist_draft;
  // Runs before anything is drawn, so a job that finished since the last frame already shows the
  // "Drafted" bar, or none after a failure.
  apply_draft(app, s);
  if (d.job || d.before) {
    const auto& p = app.palette;
    // The background counts as dark when its channels average below 128: (40, 40, 40) sums to 120,
    // under 384, and gets the stronger tint of 26; (250, 250, 250) sums to 750 and gets 16.
    const bool dark = p.background.r + p.background.g + p.background.b < 3 * 128;
    ImGui::PushStyleColor(ImGuiCol_ChildBg,
                          IM_COL32(p.accent.r, p.accent.g, p.accent.b, dark ? 26 : 16));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 4));
    ImGui::BeginChild("##ai-draft-bar", ImVec2(0, ImGui::GetFrameHeight() + 8), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
    draft_bar(app, s);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
  }
  if (!d.open) return;
  // Starts a listing if none was ever started. Testing `started` and not just the missing model
  // keeps a failed connection from being retried every frame while the box is open.
  if (!selected_model(app) && !app.assist.connection.started) start_model_listing(app);
  const ImVec2 anchor = d.position ? ImVec2(d.position->first, d.position->second)
                                   : ImVec2(ImGui::GetWindowPos().x + 20,
                                            ImGui::GetWindowPos().y + 80);
  ImGui::SetNextWindowPos(anchor);
  // Carries the message's ID, so two messages with the box open get separate ImGui windows.
  const std::string id = fmt::format("##ai-draft-{}", s.id);
  bool submit = false;
  // Its own margins: a pop-out window draws its content without any, and
  // the pop-up's text ran along its outline.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
  ImGui::Begin(id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // Begin has read the padding by now; popping here keeps it from reaching windows opened by the
  // contents.
  ImGui::PopStyleVar();
  prompt_box(app, s, submit);
  // These calls answer for the current window, so they must stay between Begin and End.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const auto& io = ImGui::GetIO();
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt)
    d.open = false;
  if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) submit = true;
  if (ImGui::IsMouseClicked(0)) {
    const ImVec2 m = io.MousePos;
    const bool inside = m.x >= min.x - 4 && m.y >= min.y - 4 && m.x <= min.x + size.x + 4 &&
                        m.y <= min.y + size.y + 4;
    const float dx = m.x - anchor.x, dy = m.y - anchor.y;
    // Clicks near the anchor don't close the box, because the button that opened it sits just
    // above. Its centre is 15 across and 17 up: 225 + 289 = 514, within 34 * 34 = 1156. Closing on
    // the press there would let the button's own toggle, on release, open the box again.
    if (!inside && dx * dx + dy * dy > 34.0f * 34.0f) d.open = false;
  }
  ImGui::End();
  // Quick answers, the Draft button and Ctrl+Enter meet in this one flag, so a frame starts at
  // most one job. A refused request returns before `open` is cleared, so submitting alone doesn't
  // close the box then.
  if (submit) (void)submit_draft(app, s);
}

}  // namespace ui::ai_ui
