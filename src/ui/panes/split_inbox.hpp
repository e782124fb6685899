// The split inbox's tabs and what sorting messages into them needs, built
// from the cache at each reload of an Inbox list.
#pragma once

#include <string>
#include <vector>

#include "model/text.hpp"
#include "store/store.hpp"

namespace ui::panes {

struct SplitTab {
  std::string id;  // "team", "vip", "label:<name>", "other"
  std::string label;
  bool operator==(const SplitTab&) const = default;
};

// Empty when the setting `split_inbox` is exactly "0".
std::vector<SplitTab> split_tabs(const store::Store& store);
// The mailboxes' organisation domains, byte order, each once.
std::vector<std::string> company_domains(const store::Store& store);
// The names behind the "label:" tabs, in tab order.
std::vector<std::string> split_label_names(const std::vector<SplitTab>& tabs);
model::SplitContext load_split_context(const store::Store& store,
                                       const std::vector<SplitTab>& tabs);

}  // namespace ui::panes
