/*
 * Converts tags, rules with their actions, and rule log entries to and from JSON, and renders
 * actions as diagnostic text. A Rule nests Actions, which nests Dest, and each level is read and
 * written by its own codec. Tags and log entries use a shared member table, while rules and
 * actions list their fields by hand in both directions. The numbering in kDests ties the
 * destination's text, writing and reading together.
 */
#include "settings/rules.hpp"

#include <array>
#include <cstdio>

#include "util/debug_text.hpp"

namespace settings {

namespace {

// Entries stand in the order of Dest's variant alternatives, because the variant's index picks the
// name here and the index found in a read picks the alternative. Inserting one in the middle means
// changing the variant and the switch in the Dest reader too. The true marks Move as the entry
// that carries a value.
constexpr std::array<VariantSpec, 4> kDests{{{"Stay"}, {"Move", true}, {"Archive"}, {"Delete"}}};

std::string quoted(std::string_view s) { return util::debug_quoted(s); }

}  // namespace

std::string write_tag_list_json(const std::vector<Tag>& tags) { return util::json::to_json(tags); }

// Produces, for an archiving rule that marks as read, text starting with Actions { dest: Archive,
// mark_read: true, flag: false. Texts are quoted, which makes an empty or blank value visible when
// two rules are compared.
std::string debug_text(const Actions& a) {
  std::string dest(kDests[a.dest.v.index()].name);
  if (const auto* move = std::get_if<Dest::Move>(&a.dest.v))
    dest += "(" + quoted(move->folder) + ")";
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return "Actions { dest: " + dest + ", mark_read: " + flag(a.mark_read) +
         ", flag: " + flag(a.flag) + ", category: " + quoted(a.category) +
         ", forward_to: " + quoted(a.forward_to) + ", mute: " + flag(a.mute) + " }";
}

}  // namespace settings

