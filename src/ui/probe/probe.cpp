/*
 * Collects the items a Dear ImGui context draws in a frame and writes them to a text file named
 * after the native window. begin_frame hangs a Sink, one per context, on the context's TestEngine
 * pointer; the toolkit's item hook and the note functions fill it while the frame is built, and
 * end_frame formats the result. forget has to run before a context is destroyed, since Sinks are
 * kept by context address.
 */
#include "ui/probe/probe.hpp"

#include <fcntl.h>
#include <item_hooks.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace ui::probe {

namespace {

struct Item {
  ImGuiWindow* root = nullptr;
  ImRect rect;
  bool enabled = true;
  bool checked = false;
  std::string shown, label, hover;
};

// A label without "##" comes back whole, as substr takes npos to mean the rest. "Save##draft" and
// "Save###draft" both give "Save".
std::string without_id(std::string_view label) {
  const auto at = label.find("##");
  return std::string(label.substr(0, at));
}

// Tabs and line breaks would break the line format.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\t') c = ' ';
    else if (c == '\n' || c == '\r') c = '|';
  return s;
}

class Sink final : public ImGuiItemSink {
 public:
  std::vector<Item> items;
  std::map<ImGuiWindow*, std::string> titles;  // this frame's, where given
  std::string last_written;

  void item(ImGuiContext& g, ImGuiID, const char* label, ImGuiItemStatusFlags flags) override {
    add(g, label, without_id(label), g.LastItemData.Rect,
        (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0,
        (flags & ImGuiItemStatusFlags_Checked) != 0);
  }

  // Files the item under its root window, so that items in child windows are listed with the
  // outermost one. check_known tells a real checked state from a default, which must not overwrite
  // what the toolkit reported.
  void add(ImGuiContext& g, std::string_view label, std::string shown, ImRect rect, bool disabled,
           bool checked, std::string_view hover = {}, bool check_known = false) {
    ImGuiWindow* window = g.CurrentWindow;
    if (!window) return;
    rect.ClipWith(window->ClipRect);
    // An item scrolled wholly out of view has no area left after clipping and is dropped here.
    if (rect.GetWidth() < 1 || rect.GetHeight() < 1) return;
    shown = one_line(std::move(shown));
    // A button the toolkit reported and the view noted again is one item.
    if (!items.empty() && items.back().shown == shown && items.back().rect.Min.x == rect.Min.x &&
        items.back().rect.Min.y == rect.Min.y && items.back().rect.Max.x == rect.Max.x &&
        items.back().rect.Max.y == rect.Max.y) {
      // Only the last item is compared, so a note has to follow its item directly to be merged
      // with it.
      if (items.back().hover.empty()) items.back().hover = one_line(std::string(hover));
      if (check_known) items.back().checked = checked;
      return;
    }
    Item i;
    i.root = window->RootWindow ? window->RootWindow : window;
    i.rect = rect;
    i.enabled = !disabled;
    i.checked = checked;
    i.shown = std::move(shown);
    i.label = one_line(std::string(label));
    i.hover = one_line(std::string(hover));
    items.push_back(std::move(i));
  }
};

std::map<ImGuiContext*, std::unique_ptr<Sink>>& sinks() {
  static std::map<ImGuiContext*, std::unique_ptr<Sink>> all;
  return all;
}

const std::string& folder() {
  static const std::string dir = [] {
    const char* v = std::getenv("TAMSIVANE_TEST_ITEMS");
    return std::string(v ? v : "");
  }();
  return dir;
}

// Replaces the file whole: written beside it, then renamed over it.
void replace_file(const std::string& path, const std::string& text) {
  // The same folder keeps the rename within one filesystem, where it is atomic.
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // A text cut short by an error never takes the place of the last complete one.
  if (done == text.size()) ::rename(part.c_str(), path.c_str());
  else ::unlink(part.c_str());
}

}  // namespace

bool enabled() { return !folder().empty(); }

void begin_frame() {
  if (!enabled()) return;
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  auto& sink = sinks()[g];
  if (!sink) {
    sink = std::make_unique<Sink>();
    ::mkdir(folder().c_str(), 0700);
  }
  // last_written is kept from frame to frame, because end_frame compares the new text with it to
  // skip needless writes.
  sink->items.clear();
  sink->titles.clear();
  g->TestEngine = sink.get();
  g->TestEngineHookItems = true;
}

void end_frame(unsigned long native_window) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!enabled() || !g) return;
  auto it = sinks().find(g);
  if (it == sinks().end()) return;
  Sink& sink = *it->second;
  std::map<ImGuiWindow*, int> order;
  for (int i = 0; i < g->Windows.Size; ++i) order[g->Windows[i]] = i;
  std::string text;
  // Seven ints of at most 11 characters, six spaces, a tab and the closing zero make 85, so 96
  // holds the longest head.
  char head[96];
  for (const Item& i : sink.items) {
    const auto z = order.find(i.root);
    std::snprintf(head, sizeof head, "%d %d %d %d %d %d %d\t", static_cast<int>(i.rect.Min.x),
                  static_cast<int>(i.rect.Min.y), static_cast<int>(i.rect.Max.x),
                  static_cast<int>(i.rect.Max.y), i.enabled ? 1 : 0, i.checked ? 1 : 0,
                  z == order.end() ? 0 : z->second);
    text += head;
    // Looked up by root window, so window_title takes effect when called with the root window
    // current, not inside a child.
    const auto title = sink.titles.find(i.root);
    text += title != sink.titles.end() ? title->second : one_line(without_id(i.root->Name));
    text += '\t';
    text += i.shown;
    text += '\t';
    text += i.label;
    text += '\t';
    text += i.hover;
    text += '\n';
  }
  if (text == sink.last_written) return;
  replace_file(folder() + "/" + std::to_string(native_window) + ".txt", text);
  sink.last_written = std::move(text);
}

void forget(ImGuiContext* context) {
  // The pointer is cleared before the Sink it points to is freed; note and window_title then stop
  // at their null test.
  if (context) context->TestEngine = nullptr;
  sinks().erase(context);
}

void note(std::string_view label, std::string_view hover, ImVec2 min, ImVec2 max, bool disabled,
          std::optional<bool> checked) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->TestEngineHookItems || !g->TestEngine) return;
  // TestEngine is an untyped pointer; the cast relies on begin_frame having put a Sink there.
  static_cast<Sink*>(g->TestEngine)->add(*g, label, without_id(label), ImRect(min, max), disabled,
                                         checked.value_or(false), hover, checked.has_value());
}

void window_title(std::string_view title) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->TestEngineHookItems || !g->TestEngine || !g->CurrentWindow) return;
  static_cast<Sink*>(g->TestEngine)->titles[g->CurrentWindow] = one_line(without_id(title));
}

// Reads LastItemData, so call it straight after the item, before another one is submitted.
void note_last_item(std::string_view label, std::string_view hover) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->TestEngineHookItems) return;
  note(label, hover, g->LastItemData.Rect.Min, g->LastItemData.Rect.Max,
       (g->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0);
}

}  // namespace ui::probe
