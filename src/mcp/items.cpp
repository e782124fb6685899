/*
 * Turns contacts and copyable text items into lists of JSON values, in the order given.
 */
#include "mcp/tools.hpp"

namespace mcp {

std::vector<Json> contacts_json(const std::vector<model::Contact>& contacts, size_t count) {
  std::vector<Json> out;
  // The smaller of the two, so a large `count` reserves no more than there are contacts.
  out.reserve(std::min(count, contacts.size()));
  for (const auto& c : contacts) {
    if (out.size() >= count) break;
    out.push_back(c.to_json_value());
  }
  return out;
}

std::vector<Json> quick_copy_json(const std::vector<ui::doc::QuickCopy>& items) {
  std::vector<Json> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    Json d = Json::object();
    d["kind"] = ui::doc::quick_copy_label(item.kind);
    d["text"] = item.text;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace mcp