namespace util::json {

namespace {
const auto& tag_members() {
  using settings::Tag;
  // id is defaulted and last, so a tag such as {"name":"A","color":3} still reads, with an empty
  // id.
  static const auto table = std::make_tuple(
      member("name", &Tag::name), member("color", &Tag::color), defaulted("id", &Tag::id));
  return table;
}
}  // namespace

void Codec<settings::Tag>::write(Writer& w, const settings::Tag& v) {
  write_record(w, v, tag_members());
}

Result<settings::Tag> Codec<settings::Tag>::read(const Value& v) {
  return read_record<settings::Tag>(v, "struct Tag", tag_members());
}

// Move becomes an object such as {"Move":"f1"}; the other three have no data and are written as a
// bare name such as "Archive".
void Codec<settings::Dest>::write(Writer& w, const settings::Dest& d) {
  if (const auto* move = std::get_if<settings::Dest::Move>(&d.v))
    w.begin_object().field("Move", move->folder).end_object();
  else
    w.str(settings::kDests[d.v.index()].name);
}

Result<settings::Dest> Codec<settings::Dest>::read(const Value& v) {
  TV_ASSIGN(auto chosen, settings::read_variant(v, settings::kDests, "Dest", "newtype variant"));
  settings::Dest d;
  switch (chosen.index) {
    case 0:
      d.v = settings::Dest::Stay{};
      break;
    case 1: {
      // data is dereferenced only in this case, as Move is the one entry in kDests marked as
      // carrying a value.
      TV_ASSIGN(std::string folder, Codec<std::string>::read(*chosen.data));
      d.v = settings::Dest::Move{std::move(folder)};
      break;
    }
    case 2:
      d.v = settings::Dest::Archive{};
      break;
    // Index 3, Delete; read_variant has already refused names that are not in kDests.
    default:
      d.v = settings::Dest::Delete{};
  }
  return d;
}

void Codec<settings::Actions>::write(Writer& w, const settings::Actions& a) {
  w.begin_object()
      .field("dest", a.dest)
      .field("mark_read", a.mark_read)
      .field("flag", a.flag)
      .field("category", a.category)
      .field("forward_to", a.forward_to)
      .field("mute", a.mute)
      .end_object();
}

Result<settings::Actions> Codec<settings::Actions>::read(const Value& v) {
  // All six are defaulted, so an empty object means stay in place with every other action off.
  // That relies on Stay being the first alternative of the variant, which is what the {} for dest
  // yields.
  RecordReader r(v, "struct Actions",
                 {{"dest", Need::Defaulted},
                  {"mark_read", Need::Defaulted},
                  {"flag", Need::Defaulted},
                  {"category", Need::Defaulted},
                  {"forward_to", Need::Defaulted},
                  {"mute", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Actions a;
  TV_TRY(r.get_or("dest", a.dest, {}));
  TV_TRY(r.get_or("mark_read", a.mark_read, false));
  TV_TRY(r.get_or("flag", a.flag, false));
  TV_TRY(r.get_or("category", a.category, std::string()));
  TV_TRY(r.get_or("forward_to", a.forward_to, std::string()));
  TV_TRY(r.get_or("mute", a.mute, false));
  return a;
}

// Fields go out in the same order as the reader lists them; keep the two in step, since the array
// form depends on position.
void Codec<settings::Rule>::write(Writer& w, const settings::Rule& r) {
  w.begin_object()
      .field("id", r.id)
      .field("name", r.name)
      .field("enabled", r.enabled)
      .field("query", r.query)
      .field("mailboxes", r.mailboxes)
      .field("actions", r.actions)
      .field("stop", r.stop)
      .field("hits", r.hits)
      .field("server", r.server)
      .field("server_id", r.server_id);
  // Leaving the empty list out loses nothing: the reader defaults it to empty, so the rule reads
  // back equal.
  if (!r.mailbox_addrs.empty()) w.field("mailbox_addrs", r.mailbox_addrs);
  w.end_object();
}

Result<settings::Rule> Codec<settings::Rule>::read(const Value& v) {
  // mailboxes is defaulted but stands before the required actions, so the
  // array form can't leave it off.
  RecordReader r(v, "struct Rule",
                 {{"id"},
                  {"name"},
                  {"enabled"},
                  {"query"},
                  {"mailboxes", Need::Defaulted},
                  {"actions"},
                  {"stop", Need::Defaulted},
                  {"hits", Need::Defaulted},
                  {"server", Need::Defaulted},
                  {"server_id", Need::Defaulted},
                  {"mailbox_addrs", Need::Defaulted}});
  TV_TRY(r.status());
  settings::Rule out;
  // Members read with get must be present. A rule without "enabled" is refused and does not fall
  // back to the struct's initial true, so a rule is never switched on by a missing field.
  TV_TRY(r.get("id", out.id));
  TV_TRY(r.get("name", out.name));
  TV_TRY(r.get("enabled", out.enabled));
  TV_TRY(r.get("query", out.query));
  TV_TRY(r.get_or("mailboxes", out.mailboxes, {}));
  TV_TRY(r.get("actions", out.actions));
  TV_TRY(r.get_or("stop", out.stop, false));
  // The default is spelled as uint64_t to match the type of hits; a plain 0 would be an int.
  TV_TRY(r.get_or("hits", out.hits, uint64_t{0}));
  TV_TRY(r.get_or("server", out.server, false));
  TV_TRY(r.get_or("server_id", out.server_id, std::string()));
  TV_TRY(r.get_or("mailbox_addrs", out.mailbox_addrs, {}));
  return out;
}

namespace {
const auto& log_entry_members() {
  using settings::LogEntry;
  // No member is defaulted, so an entry lacking any of the four, even an empty subject left out,
  // fails to read.
  static const auto table =
      std::make_tuple(member("at", &LogEntry::at), member("rule", &LogEntry::rule),
                      member("subject", &LogEntry::subject), member("from", &LogEntry::from));
  return table;
}
}  // namespace

void Codec<settings::LogEntry>::write(Writer& w, const settings::LogEntry& v) {
  write_record(w, v, log_entry_members());
}

Result<settings::LogEntry> Codec<settings::LogEntry>::read(const Value& v) {
  return read_record<settings::LogEntry>(v, "struct LogEntry", log_entry_members());
}

}  // namespace util::json
