// What the folder pane, the message list and the search box keep between
// frames. The App holds one of these.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/search.hpp"

namespace ui::mod {

struct App;

enum class ReadingPanePos { Right, Bottom, Off };

// What a secondary click on a row or section header was made on.
struct RowMenuTarget {
  enum class Kind { Message, Folder, SmartFolder, Mailbox, Section };
  Kind kind = Kind::Message;
  std::string id;  // message, folder or smart folder id; section name
  std::optional<int64_t> mailbox;
  std::vector<std::string> ids;  // a message row's targets
};

// What the smart-folder editor last worked out for a query text.
struct SmartFolderMatches {
  int64_t count = 0;
  std::vector<std::pair<std::string, std::string>> samples;  // (sender, subject)
};
struct SmartFolderPreview {
  std::string query;                                    // the text it was worked out for
  std::variant<SmartFolderMatches, std::string> state;  // or why not
};

// The smart-folder window's form: opened on a copy of a stored folder (an
// empty id for a new one), kept between frames.
struct SmartFolderEditor {
  SmartFolderEditor() = default;
  SmartFolderEditor(store::SmartFolder folder)  // NOLINT: every opener hands a folder
      : id(folder.id), name(folder.name), query(folder.query), opened(std::move(folder)) {}
  std::string id, name, query;
  store::SmartFolder opened;  // as it was when the editor opened
  std::optional<SmartFolderPreview> preview;
  std::optional<std::string> save_error;
  bool close = false;
};

struct MailViewState {
  std::string menu_message;  // the message whose row menu is open
  SearchScope search_scope = SearchScope::AllMailboxes;
  bool compact = false;                                 // setting "density"
  bool split_collapsed = false;                         // setting "split_collapsed"
  ReadingPanePos reading_pane = ReadingPanePos::Right;  // setting "pane"
  // Pane sizes and list scroll offsets, keyed by id and surface number.
  std::map<std::string, float> sizes;
  std::map<std::string, float> scroll;
  // Folded folders and sections of the folder pane.
  std::set<std::string, std::less<>> folded;
  // The smart-folder window: open while set.
  std::optional<SmartFolderEditor> smart_folder_editor;
  // Opened by a secondary click once the menus fill it; empty, nothing opens.
  std::function<void(App&, const RowMenuTarget&)> row_menu;
  bool search_focused = false;  // the box held the keyboard last frame
  // The split selected before the last click on a split pill.
  std::string split_before_click;
};

}  // namespace ui::mod
