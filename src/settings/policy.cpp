/*
 * Reads a policy from JSON or a property list into one Policy and caches the result for a short
 * time. Both forms turn a key into a member number with visit_field, then store the value through
 * text_member or switch_member, so they share one numbering. Unknown keys are skipped, while a
 * known key given twice or a value of the wrong type fails the whole read. PolicyCache::get
 * reaches the file through load_policy_from_env, which turns any failure into an empty policy.
 */
#include "settings/policy.hpp"

#include <plist/plist.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <set>

#include "util/files.hpp"

namespace settings {

namespace json = util::json;

namespace {

// A name's position here is its member number: 0 to 2 are texts, 3 to 6 are switches. The order
// must match the cases in text_member and switch_member, and the count must match kIgnore and the
// size of the seen arrays. "DisableAI", for example, is 5 and so reaches p.DisableAI.
constexpr std::array<std::string_view, 7> kPolicyFields{
    "OrgSignatureHTML", "OrgSignatureName", "SignatureMode", "LockSignature",
    "DisableUpdates",   "DisableAI",        "AIGatewayOnly"};

// Returns null for a switch number, which is how the setters tell the two kinds of member apart.
std::optional<std::string>* text_member(Policy& p, size_t i) {
  switch (i) {
    case 0:
      return &p.OrgSignatureHTML;
    case 1:
      return &p.OrgSignatureName;
    case 2:
      return &p.SignatureMode;
    default:
      return nullptr;
  }
}

bool* switch_member(Policy& p, size_t i) {
  switch (i) {
    case 3:
      return &p.LockSignature;
    case 4:
      return &p.DisableUpdates;
    case 5:
      return &p.DisableAI;
    case 6:
      return &p.AIGatewayOnly;
    default:
      return nullptr;
  }
}

// i must be below kIgnore. When text_member gives null, i is then 3 to 6 and switch_member can't
// return null, so its result is dereferenced unchecked.
util::Status set_from_json(Policy& p, size_t i, const json::Value& v) {
  if (auto* text = text_member(p, i)) {
    TV_ASSIGN(*text, json::Codec<std::optional<std::string>>::read(v));
  } else {
    TV_ASSIGN(*switch_member(p, i), json::Codec<bool>::read(v));
  }
  return {};
}

using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

util::Error plist_error(std::string what) {
  return util::Error("the property list " + std::move(what));
}

// Values are not converted between types: a switch must be a boolean node, so the text "true" is
// refused. An empty string still sets the optional, which keeps it distinct from a missing key.
util::Status set_from_plist(Policy& p, size_t i, plist_t node, const std::string& key) {
  const plist_type type = plist_get_node_type(node);
  if (auto* text = text_member(p, i)) {
    if (type != PLIST_STRING) return plist_error("holds a non-text value for " + key);
    char* s = nullptr;
    plist_get_string_val(node, &s);
    *text = s ? std::string(s) : std::string();
    // libplist hands over a copy of the string that the caller must free.
    std::free(s);
  } else {
    if (type != PLIST_BOOLEAN) return plist_error("holds a non-boolean value for " + key);
    uint8_t b = 0;
    plist_get_bool_val(node, &b);
    *switch_member(p, i) = b != 0;
  }
  return {};
}

// libplist quietly merges a key given twice in the XML form and accepts text
// after the property list; check the outline of the document first.
util::Status check_xml_outline(std::string_view bytes) {
  pugi::xml_document doc;
  // No DOCTYPE processing and no entities beyond XML's own: nothing in the
  // file can pull in other content. Fragment mode keeps text outside the root
  // element, so that it can be refused.
  auto parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_fragment);
  if (!parsed) return plist_error(std::string("is not well-formed XML: ") + parsed.description());
  // Returns the single child element, or an empty node if there is none, more than one, or any
  // text other than whitespace beside it. Comments and other node types are passed over.
  auto only_element = [](pugi::xml_node parent) -> pugi::xml_node {
    pugi::xml_node found;
    for (auto child : parent.children()) {
      if (child.type() == pugi::node_element) {
        if (found) return {};
        found = child;
      } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        std::string_view t = child.value();
        if (t.find_first_not_of(" \t\r\n") != std::string_view::npos) return {};
      }
    }
    return found;
  };
  pugi::xml_node root = only_element(doc);
  if (!root || std::string_view(root.name()) != "plist")
    return plist_error("must hold one plist element and nothing after it");
  pugi::xml_node top = only_element(root);
  if (!top) return plist_error("must hold exactly one value");
  // A top value that isn't a dictionary passes here and is refused later by the node type check in
  // read_policy_plist_bytes.
  if (std::string_view(top.name()) != "dict") return {};
  // Only the keys directly in the top dictionary are compared, including ones the policy doesn't
  // know. An unknown key given twice thus fails in XML, though the seen check alone would let it
  // pass.
  std::set<std::string> keys;
  for (auto key : top.children("key")) {
    if (!keys.insert(key.child_value()).second)
      return plist_error(std::string("gives the key ") + key.child_value() + " twice");
  }
  return {};
}

}  // namespace

