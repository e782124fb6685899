#include "ui/panes/saved.hpp"

#include "store/folders.hpp"
#include "store/smart_folders.hpp"

namespace ui::panes {

std::optional<std::string> location_text(const model::ListSource& source) {
  using L = model::ListSource;
  return std::visit(
      [](const auto& s) -> std::optional<std::string> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, L::Folder>) return "f:" + s.id;
        if constexpr (std::is_same_v<T, L::Unified>) return "u:" + s.well_known;
        if constexpr (std::is_same_v<T, L::Flagged>) return std::string("flag");
        if constexpr (std::is_same_v<T, L::Query>) return "q:" + s.text;
        return std::nullopt;
      },
      source.value);
}

std::optional<std::string> saved_location_text(const model::ListSource& source,
                                               std::string_view split_tab) {
  auto text = location_text(source);
  if (text && !split_tab.empty()) {
    *text += kSplitTabSeparator;
    *text += split_tab;
  }
  return text;
}

std::pair<std::string, std::string> split_saved_text(std::string_view text) {
  const size_t at = text.find(kSplitTabSeparator);
  if (at == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

std::optional<RestoredLocation> restore_location(const store::Store& store, std::string_view text) {
  using L = model::ListSource;
  if (text.rfind("f:", 0) == 0) {
    auto folder = store::get_folder(store, text.substr(2));
    if (!folder.ok() || !*folder) return std::nullopt;
    const auto& f = **folder;
    return RestoredLocation{{L::Folder{f.id}}, f.name, f.mailbox_id};
  }
  if (text.rfind("u:", 0) == 0) {
    std::string name(text.substr(2));
    std::string title = name == "inbox" ? "All Inboxes" : "All Sent";
    return RestoredLocation{{L::Unified{std::move(name)}}, std::move(title), std::nullopt};
  }
  if (text.rfind("q:", 0) == 0) {
    std::string query(text.substr(2));
    std::string title = "Smart folder";
    for (const auto& sf : store::load_smart_folders(store))
      if (sf.query == query) {
        title = sf.name;
        break;
      }
    return RestoredLocation{{L::Query{std::move(query)}}, std::move(title), std::nullopt};
  }
  if (text == "flag") return RestoredLocation{{L::Flagged{}}, "Flagged", std::nullopt};
  return std::nullopt;
}

}  // namespace ui::panes
