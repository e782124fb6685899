#include "ui/panes/split_inbox.hpp"

#include <algorithm>

#include "model/split.hpp"
#include "store/mailboxes.hpp"
#include "tags/autolabel.hpp"
#include "util/unicode.hpp"

namespace ui::panes {

namespace {

std::vector<store::Mailbox> mailboxes_or_none(const store::Store& store) {
  auto list = store::list_mailboxes(store);
  return list.ok() ? std::move(list).value() : std::vector<store::Mailbox>{};
}

}  // namespace

std::vector<std::string> company_domains(const store::Store& store) {
  std::vector<std::string> out;
  for (const auto& m : mailboxes_or_none(store)) {
    std::string domain = model::address_domain(m.address);
    if (model::is_company_domain(domain)) out.push_back(std::move(domain));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<SplitTab> split_tabs(const store::Store& store) {
  const auto setting = store::get_setting(store, "split_inbox");
  if (setting && *setting == "0") return {};
  std::vector<SplitTab> tabs;
  if (!company_domains(store).empty()) tabs.push_back({"team", "Team"});
  tabs.push_back({"vip", "VIP"});
  const auto config = tags::load_autolabel_settings(store);
  if (config.enabled) {
    for (const auto& label : config.labels) {
      if (!label.enabled) continue;
      const std::string trimmed(util::trim_white_space(label.name));
      if (trimmed.empty()) continue;
      const std::string lower = util::to_lower(trimmed);
      if (lower == "other" || lower == "team" || lower == "all" || lower == "vip") continue;
      tabs.push_back({"label:" + label.name, label.name});
    }
  }
  tabs.push_back({"other", "Other"});
  return tabs;
}

std::vector<std::string> split_label_names(const std::vector<SplitTab>& tabs) {
  std::vector<std::string> out;
  for (const auto& t : tabs)
    if (t.id.size() >= 6 && t.id.rfind("label:", 0) == 0) out.push_back(t.id.substr(6));
  return out;
}

model::SplitContext load_split_context(const store::Store& store,
                                       const std::vector<SplitTab>& tabs) {
  model::SplitContext cx;
  cx.team_domains = company_domains(store);
  for (const auto& m : mailboxes_or_none(store))
    cx.own_addresses.push_back(util::to_lower(m.address));
  cx.label_names = split_label_names(tabs);
  return cx;
}

}  // namespace ui::panes
