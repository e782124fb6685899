// The toolkit calls these hooks for every item it draws with a label once a
// context's TestEngineHookItems is on. A context's TestEngine pointer, when
// set, is the ItemSink that hears them; the window turns this on only for
// its tests (src/ui/probe).
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

struct ImGuiItemSink {
  virtual ~ImGuiItemSink() = default;
  // A labelled item that passed clipping: the context's last item holds its
  // rectangle and flags.
  virtual void item(ImGuiContext& g, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) = 0;
};
