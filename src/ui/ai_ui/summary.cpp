/*
 * Decides whether a message deserves a thread summary, runs that summary as an assistant job and
 * draws its text as it arrives. start_summary builds the prompt, starts the job and records its id
 * under the message's id in `summary_jobs`; reading_pane_ai_bar follows that id into `ai_jobs`
 * each frame and draws what it finds. The panel's buttons don't act while drawing: they set flags
 * in a PanelRequests, and the bar carries them out once the panel is finished. Both maps live in
 * `app.assist`, so a summary outlasts the frame that started it.
 */
#include "ui/ai_ui/summary.hpp"

#include <imgui.h>

#include <algorithm>

#include "signatures/signatures.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/ai_setup_ui/setup.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/mod/app.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::ai_ui {

namespace {

using reading::Family;

std::string trimmed(std::string_view s) { return std::string(util::trim_white_space(s)); }

// What the panel's buttons asked for this frame. It is filled while drawing and read after it,
// because acting on `again` or `hide` changes the job maps.
struct PanelRequests {
  bool setup = false, again = false, hide = false;
};

void summary_header(mod::App& app, const mod::AiJob& job, PanelRequests& requests) {
  const auto& p = app.palette;
  const float right = ImGui::GetCursorScreenPos().x + richview::available_width();
  const std::string title = std::string(theme::icon::kSparkles) + "  Summary";
  widgets::text(title, p.text, richview::font_for(Family::Medium, 12.5f), 12.5f);
  if (!job.model.empty()) {
    ImGui::SameLine();
    widgets::text(job.model, p.text_muted);
  }
  if (!job.done) {
    ImGui::SameLine();
    widgets::spinner(11, p.text_muted);
  }
  // The actions, laid out from the right edge leftwards.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The width a button will take: its label plus the frame padding on both sides. It is needed
  // before drawing, since the row is placed by its total width.
  const auto width = [&](const char* label) {
    return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2;
  };
  // Copy and Again wait for a complete answer. A failed job gets "Try again" in the panel's body
  // instead, and a running one has just the close button, which then reads "Stop".
  const bool finished = job.done && !job.error;
  float total = width(theme::icon::kClose);
  if (finished) total += width("Copy") + width("Again") + style.ItemSpacing.x * 2;
  ImGui::SameLine();
  // Starts the buttons so that they end at the right edge, but not left of where the title and
  // model stopped. With the edge at 600 and 140 of buttons they start at 460; if the title already
  // reaches 500, they start at 500 and run past the edge rather than over the text.
  ImGui::SetCursorScreenPos(ImVec2(std::max(right - total, ImGui::GetCursorScreenPos().x),
                                   ImGui::GetCursorScreenPos().y));
  if (finished) {
    if (quiet_button("Copy", p.text_muted) && app.host)
      app.host->set_clipboard(trimmed(job.text));
    ImGui::SameLine();
    if (quiet_button("Again", p.text_muted, "Write the summary again")) requests.again = true;
    ImGui::SameLine();
  }
  if (quiet_button(theme::icon::kClose, p.text_faint, job.done ? "Hide" : "Stop"))
    requests.hide = true;
}

void summary_panel(mod::App& app, const mod::AiJob& job, PanelRequests& requests) {
  const auto& p = app.palette;
  summary_header(app, job, requests);
  ImGui::Dummy(ImVec2(1, 2));
  // An error takes the place of any text that had already arrived, and offers both a retry and the
  // guided set-up.
  if (job.error) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + richview::available_width());
    widgets::text(*job.error, p.red);
    ImGui::PopTextWrapPos();
    if (quiet_button("Try again", p.accent)) requests.again = true;
    ImGui::SameLine();
    if (quiet_button("Fix the connection\xe2\x80\xa6", p.accent,
                     "Checks each step of the assistant's connection and helps you sign in"))
      requests.setup = true;
    return;
  }
  const std::string text = trimmed(job.text);
  if (text.empty()) {
    widgets::text("Reading the thread\xe2\x80\xa6", p.text_muted,
                  richview::font_for(Family::Proportional, 13), 13);
    return;
  }
  ImFont* font = richview::font_for(Family::Proportional, 13.5f);
  // The height is measured with the font, size and wrap width the text is drawn with below;
  // measuring under another font would give the child the wrong height.
  ImGui::PushFont(font);
  const float wrap = richview::available_width();
  const float height = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y + 4;
  ImGui::PopFont();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // As tall as its text up to 190, after which the child scrolls: a text of 120 gets 124, one of
  // 400 gets 190.
  ImGui::BeginChild("summary", ImVec2(wrap, std::min(height, 190.0f)), false);
  ImGui::PushTextWrapPos(0);
  widgets::text(text, p.text, font, 13.5f);
  ImGui::PopTextWrapPos();
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

}  // namespace

