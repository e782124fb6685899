// The window's fixed list of user commands: the vocabulary the command
// palette, the ribbon and its custom buttons and the ribbon's command search
// share. Each row is run by ui::cmdk::run_command (src/ui/cmdk/run.hpp); a
// custom button stores only the id. The order is what the palette shows
// with nothing typed, the tie order among equal scores, and the order of the
// command search.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ui::cmdk {

struct Command {
  std::string_view id;        // lower-case ASCII words joined by "_"
  std::string_view label;     // shown and matched as written ("&" included)
  std::string_view icon;      // one glyph of the icon font
  std::string_view shortcut;  // for display; the shell binds the keys
};

// Families carry their parameter after a prefix ("upcoming_left",
// "pane_off", "theme_dark"); the executor handles them by the prefix.
inline constexpr std::array<Command, 73> COMMANDS{{
    {"new_email", "New email", "\xee\x8d\xa4", "Ctrl+N"},
    {"reply", "Reply", "\xee\x88\xaa", "Ctrl+R"},
    {"reply_all", "Reply all", "\xee\x88\xab", "Ctrl+Shift+R"},
    {"forward", "Forward", "\xee\x88\xa9", "Ctrl+F"},
    {"archive", "Archive selected", "\xee\x81\x81", "Backspace"},
    {"remind", "Remind me\u2026 (snooze)", "\xee\x80\xba", "H"},
    {"event_from_msg", "Create event from this message", "\xee\x8a\xbc", ""},
    {"sender_card", "About this sender", "\xee\x86\xa4", ""},
    {"unsubscribe", "Unsubscribe from this mailing list", "\xee\x81\x9a", ""},
    {"block_sender", "Block this sender", "\xee\x81\x91", ""},
    {"snippets", "Snippets\u2026", "\xee\x96\x96", ""},
    {"summarize", "Summarize this thread", "\xee\x90\x92", ""},
    {"assistant", "Assistant settings\u2026", "\xee\x90\x92", ""},
    {"auto_labels", "Auto labels\u2026", "\xee\x85\xbf", ""},
    {"ask_ai", "Ask AI about your mail\u2026", "\xee\x90\x92", "Ctrl+J"},
    {"ai_setup", "Set up the assistant (gateway or subscription sign-in)\u2026", "\xee\x90\x92",
     ""},
    {"team", "Team conversations\u2026", "\xee\x86\xa4", ""},
    {"save_view", "Save current view\u2026", "\xee\x83\xbf", ""},
    {"customize_ribbon", "Customize the ribbon (groups and your own buttons)\u2026", "\xee\x8a\x9a",
     ""},
    {"upcoming", "Upcoming: show or hide the pane", "\xee\x8a\xb9", ""},
    {"upcoming_right", "Upcoming: dock right", "\xee\x8a\xb9", ""},
    {"upcoming_left", "Upcoming: dock left", "\xee\x8a\xb9", ""},
    {"upcoming_top", "Upcoming: dock top", "\xee\x8a\xb9", ""},
    {"upcoming_bottom", "Upcoming: dock bottom", "\xee\x8a\xb9", ""},
    {"sync_now", "Sync settings with my other computers now", "\xee\x82\x88", ""},
    {"productivity", "Productivity settings (splits, drafts, read statuses)\u2026", "\xee\x86\xb4",
     ""},
    {"recent_opens", "Recent opens (read statuses)\u2026", "\xee\x82\xba", ""},
    {"unsnooze", "Bring snoozed message back now", "\xee\x81\x99", ""},
    {"scheduled", "Scheduled messages & outbox\u2026", "\xee\x82\x87", ""},
    {"delete", "Delete selected", "\xee\x86\x8e", "Del"},
    {"flag", "Flag / unflag selected", "\xee\x83\x91", "Insert"},
    {"read", "Mark as read", "\xee\x8d\xa3", "Ctrl+Q"},
    {"unread", "Mark as unread", "\xee\x84\x8f", "Ctrl+U"},
    {"move", "Move to folder\u2026", "\xee\x8c\xb4", "Ctrl+Shift+V"},
    {"undo", "Undo last move/delete", "\xee\x8a\xa1", "Ctrl+Z"},
    {"search", "Search mail", "\xee\x85\x91", "Ctrl+E"},
    {"sync", "Send / receive all", "\xee\x85\x85", "F9"},
    {"offline", "Toggle work offline", "\xee\x86\xaf", ""},
    {"split_right", "Split pane right", "\xee\x82\x98", "Ctrl+\\"},
    {"split_down", "Split pane down", "\xee\x90\xb9", "Ctrl+Shift+\\"},
    {"close_tab", "Close tab", "\xee\x86\xb2", "Ctrl+W"},
    {"zoom", "Maximize / restore pane", "\xee\x84\x93", "Ctrl+Shift+Enter"},
    {"folders", "Show / hide folder pane", "\xee\x84\xaa", "Ctrl+Shift+B"},
    {"layout_single", "Layout: single pane", "\xee\x91\xb0", ""},
    {"layout_mailboxes", "Layout: all mailboxes side by side", "\xee\x82\x98", ""},
    {"layout_cal", "Layout: mail + today's calendar", "\xee\x8a\xb9", ""},
    {"calendar", "Go to Calendar", "\xee\x81\xa3", "Ctrl+2"},
    {"people", "Go to People", "\xee\x86\xa4", "Ctrl+3"},
    {"tasks", "Go to To Do", "\xee\x93\x83", "Ctrl+4"},
    {"mail", "Go to Mail", "\xee\x83\xb7", "Ctrl+1"},
    {"add_account", "Add Gmail, Proton, Zoho or IMAP account\u2026", "\xee\x8d\xa4", ""},
    {"add_shared", "Add shared mailbox\u2026", "\xee\x86\xa2", ""},
    {"cache", "Mailboxes & cache settings\u2026", "\xee\x83\xad", ""},
    {"settings", "Account settings\u2026", "\xee\x85\x94", ""},
    {"agents", "Background service & AI agents (MCP)\u2026", "\xee\x90\x92", ""},
    {"signatures", "Signatures\u2026", "\xee\x93\xb0", ""},
    {"rules", "Rules\u2026", "\xee\x86\xb4", ""},
    {"rule_from_msg", "Create rule from this message\u2026", "\xee\x86\xb4", ""},
    {"run_rules", "Run rules on Inboxes now", "\xee\x85\x85", ""},
    {"new_smart", "New smart folder\u2026", "\xee\x83\x9c", ""},
    {"tag_msgs", "Tag selected messages\u2026", "\xee\x85\xbf", "Ctrl+T"},
    {"manage_tags", "Manage tags\u2026", "\xee\x8d\x9c", ""},
    {"new_folder", "New folder\u2026", "\xee\x83\x99", "Ctrl+Shift+E"},
    {"check_updates", "Check for updates\u2026", "\xee\x85\x85", ""},
    {"theme_dark", "Theme: dark", "\xee\x84\x9e", ""},
    {"theme_light", "Theme: light", "\xee\x85\xb8", ""},
    {"theme_system", "Theme: follow system", "\xee\x84\x9d", ""},
    {"density", "Toggle compact density", "\xee\x8a\x9a", ""},
    {"conversations", "Toggle conversation view", "\xee\x84\x97", ""},
    {"pane_right", "Reading pane: right", "\xee\x90\xb1", ""},
    {"pane_bottom", "Reading pane: bottom", "\xee\x90\xb9", ""},
    {"pane_off", "Reading pane: off", "\xee\x82\xbb", ""},
    {"shortcuts", "Keyboard shortcuts & help", "\xee\x8a\x84", "F1"},
}};

// The row with exactly this id (bytes, case-sensitive), or none.
constexpr std::optional<Command> find_command(std::string_view id) {
  for (const Command& c : COMMANDS)
    if (c.id == id) return c;
  return std::nullopt;
}

}  // namespace ui::cmdk
