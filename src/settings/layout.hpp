// The window's pane layout (a tree of panes holding tabs) and the placement
// of the Upcoming agenda pane. The layout text lives under "workspace" and in
// each saved view; the agenda record under "agenda".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/codec.hpp"

namespace settings {

inline constexpr std::string_view kWorkspaceKey = "workspace";
inline constexpr std::string_view kAgendaKey = "agenda";

// What a tab shows.
struct SurfaceKind {
  struct Mail {
    uint32_t number;  // the shell's mail list state of the tab
    bool operator==(const Mail&) const = default;
  };
  struct Calendar {
    bool operator==(const Calendar&) const = default;
  };
  struct People {
    bool operator==(const People&) const = default;
  };
  struct Tasks {
    bool operator==(const Tasks&) const = default;
  };
  struct Message {
    std::string id;
    bool operator==(const Message&) const = default;
  };
  std::variant<Mail, Calendar, People, Tasks, Message> v;
  bool operator==(const SurfaceKind&) const = default;
};

struct Surface {
  uint64_t id = 0;
  SurfaceKind kind;
  std::string title;
  bool operator==(const Surface&) const = default;
};

struct Node;

struct Leaf {
  uint64_t id = 0;
  std::vector<uint64_t> tabs;
  uint64_t active = 0;
  bool operator==(const Leaf&) const = default;
};

struct Split {
  uint64_t id = 0;
  bool row = true;  // children side by side
  std::vector<Node> children;
  std::vector<float> sizes;  // relative weights, one per child
  bool operator==(const Split&) const;
};

struct Node {
  std::variant<Leaf, Split> v;
  bool operator==(const Node&) const;
};

struct Workspace {
  Node root;
  std::vector<Surface> surfaces;
  uint64_t focused = 0;
  uint64_t next = 0;  // the last id handed out
  std::optional<uint64_t> zoomed;
  bool operator==(const Workspace&) const = default;
};

// The layout text: [Workspace, {tab number: shell text}, folder pane shown].
struct Layout {
  Workspace workspace;
  std::map<uint32_t, std::string> mail_states;
  bool folder_pane = true;
  bool operator==(const Layout&) const = default;
};

enum class Dock { Right, Left, Top, Bottom };

struct Saved {
  bool show = true;
  Dock dock = Dock::Right;
  bool collapsed = false;
  int64_t days = 7;
  bool operator==(const Saved&) const = default;
};

// The agenda state the Upcoming pane takes over from a stored text: the
// default state when the text is absent or unreadable, and days other than
// 14 or 30 become 7.
Saved agenda_from_setting(const std::optional<std::string>& text);

}  // namespace settings

TV_SETTINGS_CODEC(settings::SurfaceKind);
TV_SETTINGS_CODEC(settings::Surface);
TV_SETTINGS_CODEC(settings::Leaf);
TV_SETTINGS_CODEC(settings::Split);
TV_SETTINGS_CODEC(settings::Node);
TV_SETTINGS_CODEC(settings::Workspace);
TV_SETTINGS_CODEC(settings::Layout);
TV_SETTINGS_CODEC(settings::Dock);
TV_SETTINGS_CODEC(settings::Saved);
