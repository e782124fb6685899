#include "ui/ai_ui/reply_bars.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "store/assistant.hpp"
#include "store/followups.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/assist/replies.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/app.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"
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

float button_width(std::string_view label) {
  return ImGui::CalcTextSize(label.data(), label.data() + label.size(), true).x +
         ImGui::GetStyle().FramePadding.x * 2;
}

// The width widgets::text gives `s` in `font` at `size` points.
float text_width(std::string_view s, ImFont* font = nullptr, float size = 0) {
  if (font) ImGui::PushFont(font);
  if (size > 0) ImGui::SetWindowFontScale(size / ImGui::GetFont()->FontSize);
  const float w = ImGui::CalcTextSize(s.data(), s.data() + s.size()).x;
  if (size > 0) ImGui::SetWindowFontScale(1.0f);
  if (font) ImGui::PopFont();
  return w;
}

// `s` whole when it fits in `room`, else its longest start with "…" that
// does; empty when not even "…" fits.
std::string fit_text(std::string_view s, float room,
                     const std::function<float(std::string_view)>& width) {
  if (width(s) <= room) return std::string(s);
  const auto cut = [&](size_t n) {
    std::string_view start = util::first_chars(s, n);
    while (!start.empty() && (start.back() == ' ' || start.back() == '\t')) start.remove_suffix(1);
    return std::string(start) + "\xe2\x80\xa6";
  };
  if (width(cut(0)) > room) return {};
  size_t lo = 0, hi = util::char_count(s);  // cut(lo) fits, cut(hi) does not
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (width(cut(mid)) <= room)
      lo = mid;
    else
      hi = mid;
  }
  return cut(lo);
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
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + frame.inner_width();
  const float cancel_width = button_width("Cancel");
  const std::string says = std::string(theme::icon::kBell) + " Comes back to your Inbox " +
                           when::relative_label(entry->second, ai_ui::wall_now(app)) +
                           " if nobody replies.";
  ImFont* font = richview::font_for(Family::Proportional, 13);
  const std::string shown =
      fit_text(says, right - cancel_width - ImGui::GetStyle().ItemSpacing.x - left,
               [&](std::string_view s) { return text_width(s, font, 13); });
  widgets::text(shown, p.text, font, 13);
  if (shown != says) widgets::hover_text(says);
  right_align(cancel_width, right);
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
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + frame.inner_width();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float buttons = button_width("Review draft") + button_width(theme::icon::kClose) + gap;
  // The texts give way to the buttons: shortened with "…" where the bar is
  // too narrow for them.
  ImFont* title_font = richview::font_for(Family::Medium, 12.5f);
  const std::string title = std::string(theme::icon::kSparkles) + "  " +
                            (kind == "followup" ? "Follow-up drafted" : "Reply drafted");
  widgets::text(fit_text(title, right - buttons - 2 * gap - left,
                         [&](std::string_view s) { return text_width(s, title_font, 12.5f); }),
                p.text, title_font, 12.5f);
  ImGui::SameLine();
  const float room = right - buttons - gap - ImGui::GetCursorScreenPos().x;
  widgets::text(
      fit_text(draft_preview(row->text), room, [](std::string_view s) { return text_width(s); }),
      p.text_muted);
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
  const float right = ImGui::GetCursorScreenPos().x + richview::available_width();
  widgets::text(theme::icon::kZap, p.accent, richview::font_for(Family::Proportional, 12), 12);
  widgets::hover_text("Instant Reply: pick one to start a reply with it");
  ImGui::SameLine();
  // Each suggestion as wide as its text; one that does not fit beside the
  // last starts a row of its own under the first, and one wider than a
  // whole row is shortened, its hover text still the whole suggestion.
  const float first = ImGui::GetCursorScreenPos().x;
  const float pad = ImGui::GetStyle().FramePadding.x * 2;
  std::optional<size_t> chosen;
  for (size_t i = 0; i < suggestions.size(); ++i) {
    std::string label = fit_text(suggestions[i], right - first - pad, [](std::string_view s) {
      return ImGui::CalcTextSize(s.data(), s.data() + s.size(), true).x;
    });
    if (label.empty()) label = "\xe2\x80\xa6";
    if (i > 0) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + button_width(label) > right) {
        ImGui::NewLine();
        ImGui::SetCursorScreenPos(ImVec2(first, ImGui::GetCursorScreenPos().y));
      }
    }
    ImGui::PushID(static_cast<int>(i));
    if (widgets::button(label, suggestions[i])) chosen = i;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  if (chosen) reply_with(app, message, reply_all_for(message), suggestions[*chosen]);
}

}  // namespace ui::assist
