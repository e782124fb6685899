/*
 * Holds the orderings for folders, categories, calendar rows, rules, paths and quick-copy matches.
 * The comparisons are strict, returning false for equal keys as the standard sorts require, and
 * the sorts are stable, so items that tie keep the order they came in. A folder name, rule
 * sequence or kind that is missing or unknown gets a fixed key instead of an error, so it still
 * has a definite place. Nothing is remembered between calls.
 */
#include "model/order.hpp"

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

namespace model {

namespace {

constexpr std::array<std::pair<std::string_view, int32_t>, 7> kRanks{{
    {"inbox", 0},
    {"drafts", 1},
    {"sentitems", 2},
    {"deleteditems", 3},
    {"archive", 4},
    {"junkemail", 5},
    {"outbox", 6},
}};
// Above the listed ranks 0 to 6, so ordinary folders follow the well-known ones and tie among
// themselves, leaving their names to decide in folder_key_less.
constexpr int32_t kOrdinaryRank = 10;

constexpr std::string_view kCategorySuffix = " category";

}  // namespace

// Names match exactly, case included: "inbox" gives 0, while "Inbox", an unknown name and no name
// all give 10.
int32_t well_known_rank(std::optional<std::string_view> well_known) {
  if (!well_known) return kOrdinaryRank;
  for (const auto& [name, rank] : kRanks)
    if (*well_known == name) return rank;
  return kOrdinaryRank;
}

int32_t well_known_rank(const std::optional<std::string>& well_known) {
  if (!well_known) return kOrdinaryRank;
  return well_known_rank(std::optional<std::string_view>(*well_known));
}

bool folder_key_less(const FolderSortKey& a, const FolderSortKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values: the UTF-8 byte order, a proper prefix first.
  return a.lowered_name < b.lowered_name;
}

bool name_less_nocase(std::string_view a, std::string_view b) {
  return util::to_lower(a) < util::to_lower(b);
}

// The suffix is compared before lower-casing, so it is dropped only when written in lower case:
// "Red category" gives "red", but "Red Category" gives "red category".
std::string category_key(std::string_view name) {
  if (name.size() >= kCategorySuffix.size() &&
      name.substr(name.size() - kCategorySuffix.size()) == kCategorySuffix)
    name.remove_suffix(kCategorySuffix.size());
  return util::to_lower(name);
}

bool category_less(std::string_view a, std::string_view b) {
  return category_key(a) < category_key(b);
}

void sort_by_name_nocase(std::vector<std::pair<std::string, std::string>>& pairs) {
  stable_sort_by(
      pairs,
      [](const std::pair<std::string, std::string>& p) -> std::string_view { return p.second; },
      name_less_nocase);
}

bool upcoming_less(int64_t start_a, int32_t score_a, int64_t start_b, int32_t score_b) {
  if (start_a != start_b) return start_a < start_b;
  // The operands are swapped so that at the same start the higher score comes first.
  return score_b < score_a;
}

void sort_strings(std::vector<std::string>& texts) { std::stable_sort(texts.begin(), texts.end()); }

void sort_intervals(std::vector<std::pair<int64_t, int64_t>>& intervals) {
  std::stable_sort(intervals.begin(), intervals.end());
}

// Rows with the smaller `timed` value come first whatever their start; the start only orders rows
// within one such group.
bool day_row_less(int64_t timed_a, int64_t start_a, int64_t timed_b, int64_t start_b) {
  if (timed_a != timed_b) return timed_a < timed_b;
  return start_a < start_b;
}

bool event_layout_less(int64_t start_a, int64_t end_a, int64_t start_b, int64_t end_b) {
  if (start_a != start_b) return start_a < start_b;
  // Negative durations compare in plain signed arithmetic: the longer event
  // first. Events come from servers, so avoid the undefined overflow of
  // start - end at the extremes by widening.
  __int128 da = static_cast<__int128>(start_a) - end_a;
  __int128 db = static_cast<__int128>(start_b) - end_b;
  // Start minus end is negative for an ordinary event: from start 10, the ends 40 and 20 give -30
  // and -10, so the longer event sorts first.
  return da < db;
}

// A rule without an integer sequence counts as 0, so it sorts among the rules numbered 0 and
// before those with positive numbers.
int64_t sequence_key(const util::json::Value& rule) {
  if (rule.kind != util::json::Kind::Object) return 0;
  const util::json::Value* seq = rule.find("sequence");
  if (seq == nullptr || seq->kind != util::json::Kind::Int) return 0;
  return seq->integer;
}

int64_t sequence_key(const nlohmann::json& rule) {
  if (!rule.is_object()) return 0;
  auto it = rule.find("sequence");
  if (it == rule.end()) return 0;
  // Tested first because nlohmann's is_number_integer is also true for unsigned numbers. A value
  // beyond the int64_t range has to give 0 here rather than wrap to a negative key.
  if (it->is_number_unsigned()) {
    auto u = it->get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(u)
                                                                           : 0;
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return 0;
}

void sort_rules_by_sequence(std::vector<util::json::Value>& rules) {
  stable_sort_by(
      rules, [](const util::json::Value& r) { return sequence_key(r); }, std::less<int64_t>());
}

void sort_rules_by_sequence(std::vector<nlohmann::json>& rules) {
  stable_sort_by(
      rules, [](const nlohmann::json& r) { return sequence_key(r); }, std::less<int64_t>());
}

namespace {

// The kinds of path components, in their sort order.
enum class Component { Root, Current, Parent, Name };

struct PathPart {
  Component kind;
  std::string_view name;
};

// Runs of slashes and a trailing slash add no part: "/a//b/" gives Root, a, b. The names are views
// into p and must not outlive its text.
std::vector<PathPart> split_path(std::string_view p) {
  std::vector<PathPart> parts;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    parts.push_back({Component::Root, {}});
    while (i < p.size() && p[i] == '/') ++i;
  }
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view name = p.substr(i, j - i);
    if (!name.empty()) {
      Component kind = name == "."    ? Component::Current
                       : name == ".." ? Component::Parent
                                      : Component::Name;
      parts.push_back({kind, name});
    }
    i = j + 1;
  }
  return parts;
}

}  // namespace