size_t Policy::visit_field(std::string_view name) {
  for (size_t i = 0; i < kPolicyFields.size(); ++i)
    if (kPolicyFields[i] == name) return i;
  return kIgnore;
}

util::Result<Policy> read_policy_json(std::string_view bytes) { return read_record<Policy>(bytes); }

util::Result<Policy> read_policy_plist_bytes(std::string_view bytes) {
  // libplist takes a 32-bit length, so a longer input must be refused before the casts below would
  // cut its size short.
  if (bytes.size() > UINT32_MAX) return plist_error("is too large");
  const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
  if (!binary) TV_TRY(check_xml_outline(bytes));
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  if (!raw) return plist_error("is malformed");
  // Owns the whole tree from here on, so every early return frees it. The value nodes met in the
  // loop belong to the tree and are not freed one by one.
  PlistPtr root(raw, plist_free);
  if (plist_get_node_type(raw) != PLIST_DICT)
    return plist_error("is not a dictionary, expected struct Policy");

  Policy p;
  std::array<bool, 7> seen{};
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(raw, &it);
  // The iterator is a separate allocation released with free; declared after root, it goes before
  // the tree does.
  std::unique_ptr<void, void (*)(void*)> iter_guard(it, std::free);
  for (;;) {
    char* key_raw = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(raw, it, &key_raw, &value);
    // A null key marks the end of the dictionary.
    if (!key_raw) break;
    std::string key(key_raw);
    // The key is the caller's to free; it is copied first because the error messages below still
    // need it.
    std::free(key_raw);
    const size_t i = Policy::visit_field(key);
    if (i == Policy::kIgnore) continue;
    if (seen[i]) return plist_error("gives the key " + key + " twice");
    seen[i] = true;
    TV_TRY(set_from_plist(p, i, value, key));
  }
  return p;
}

// Only a regular file is read: the policy is read under the cache's lock,
// and a FIFO named by TAMSIVANE_POLICY would otherwise hold every caller.
util::Result<Policy> read_policy_plist(const std::filesystem::path& path) {
  auto bytes = util::read_regular_file(path);
  if (!bytes.ok()) return util::Error("Couldn't read " + path.string());
  return read_policy_plist_bytes(*bytes);
}

util::Result<Policy> read_policy_file(const std::filesystem::path& path) {
  // A placeholder error, replaced in both branches below.
  util::Result<Policy> p = util::Error("");
  if (path.extension() == ".json") {
    auto bytes = util::read_regular_file(path);
    if (!bytes.ok()) return util::Error("Couldn't read " + path.string());
    p = read_policy_json(*bytes);
  } else {
    p = read_policy_plist(path);
  }
  if (!p.ok()) return std::move(p).error();
  // Set last, from the argument; a "path" key in the file is not in kPolicyFields and is ignored.
  p->path = path.string();
  return p;
}

Policy load_policy_from_env() {
  const char* name = std::getenv("TAMSIVANE_POLICY");
  if (!name || !*name) return {};
  auto p = read_policy_file(name);
  return p.ok() ? std::move(p).value() : Policy{};
}

PolicyCache::PolicyCache(Clock clock, int64_t max_age_seconds)
    : clock_(std::move(clock)), max_age_(max_age_seconds) {}

// Returns a copy, so callers never share cached_ outside the lock. A failed read is cached as the
// empty policy for the same span as a good one.
Policy PolicyCache::get() {
  std::lock_guard<std::mutex> lock(mu_);
  const int64_t now = clock_();
  // With a read at 1000 and a maximum age of 30, a call at 1029 uses the cache and one at 1030
  // reads again. A call at 990 also reads again, since a clock set back would otherwise keep the
  // old policy until it caught up.
  if (!read_at_ || now - *read_at_ >= max_age_ || now < *read_at_) {
    cached_ = load_policy_from_env();
    read_at_ = now;
  }
  return cached_;
}

}  // namespace settings

namespace util::json {

Result<settings::Policy> Codec<settings::Policy>::read(const Value& v) {
  settings::Policy p;
  if (v.kind == Kind::Object) {
    std::array<bool, 7> seen{};
    for (const auto& [name, value] : v.members) {
      const size_t i = settings::Policy::visit_field(name);
      if (i == settings::Policy::kIgnore) continue;
      if (seen[i]) return error_at(value, "duplicate field `" + name + "`");
      seen[i] = true;
      TV_TRY(settings::set_from_json(p, i, value));
    }
    return p;
  }
  // The array form gives values by member number. A shorter array leaves the remaining members at
  // their defaults; with eight items the error points at the eighth, index 7.
  if (v.kind == Kind::Array) {
    if (v.items.size() > settings::kPolicyFields.size())
      return error_at(v.items[settings::kPolicyFields.size()],
                      "trailing element, expected struct Policy with 7 elements");
    for (size_t i = 0; i < v.items.size(); ++i) TV_TRY(settings::set_from_json(p, i, v.items[i]));
    return p;
  }
  return wrong_type(v, "struct Policy");
}

}  // namespace util::json
