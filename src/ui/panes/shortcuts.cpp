#include "ui/panes/shortcuts.hpp"

#include <algorithm>
#include <array>

namespace ui::panes {

namespace {

enum class When {
  Always,
  Folder,
  MailNoCompose,
  Mail,
  Calendar,
  People,
  Tasks,
  MessageOpen,
  SearchShown,
};

struct Row {
  int key;
  bool ctrl, shift, alt;
  When when;
  Shortcut action;
};

using S = Shortcut;
constexpr bool C = true, _ = false;

constexpr std::array kGlobal{
    Row{key::E, C, _, _, When::Always, S::FocusSearch},
    Row{key::F3, _, _, _, When::Always, S::FocusSearch},
    Row{key::F9, _, _, _, When::Always, S::SyncAll},
    Row{key::F9, _, C, _, When::Folder, S::SyncFolder},
    Row{key::F1, _, _, _, When::Always, S::ToggleShortcutsWindow},
    Row{key::Num1, C, _, _, When::Always, S::ShowMail},
    Row{key::Num2, C, _, _, When::Always, S::ShowCalendar},
    Row{key::Num3, C, _, _, When::Always, S::ShowPeople},
    Row{key::Num4, C, _, _, When::Always, S::ShowTasks},
    Row{key::K, C, _, _, When::Always, S::TogglePalette},
    Row{key::P, C, _, _, When::Always, S::TogglePalette},
    Row{key::T, C, _, _, When::MailNoCompose, S::ToggleTagPicker},
    Row{key::E, C, C, _, When::Mail, S::NewFolder},
    Row{key::B, C, C, _, When::Always, S::ToggleFolderPane},
    Row{key::Left, _, _, C, When::Always, S::FocusLeft},
    Row{key::Right, _, _, C, When::Always, S::FocusRight},
    Row{key::Up, _, _, C, When::Always, S::FocusUp},
    Row{key::Down, _, _, C, When::Always, S::FocusDown},
    Row{key::Backslash, C, _, _, When::Always, S::SplitRight},
    Row{key::Backslash, C, C, _, When::Always, S::SplitDown},
    Row{key::W, C, _, _, When::Always, S::CloseTab},
    Row{key::Tab, C, _, _, When::Always, S::NextTab},
    Row{key::RightBracket, C, C, _, When::Always, S::NextTab},
    Row{key::Tab, C, C, _, When::Always, S::PreviousTab},
    Row{key::LeftBracket, C, C, _, When::Always, S::PreviousTab},
    Row{key::Enter, C, C, _, When::Always, S::ToggleZoom},
    Row{key::KeypadEnter, C, C, _, When::Always, S::ToggleZoom},
    Row{key::M, C, C, _, When::Always, S::NewMessage},
    Row{key::N, C, _, _, When::Mail, S::NewMessage},
    Row{key::N, C, _, _, When::Calendar, S::NewEvent},
    Row{key::N, C, _, _, When::People, S::NewContact},
    Row{key::N, C, _, _, When::Tasks, S::NewTask},
    Row{key::J, C, _, _, When::Always, S::ToggleAsk},
};

constexpr std::array kMail{
    Row{key::R, C, C, _, When::MessageOpen, S::ReplyAll},
    Row{key::R, C, _, _, When::MessageOpen, S::Reply},
    Row{key::F, C, _, _, When::MessageOpen, S::Forward},
    Row{key::Q, C, _, _, When::Always, S::MarkRead},
    Row{key::U, C, _, _, When::Always, S::MarkUnread},
    Row{key::V, C, C, _, When::Always, S::MoveDialog},
    Row{key::Z, C, _, _, When::Always, S::Undo},
    Row{key::H, _, _, _, When::Always, S::RemindMe},
    Row{key::A, C, _, _, When::Always, S::SelectAll},
    Row{key::I, C, C, _, When::Always, S::OpenInbox},
    Row{key::Delete, _, C, _, When::Always, S::DeleteForGood},
    Row{key::Delete, _, _, _, When::Always, S::Delete},
    Row{key::D, C, _, _, When::Always, S::Delete},
    Row{key::Backspace, _, _, _, When::Always, S::Archive},
    Row{key::Insert, _, _, _, When::Always, S::ToggleFlag},
    Row{key::Down, _, _, _, When::Always, S::Down},
    Row{key::J, _, _, _, When::Always, S::Down},
    Row{key::Up, _, _, _, When::Always, S::Up},
    Row{key::K, _, _, _, When::Always, S::Up},
    Row{key::Down, _, C, _, When::Always, S::ExtendDown},
    Row{key::Up, _, C, _, When::Always, S::ExtendUp},
    Row{key::Home, _, _, _, When::Always, S::First},
    Row{key::End, _, _, _, When::Always, S::Last},
    Row{key::Escape, _, _, _, When::SearchShown, S::LeaveSearch},
    Row{key::Right, _, _, _, When::MessageOpen, S::ExpandConversation},
    Row{key::Left, _, _, _, When::MessageOpen, S::CollapseConversation},
};

template <size_t N>
bool has_row(const std::array<Row, N>& rows, int k, bool ctrl, bool shift, bool alt) {
  return std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
    return r.key == k && r.ctrl == ctrl && r.shift == shift && r.alt == alt;
  });
}

bool has_own(int k, bool ctrl, bool shift, bool alt) {
  return has_row(kGlobal, k, ctrl, shift, alt) || has_row(kMail, k, ctrl, shift, alt);
}

bool matches(const Row& r, const KeyPress& p) {
  if (r.key != p.key || r.ctrl != p.ctrl) return false;
  const bool plain = !r.shift && !r.alt;
  if (r.shift != p.shift && !(plain && p.shift && !has_own(r.key, r.ctrl, true, false)))
    return false;
  if (r.alt != p.alt && !(plain && p.alt && !has_own(r.key, r.ctrl, false, true))) return false;
  return true;
}

bool holds(When when, const KeyContext& cx) {
  switch (when) {
    case When::Always:
      return true;
    case When::Folder:
      return cx.location_is_folder;
    case When::MailNoCompose:
      return cx.view == View::Mail && !cx.compose_open;
    case When::Mail:
      return cx.view == View::Mail;
    case When::Calendar:
      return cx.view == View::Calendar;
    case When::People:
      return cx.view == View::People;
    case When::Tasks:
      return cx.view == View::Tasks;
    case When::MessageOpen:
      return cx.message_open;
    case When::SearchShown:
      return cx.search_shown;
  }
  return false;
}

// The first row of the group that matches the press and whose condition
// holds acts. Answers whether any row matched and whether one acted.
template <size_t N>
std::pair<bool, bool> try_group(const std::array<Row, N>& rows, const KeyPress& p,
                                const KeyContext& cx, std::vector<Shortcut>& out) {
  bool matched = false;
  for (const Row& r : rows) {
    if (!matches(r, p)) continue;
    matched = true;
    if (holds(r.when, cx)) {
      out.push_back(r.action);
      return {true, true};
    }
  }
  return {matched, false};
}

}  // namespace

KeyOutcome match_shortcuts(const std::vector<KeyPress>& presses, const KeyContext& cx) {
  KeyOutcome out;
  const bool mail_keys = !cx.modal_open && !cx.typing && cx.view == View::Mail;
  for (const KeyPress& p : presses) {
    // A global combination is taken even when its condition fails.
    if (try_group(kGlobal, p, cx, out.actions).first) {
      out.consumed.push_back(p);
      continue;
    }
    if (mail_keys && try_group(kMail, p, cx, out.actions).second) out.consumed.push_back(p);
  }
  return out;
}

}  // namespace ui::panes
