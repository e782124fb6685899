/*
 * Gives the toolkit's test hooks their bodies: labelled items go to the sink, the others do
 * nothing.
 */
#include "item_hooks.h"

void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect&, ImGuiID) {}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label,
                                  ImGuiItemStatusFlags flags) {
  // TestEngine is a void pointer, so it must have been stored as an ImGuiItemSink*.
  if (ctx && ctx->TestEngine && label)
    static_cast<ImGuiItemSink*>(ctx->TestEngine)->item(*ctx, id, label, flags);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
