/*
 * Collects the address text of each recipient, checking the kind at every level before looking
 * deeper.
 */
#include "graph/recipients.hpp"

namespace graph {

namespace json = util::json;

std::vector<std::string> rule_recipient_addresses(const json::Value& recipients) {
  std::vector<std::string> out;
  if (recipients.kind != json::Kind::Array) return out;
  for (const auto& item : recipients.items) {
    const json::Value* email =
        item.kind == json::Kind::Object ? item.find("emailAddress") : nullptr;
    const json::Value* address =
        email && email->kind == json::Kind::Object ? email->find("address") : nullptr;
    // An empty address is kept. Skipped items leave no gap, so positions can differ from the
    // input's.
    if (address && address->kind == json::Kind::String) out.push_back(address->text);
  }
  return out;
}

}  // namespace graph
