/*
 * Looks for a repeated ending in two passes, first over marked signatures, then over the last
 * blocks of each message. Both compare candidates by ending_text, count them in a Tally and get
 * back the index of the document that had the winner first; tail then copies the blocks from
 * there, so the formatting is that message's own.
 */
#include "ui/sigs/detect.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "ui/doc/writers.hpp"
#include "util/unicode.hpp"

namespace ui::sigs {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Runs at the ends are kept as one blank: "a \n b\t" becomes "a b ".
std::string squeeze_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (char c : text) {
    if (is_space(c)) {
      in_space = true;
      continue;
    }
    if (in_space) out += ' ';
    in_space = false;
    out += c;
  }
  if (in_space) out += ' ';
  return out;
}

// Counts of identical candidate texts, each with the first document where
// it occurred.
class Tally {
 public:
  // Documents must come in rising order: a repeat leaves `first` as it was set.
  void add(std::string text, size_t document) {
    auto [it, fresh] = counts_.try_emplace(std::move(text), Entry{0, document});
    ++it->second.count;
  }
  // The most frequent entry reaching `at_least`; ties go to the earliest
  // first document.
  std::optional<size_t> winner(size_t at_least) const {
    const Entry* best = nullptr;
    // The map runs in text order, so a tie has to be settled by `first`.
    for (const auto& [text, e] : counts_) {
      if (e.count < at_least) continue;
      if (!best || e.count > best->count || (e.count == best->count && e.first < best->first))
        best = &e;
    }
    if (!best) return std::nullopt;
    return best->first;
  }

 private:
  struct Entry {
    size_t count;
    size_t first;
  };
  std::map<std::string, Entry, std::less<>> counts_;
};

// `from` must not exceed the block count.
std::vector<doc::Block> tail(const std::vector<doc::Block>& blocks, size_t from) {
  return {blocks.begin() + static_cast<std::ptrdiff_t>(from), blocks.end()};
}

}  // namespace

std::string ending_text(const std::vector<doc::Block>& blocks, size_t from) {
  std::string out;
  for (size_t i = from; i < blocks.size(); ++i) {
    if (i > from) out += '\n';
    out += squeeze_spaces(doc::block_to_text(blocks[i]));
  }
  return out;
}

std::optional<DetectedSignature> detect_signature(const std::vector<doc::Document>& documents) {
  if (documents.size() < 2) return std::nullopt;

  Tally marked;
  for (size_t d = 0; d < documents.size(); ++d) {
    const auto& doc = documents[d];
    if (!doc.signature_at || *doc.signature_at >= doc.blocks.size()) continue;
    std::string text = ending_text(doc.blocks, *doc.signature_at);
    if (util::trim_white_space(text).empty()) continue;
    marked.add(std::move(text), d);
  }
  if (auto d = marked.winner(2)) {
    const auto& doc = documents[*d];
    return DetectedSignature{*d, tail(doc.blocks, *doc.signature_at)};
  }

  // A third of the messages, but at least two: 12 need 4, and 4 need 2.
  const size_t at_least = std::max<size_t>(documents.size() / 3, 2);
  // Longest first, since the last line of a three-block signature repeats at least as often as the
  // whole.
  for (size_t q = 8; q >= 1; --q) {
    Tally endings;
    for (size_t d = 0; d < documents.size(); ++d) {
      const auto& blocks = documents[d].blocks;
      // One block must remain above the ending, so a message that is all ending doesn't count.
      if (blocks.size() <= q) continue;
      std::string text = ending_text(blocks, blocks.size() - q);
      // Skips short endings, such as a bare "Bob".
      if (util::trim_white_space(text).size() < 6) continue;
      endings.add(std::move(text), d);
    }
    if (auto d = endings.winner(at_least)) {
      const auto& blocks = documents[*d].blocks;
      return DetectedSignature{*d, tail(blocks, blocks.size() - q)};
    }
  }
  return std::nullopt;
}

}  // namespace ui::sigs