bool worth_summarizing(mod::App& app, const store::Message& message,
                       const store::MessageBody* body) {
  auto& check = app.assist.summary_check;
  // One answer is remembered, for the last message decided, so the store isn't queried again each
  // frame. Going from one message to another and back decides the first one again.
  if (check.message_id && *check.message_id == message.id) return check.answer;
  // Returns without remembering anything, so the question is asked again once the body is there.
  if (!body) return false;
  bool answer = false;
  if (!message.conversation_id.empty() && app.store) {
    // Asks for at most four messages, as reaching three is all that matters. If the query fails,
    // the length of the body decides.
    auto found = store::conversation_messages(*app.store, message.conversation_id, 4);
    if (found.ok() && found->size() >= 3) answer = true;
  }
  if (!answer) answer = util::char_count(body->text) > 1800;
  check.message_id = message.id;
  check.answer = answer;
  return answer;
}

// Keeps the instructions in the system half and the mail in the user half, where tags mark off the
// thread. The guard text goes with the instructions.
SummaryPrompt summary_prompt(const std::string& name, const std::string& thread) {
  SummaryPrompt p;
  p.system = "You summarize email for " + name +
             ", a busy professional, inside their mail app. " + kInjectionGuard +
             "\nWrite in plain text, no Markdown. Start with one or two sentences saying what "
             "this is about and where it stands. Then, only if they apply, short lines starting "
             "with \"\xe2\x80\xa2 \": decisions made, what is being asked of " +
             name +
             ", deadlines or dates, and open questions. Name who said or owes what. Be specific "
             "and brief (under 120 words); leave out greetings, signatures and legal footers. If "
             "something is unclear in the thread, say so rather than guessing.";
  p.user = "Summarize this email thread.\n\n<thread>\n" + thread + "\n</thread>";
  return p;
}

void start_summary(mod::App& app, const store::Message& message) {
  // The policy comes before the user's own setting, so nobody is sent to Settings to turn on
  // something their IT department has turned off.
  if (signatures::policy_disables_ai()) {
    mod::push_toast(app, "The assistant is turned off by your IT department");
    return;
  }
  if (assistant_off(app)) {
    mod::push_toast(app, "Turn the assistant on in Settings \xe2\x96\xb8 Assistant");
    return;
  }
  auto& jobs = app.assist.summary_jobs;
  if (auto it = jobs.find(message.id); it != jobs.end()) {
    // The id is copied out before erase makes the iterator invalid. Dropping the old entry first
    // also means the message never points to a stopped job.
    const uint64_t old = it->second;
    jobs.erase(it);
    stop_ai_job(app, old);
  }
  auto prompt =
      summary_prompt(prompt_user_name(app, message.mailbox_id), thread_for_prompt(app, message));
  const uint64_t id = start_ai_job(app, std::move(prompt.system), std::move(prompt.user));
  jobs[message.id] = id;
}

bool quiet_button(std::string_view label, theme::Color colour, std::string_view hover) {
  widgets::ButtonLook look;
  look.text_colour = colour;
  return widgets::button(label, hover, look);
}

void open_setup_for_effective_engine(mod::App& app) {
  // A fresh set-up replaces any open one; opening starts its check.
  ai_setup_ui::open_setup(app, effective_engine(app));
}

void reading_pane_ai_bar(mod::App& app, const store::Message& message) {
  if (assistant_off(app)) return;
  const auto& jobs = app.assist.summary_jobs;
  auto entry = jobs.find(message.id);
  if (entry == jobs.end()) return;
  auto found = app.assist.ai_jobs.find(entry->second);
  if (found == app.assist.ai_jobs.end()) return;
  // A copy: the requests below may drop the job.
  mod::AiJob shown;
  shown.text = found->second.text;
  shown.model = found->second.model;
  shown.error = found->second.error;
  shown.done = found->second.done;

  const auto& p = app.palette;
  ImGui::Dummy(ImVec2(1, 6));
  PanelRequests requests;
  ImGui::PushID("summary-panel");
  {
    richview::Frame frame(richview::available_width(), richview::Margins{12, 12, 8, 8},
                          theme::with_alpha(p.accent, app.dark ? 26 : 16), 8,
                          theme::with_alpha(p.accent, 60), 1);
    richview::WidthScope scope(frame.inner_width());
    summary_panel(app, shown, requests);
    frame.end();
  }
  ImGui::PopID();
  if (requests.setup) open_setup_for_effective_engine(app);
  // Again wins over hide. start_summary stops and replaces the old job itself, so nothing needs
  // removing here first.
  if (requests.again) {
    start_summary(app, message);
  } else if (requests.hide) {
    // Hiding also stops the job, so closing the panel halfway ends the summary. The id has to be
    // read before the entry is erased.
    const uint64_t id = entry->second;
    app.assist.summary_jobs.erase(entry);
    stop_ai_job(app, id);
  }
}

}  // namespace ui::ai_ui