// Comparing by component keeps a directory's contents together: "a/b" sorts before "a-b" because
// "a" is a prefix of "a-b", whereas plain text order would put "-" before "/". Absolute paths
// precede relative ones, as Root is the lowest kind.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::vector<PathPart> pa = split_path(a.native());
  std::vector<PathPart> pb = split_path(b.native());
  size_t n = std::min(pa.size(), pb.size());
  for (size_t i = 0; i < n; ++i) {
    if (pa[i].kind != pb[i].kind) return pa[i].kind < pb[i].kind;
    if (pa[i].kind == Component::Name && pa[i].name != pb[i].name) return pa[i].name < pb[i].name;
  }
  // The shared parts are equal here, so the shorter path wins and a directory precedes what lies
  // under it.
  return pa.size() < pb.size();
}

void sort_paths(std::vector<std::filesystem::path>& paths) {
  std::stable_sort(paths.begin(), paths.end(), path_less);
}

uint32_t kind_priority(uint8_t kind) {
  // Indexed by kind number: Code, Reference, Phone, Email, IP, Tracking, Link.
  constexpr std::array<uint32_t, 7> kPriority{6, 5, 4, 1, 3, 2, 0};
  // The lowest number wins: a Link, kind 6, gives 0 and beats the others, while a kind outside the
  // table ranks last.
  return kind < kPriority.size() ? kPriority[kind] : std::numeric_limits<uint32_t>::max();
}

bool quick_copy_less(const QuickCopyKeys& a, const QuickCopyKeys& b) {
  if (a.start != b.start) return a.start < b.start;
  // Expects end not to lie before start, since the lengths are unsigned. From the same start the
  // longer span goes first, 5 to 20 before 5 to 9, and the kind matters only when the lengths are
  // equal too.
  uint64_t len_a = a.end - a.start, len_b = b.end - b.start;
  if (len_a != len_b) return len_a > len_b;
  return kind_priority(a.kind) < kind_priority(b.kind);
}

void sort_models_newest_first(std::vector<std::pair<int64_t, std::string>>& models) {
  using M = std::pair<int64_t, std::string>;
  // Only the number decides; models with equal numbers keep their order whatever their names.
  std::stable_sort(models.begin(), models.end(),
                   [](const M& a, const M& b) { return b.first < a.first; });
}

}  // namespace model
