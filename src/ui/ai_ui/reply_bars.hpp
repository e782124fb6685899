#pragma once
// The reading pane's reply assists under the header: the follow-up bar of
// a sent message, the ready auto draft and Instant Reply suggestions. They
// read the store's follow-ups and `ai_drafts` rows and
// `App::assist.instant_jobs`; the rules are in src/ui/assist/replies.hpp.
#include <string>
#include <vector>

#include "store/records.hpp"
#include "ui/theme/palette.hpp"

namespace ui::mod {
struct App;
}

namespace ui::assist {

void followup_reminder_bar(mod::App& app, const store::Message& message);
void ai_draft_bar(mod::App& app, const store::Message& message);
void instant_replies(mod::App& app, const store::Message& message, const store::MessageBody* body);
void quick_reply_chooser(mod::App& app, const store::Message& message,
                         const std::vector<std::string>& suggestions);
bool small_button(const std::string& label, theme::Color colour, const std::string& hover = {});

// The Instant Reply prompt's system text.
std::string instant_reply_system(const std::string& user_name);

// Opens a reply (to all when `all`) whose body is `text`.
void reply_with(mod::App& app, const store::Message& message, bool all, const std::string& text);

}  // namespace ui::assist
