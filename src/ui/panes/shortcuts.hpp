// The window's keyboard shortcuts that belong to no widget, as one table
// over abstract key presses, so which key acts when is decided (and tested)
// without a window. Keys are GLFW key codes; the drawing side reads the
// presses of a frame, asks `match_shortcuts` and consumes what it matched,
// so no widget drawn later sees a combination that acted.
//
// Two groups: the global one acts on every frame, also while a dialog is
// open or a text field has the keyboard; the mail group only when neither is
// true and the Mail view is active. A combination naming neither Shift nor
// Alt also matches with them held, unless the same key with that modifier
// has its own row (so Ctrl+Shift+E is not Ctrl+E, and Shift+H is still H).
#pragma once

#include <vector>

namespace ui::panes {

namespace key {
inline constexpr int A = 65, B = 66, D = 68, E = 69, F = 70, H = 72, I = 73, J = 74, K = 75, M = 77,
                     N = 78, P = 80, Q = 81, R = 82, T = 84, U = 85, V = 86, W = 87, Z = 90;
inline constexpr int Num1 = 49, Num2 = 50, Num3 = 51, Num4 = 52;
inline constexpr int LeftBracket = 91, Backslash = 92, RightBracket = 93;
inline constexpr int Escape = 256, Enter = 257, Tab = 258, Backspace = 259, Insert = 260,
                     Delete = 261, Right = 262, Left = 263, Down = 264, Up = 265, Home = 268,
                     End = 269, F1 = 290, F3 = 292, F9 = 298, KeypadEnter = 335;
}  // namespace key

struct KeyPress {
  int key = 0;
  bool ctrl = false, shift = false, alt = false;
  bool operator==(const KeyPress&) const = default;
};

enum class Shortcut {
  // global group
  FocusSearch,  // Ctrl+E, F3
  SyncAll,      // F9
  SyncFolder,   // Shift+F9, in a folder
  ToggleShortcutsWindow,
  ShowMail,
  ShowCalendar,
  ShowPeople,
  ShowTasks,
  TogglePalette,    // Ctrl+K, Ctrl+P
  ToggleTagPicker,  // Ctrl+T, Mail view, no compose window
  NewFolder,        // Ctrl+Shift+E, Mail view
  ToggleFolderPane,
  FocusLeft,
  FocusRight,
  FocusUp,
  FocusDown,
  SplitRight,
  SplitDown,
  CloseTab,
  NextTab,
  PreviousTab,
  ToggleZoom,
  NewMessage,  // Ctrl+Shift+M, Ctrl+N on Mail
  NewEvent,    // Ctrl+N on Calendar
  NewContact,  // Ctrl+N on People
  NewTask,     // Ctrl+N on To Do
  ToggleAsk,   // Ctrl+J: the Ask AI window
  // mail group
  ReplyAll,
  Reply,
  Forward,
  MarkRead,
  MarkUnread,
  MoveDialog,
  Undo,
  RemindMe,
  SelectAll,
  OpenInbox,
  DeleteForGood,
  Delete,
  Archive,
  ToggleFlag,
  Down,
  Up,
  ExtendDown,
  ExtendUp,
  First,
  Last,
  LeaveSearch,
  ExpandConversation,
  CollapseConversation,
};

enum class View { Mail, Calendar, People, Tasks };

// What the frame knows when the keys are handled.
struct KeyContext {
  bool modal_open = false;
  bool typing = false;
  View view = View::Mail;
  bool compose_open = false;
  bool location_is_folder = false;
  bool message_open = false;
  bool search_shown = false;
};

struct KeyOutcome {
  std::vector<Shortcut> actions;   // in table order per press
  std::vector<KeyPress> consumed;  // presses to take out of the input
};

KeyOutcome match_shortcuts(const std::vector<KeyPress>& presses, const KeyContext& context);

}  // namespace ui::panes
