// Code points of the icon font's glyphs the window draws, as UTF-8 strings
// ready to put inside a label.
#pragma once

namespace ui::theme::icon {

inline constexpr const char* kMail = "\xee\x84\x8f";       // U+E10F mail
inline constexpr const char* kCalendar = "\xee\x81\xa3";   // U+E063 calendar
inline constexpr const char* kPeople = "\xee\x86\xa4";     // U+E1A4 users
inline constexpr const char* kTodo = "\xee\x93\x83";       // U+E4C3 list-todo
inline constexpr const char* kSettings = "\xee\x85\x94";   // U+E154 settings
inline constexpr const char* kLogo = "\xee\x8d\xa9";       // U+E369 mails
inline constexpr const char* kSignIn = "\xee\x84\x8d";     // U+E10D log-in
inline constexpr const char* kClock = "\xee\x82\x87";      // U+E087 clock
inline constexpr const char* kQueued = "\xee\x85\x92";     // U+E152 send
inline constexpr const char* kAttention = "\xee\x86\x93";  // U+E193 triangle-alert
inline constexpr const char* kInfo = "\xee\x83\xb9";       // U+E0F9 info
inline constexpr const char* kError = "\xee\x81\xb7";      // U+E077 circle-alert
inline constexpr const char* kClose = "\xee\x86\xb2";      // U+E1B2 x
inline constexpr const char* kUndo = "\xee\x8a\xa1";       // U+E2A1 undo-2

// Every glyph the window draws, by name and code point: the glyphs baked
// into the atlas, checked against the font's own list.
struct Named {
  const char* name;
  unsigned code;
};
inline constexpr Named kAll[] = {
    {"mail", 0xE10F},
    {"calendar", 0xE063},
    {"users", 0xE1A4},
    {"list-todo", 0xE4C3},
    {"settings", 0xE154},
    {"mails", 0xE369},
    {"log-in", 0xE10D},
    {"clock", 0xE087},
    {"send", 0xE152},
    {"triangle-alert", 0xE193},
    {"info", 0xE0F9},
    {"circle-alert", 0xE077},
    {"x", 0xE1B2},
    {"undo-2", 0xE2A1},
    {"send-horizontal", 0xE4F2},
    {"alarm-clock", 0xE03A},
    {"check", 0xE06C},
    {"clipboard-check", 0xE219},
    {"moon", 0xE11E},
    {"sun", 0xE178},
    {"calendar-days", 0xE2B9},
};

}  // namespace ui::theme::icon
