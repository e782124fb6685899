#include "ui/widgets/keys.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <set>
#include <utility>

namespace ui::widgets {

namespace {

// Per toolkit context (each pop-out has its own) and frame.
struct Taken {
  ImGuiContext* context = nullptr;
  int frame = -1;
  std::set<int> keys;
};

Taken& taken_state() {
  static Taken t;
  return t;
}

// A context made later may get an ended one's address and frame count: the
// presses taken in the ended one must not count in it.
void forget_ended(ImGuiContext* context, ImGuiContextHook*) {
  if (taken_state().context == context) taken_state() = Taken{};
}

void watch_end(ImGuiContext* context) {
  for (const ImGuiContextHook& h : context->Hooks)
    if (h.Type == ImGuiContextHookType_Shutdown && h.Callback == &forget_ended) return;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = &forget_ended;
  ImGui::AddContextHook(context, &hook);
}

std::set<int>& taken_now() {
  Taken& taken = taken_state();
  if (taken.context != ImGui::GetCurrentContext() || taken.frame != ImGui::GetFrameCount()) {
    if (taken.context != ImGui::GetCurrentContext()) watch_end(ImGui::GetCurrentContext());
    taken.context = ImGui::GetCurrentContext();
    taken.frame = ImGui::GetFrameCount();
    taken.keys.clear();
  }
  return taken.keys;
}

bool valid(int key) {
  return key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(ImGui::GetIO().KeysDown));
}

bool went_down(int key) {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeysDown[key] && io.KeysDownDuration[key] == 0.0f;
}

void take(int key) {
  taken_now().insert(key);
  // The toolkit reports a press while the key's held time is exactly 0;
  // moving it on hides the press from its widgets for the rest of the
  // frame. The next frame counts on from here as for any held key.
  ImGui::GetIO().KeysDownDuration[key] = 1e-6f;
}

}  // namespace

bool key_pressed(int key) {
  if (!valid(key)) return false;
  return !taken_now().count(key) && went_down(key);
}

bool take_key(int key, bool ctrl, bool shift) {
  if (!valid(key)) return false;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl != ctrl || io.KeyShift != shift) return false;
  if (!key_pressed(key)) return false;
  take(key);
  return true;
}

void drop_key_press(int key) {
  if (!valid(key)) return;
  if (went_down(key))
    take(key);
  else
    taken_now().insert(key);
}

bool key_taken(int key) { return taken_now().count(key) > 0; }

bool keyboard_elsewhere(const char* window) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->NavWindow) return false;
  // The toolkit's focused window: the last one clicked or given the focus,
  // or the top one left when that one closed.
  const ImGuiWindow* root = g->NavWindow->RootWindow;
  if (!root || std::strcmp(root->Name, window) == 0) return false;
  return (root->Flags & ImGuiWindowFlags_NoNavInputs) == 0;
}

}  // namespace ui::widgets
