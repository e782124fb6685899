/*
 * Keeps the smart-folder editor on screen and holds the rules for its preview and for saving. The
 * editor lives in an optional slot in the App; `smart_folder_window` takes it out for the frame,
 * hands it to the installed body and puts it back unless it was closed or replaced. Saving only
 * sets `close` on the editor, and the window acts on that at the end of the frame.
 */
#include "ui/dialogs/smart_folder.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "model/select.hpp"
#include "query/parse.hpp"
#include "store/lists.hpp"
#include "store/smart_folders.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/theme/icons.hpp"
#include "util/unicode.hpp"

namespace ui::dialogs {

namespace {

constexpr const char* kFilter = "\xee\x83\x9c";  // U+E0DC filter
constexpr int64_t kSamples = 5;

std::string trimmed(const std::string& text) { return std::string(util::trim_white_space(text)); }

}  // namespace

const char* smart_folder_window_title(const SmartFolderEditor& editor) {
  return editor.id.empty() ? "New smart folder" : "Edit smart folder";
}

bool refresh_smart_folder_preview(const store::Store& store, SmartFolderEditor& editor) {
  // Keyed on the exact, untrimmed text, so an unchanged query costs no store access. Failures are
  // cached too and are not tried again until the text changes.
  if (editor.preview && editor.preview->query == editor.query) return false;
  SmartFolderPreview preview;
  preview.query = editor.query;
  if (auto parsed = query::parse(editor.query); !parsed.ok()) {
    preview.state = parsed.error().full();
  } else if (auto count = store::count_messages(store, editor.query, false); !count.ok()) {
    preview.state = count.error().full();
  } else {
    SmartFolderMatches matches;
    matches.count = *count;
    const model::ListSource source{model::ListSource::Query{editor.query}};
    // A failed fetch is passed over: the count is still shown, with no samples.
    if (auto sample = store::list_messages(store, source, false, kSamples); sample.ok())
      matches.samples = model::collect_label_pairs(*sample);
    preview.state = std::move(matches);
  }
  editor.preview = std::move(preview);
  return true;
}

std::string smart_folder_preview_line(int64_t count) {
  return std::string(kFilter) + " " + std::to_string(count) + " message" + (count == 1 ? "" : "s") +
         " match right now";
}

bool smart_folder_can_save(const SmartFolderEditor& editor, bool query_parses) {
  return query_parses && !util::trim_white_space(editor.name).empty();
}

bool save_smart_folder(mod::App& app, SmartFolderEditor& editor) {
  if (!app.store) return false;
  const std::string name = trimmed(editor.name), query = trimmed(editor.query);
  // An empty id in `opened`, the record the editor started from, means a new folder; otherwise
  // that record is updated.
  auto saved = editor.opened.id.empty()
                   ? store::add_smart_folder(*app.store, name, query)
                   : store::update_smart_folder(*app.store, editor.opened, name, query);
  if (!saved.ok()) {
    editor.save_error = "Couldn't save the smart folder: " + saved.error().cause();
    return false;
  }
  editor.save_error.reset();
  // Read again only after the store has accepted the change, so the folder pane shows the new
  // name.
  mod::with_live_list(
      app, [](mod::ListModel& m, const mod::ListContext& cx) { mod::reload_smart_folders(m, cx); });
  mod::open_live_location(app, {model::ListSource::Query{query}}, name, std::nullopt);
  mod::push_toast(app, "Smart folder \"" + name + "\" saved");
  editor.close = true;
  return true;
}

std::function<void(mod::App&, SmartFolderEditor&)>& smart_folder_body() {
  // Built on first use, and returned by reference so that the installing module can assign to it.
  static std::function<void(mod::App&, SmartFolderEditor&)> body;
  return body;
}

void smart_folder_window(mod::App& app) {
  auto& slot = app.mail_views.smart_folder_editor;
  // The menus' "New smart folder…" starts an empty editor over any open one.
  if (std::exchange(app.menus.new_smart_folder, false)) slot = SmartFolderEditor{};
  if (!slot) return;
  // Moved out so that the body works on a local object. If it opens another editor through the
  // slot, the one being drawn isn't overwritten, and the empty slot makes the newcomer detectable
  // below.
  SmartFolderEditor editor = std::move(*slot);
  slot.reset();
  bool open = true;
  if (modal_window(smart_folder_window_title(editor), &open, 560)) {
    const float most = std::max(ImGui::GetMainViewport()->Size.y - 104, 120.0f);
    ImGui::BeginChild("smart-folder-form", ImVec2(0, most), false,
                      ImGuiWindowFlags_AlwaysAutoResize);
    // The test matters because calling an empty `std::function` throws.
    if (const auto& body = smart_folder_body()) body(app, editor);
    ImGui::EndChild();
  }
  ImGui::End();
  // Something that opened another editor meanwhile wins over this one.
  if (open && !editor.close && !slot) slot = std::move(editor);
}

}  // namespace ui::dialogs
