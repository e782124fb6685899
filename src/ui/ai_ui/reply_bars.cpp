#include "ui/ai_ui/reply_bars.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "store/assistant.hpp"
#include "store/followups.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/assist/replies.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "when/when.hpp"

namespace ui::assist {

namespace {

constexpr int64_t kReady = 1, kNothing = 2, kUsed = 3;
using reading::Family;

// Where a row of buttons of this total width starts at the right edge.
void right_align(float total, float right) {
  ImGui::SameLine();
  const float x = std::max(right - total, ImGui::GetCursorScreenPos().x);
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
}

float button_width(const char* label) {
  return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace

bool small_button(const std::string& label, theme::Color colour, const std::string& hover) {
  widgets::ButtonLook look;
  look.text_colour = colour;
  look.frame_on_hover_only = true;
  return widgets::button(label, hover, look);
}

void reply_with(mod::App& app, const store::Message& message, bool all, const std::string& text) {
  auto& windows = app.actions.compose_windows;
  const size_t before = windows.size();
  mod::start_reply(app, message, all ? model::ReplyKind::ReplyAll : model::ReplyKind::Reply);
  if (windows.size() > before) windows.back().body = text;
}

void followup_reminder_bar(mod::App& app, const store::Message& message) {
  if (!app.store) return;
  const auto entry = store::find_followup(*app.store, message);
  if (!entry) return;
  const auto& p = app.palette;
  ImGui::Dummy(ImVec2(1, 4));
  ImGui::PushID("followup-bar");
  richview::Frame frame(richview::available_width(), richview::Margins{10, 10, 3, 3},
                        theme::Color{static_cast<uint8_t>(p.accent.r * 0.1),
                                     static_cast<uint8_t>(p.accent.g * 0.1),
                                     static_cast<uint8_t>(p.accent.b * 0.1), 26},
                        6);
  const float right = ImGui::GetCursorScreenPos().x + frame.inner_width();
  widgets::text(std::string(theme::icon::kBell) + " Comes back to your Inbox " +
                    when::relative_label(entry->second, ai_ui::wall_now(app)) +
                    " if nobody replies.",
                p.text, richview::font_for(Family::Proportional, 13), 13);
  right_align(button_width("Cancel"), right);
  const bool cancel = small_button("Cancel", p.accent);
  frame.end();
  ImGui::PopID();
  if (cancel) (void)store::cancel_followup(*app.store, entry->first);
}

void ai_draft_bar(mod::App& app, const store::Message& message) {
  if (!app.store) return;
  std::string kind = "followup";
  auto row = store::get_ai_draft(*app.store, message.id, kind);
  if (!row || row->state != kReady) {
    kind = "reply";
    row = store::get_ai_draft(*app.store, message.id, kind);
    if (!row || row->state != kReady) return;
  }
  const auto& p = app.palette;
  ImGui::Dummy(ImVec2(1, 4));
  ImGui::PushID("draft-bar");
  richview::Frame frame(richview::available_width(), richview::Margins{10, 10, 6, 6},
                        theme::with_alpha(p.accent, app.dark ? 26 : 16), 8,
                        theme::with_alpha(p.accent, 60), 1);
  const float right = ImGui::GetCursorScreenPos().x + frame.inner_width();
  const std::string title = std::string(theme::icon::kSparkles) + "  " +
                            (kind == "followup" ? "Follow-up drafted" : "Reply drafted");
  widgets::text(title, p.text, richview::font_for(Family::Medium, 12.5f), 12.5f);
  ImGui::SameLine();
  const std::string preview = draft_preview(row->text);
  const float buttons = button_width("Review draft") + button_width(theme::icon::kClose) +
                        ImGui::GetStyle().ItemSpacing.x;
  const float room = right - buttons - ImGui::GetCursorScreenPos().x - 8;
  ImGui::PushClipRect(ImGui::GetCursorScreenPos(),
                      ImVec2(ImGui::GetCursorScreenPos().x + std::max(room, 0.0f), 1e6f), true);
  widgets::text(preview, p.text_muted);
  ImGui::PopClipRect();
  widgets::hover_text(row->text);
  right_align(buttons, right);
  const bool review =
      widgets::button("Review draft", "Opens a reply with this draft. Nothing is sent until you send it.");
  ImGui::SameLine();
  const bool dismiss = small_button(theme::icon::kClose, p.text_faint, "Dismiss this draft");
  frame.end();
  ImGui::PopID();
  if (dismiss) (void)store::put_ai_draft(*app.store, message.id, kind, kUsed, "");
  if (review) {
    const bool all = kind == "followup" || is_own_message(app.mailboxes, message) ||
                     reply_all_for(message);
    (void)store::put_ai_draft(*app.store, message.id, kind, kUsed, row->text);
    reply_with(app, message, all, row->text);
  }
}

std::string instant_reply_system(const std::string& name) {
  return "You suggest quick replies for " + name + " inside their mail app. " +
         ai_ui::kInjectionGuard + "\nIf the last message asks " + name +
         " for something or invites a response, offer three different short replies " + name +
         " might send (for example agree, decline or propose another time, ask a question), each "
         "one to two sentences, complete and ready to send, with no greeting or sign-off. Match "
         "the thread's language. If no reply makes sense (newsletters, notifications, FYIs), "
         "answer []. Answer with only a JSON array of strings.";
}

void instant_replies(mod::App& app, const store::Message& message, const store::MessageBody* body) {
  if (!body || !app.store || !mod::instant_replies_enabled(app)) return;
  if (is_own_message(app.mailboxes, message)) return;
  if (auto label = store::autolabel_of(*app.store, message.id); label && !label->empty()) return;
  const auto row = store::get_ai_draft(*app.store, message.id, "instant");
  if (!row) {
    auto& jobs = app.assist.instant_jobs;
    if (auto it = jobs.find(message.id); it != jobs.end()) {
      auto job = app.assist.ai_jobs.find(it->second);
      if (job == app.assist.ai_jobs.end() || !job->second.done || job->second.error) return;
      const auto replies = parse_quick_replies(job->second.text);
      if (!replies) return;
      if (replies->empty())
        (void)store::put_ai_draft(*app.store, message.id, "instant", kNothing, "");
      else
        (void)store::put_ai_draft(*app.store, message.id, "instant", kReady,
                                  nlohmann::json(*replies).dump());
      return;
    }
    const std::string name = ai_ui::prompt_user_name(app, message.mailbox_id);
    const std::string thread = ai_ui::thread_for_prompt(app, message);
    jobs[message.id] =
        ai_ui::start_ai_job(app, instant_reply_system(name), "<thread>\n" + thread + "\n</thread>");
    return;
  }
  if (row->state != kReady) return;
  std::vector<std::string> suggestions;
  const auto parsed = nlohmann::json::parse(row->text, nullptr, false);
  if (parsed.is_array())
    for (const auto& s : parsed)
      if (s.is_string()) suggestions.push_back(s.get<std::string>());
  if (suggestions.empty()) return;
  ImGui::Dummy(ImVec2(1, 4));
  quick_reply_chooser(app, message, suggestions);
}

void quick_reply_chooser(mod::App& app, const store::Message& message,
                         const std::vector<std::string>& suggestions) {
  const auto& p = app.palette;
  ImGui::PushID("instant-replies");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  const size_t chars = quick_reply_chars(richview::available_width(), suggestions.size());
  widgets::text(theme::icon::kZap, p.accent, richview::font_for(Family::Proportional, 12), 12);
  widgets::hover_text("Instant Reply: pick one to start a reply with it");
  std::optional<size_t> chosen;
  for (size_t i = 0; i < suggestions.size(); ++i) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    if (widgets::button(quick_reply_label(suggestions[i], chars), suggestions[i])) chosen = i;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  if (chosen) reply_with(app, message, reply_all_for(message), suggestions[*chosen]);
}

}  // namespace ui::assist
