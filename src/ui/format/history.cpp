/*
 * Records changes of a text as small replacements and plays them backward or forward. Steps sit on
 * two stacks: a recorded change goes on the done stack and empties the undone one, and undo and
 * redo move a step from one stack to the other through the same code. Offsets in a step hold only
 * for the text that the steps below it produced, so a text that doesn't match drops both stacks.
 */
#include "ui/format/history.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace ui::format {

namespace {

// Enough for a long session of typing; the oldest steps go first.
constexpr size_t kMaxSteps = 500;

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool ends_a_word(std::string_view s) {
  return !s.empty() && util::is_white_space(static_cast<unsigned char>(s.back()));
}

}  // namespace

void EditHistory::record(std::string_view before, compose::Selection before_selection,
                         std::string_view after, compose::Selection after_selection, Kind kind) {
  if (before == after) return;
  // The changed middle: the longest common head and tail, cut at whole
  // characters so a step never splits one.
  size_t head = 0;
  // Head and tail together may not exceed the shorter text, or they would overlap. From "aa" to
  // "aaa" the head takes 2 bytes, the tail 0, and the step inserts "a" at 2.
  const size_t shorter = std::min(before.size(), after.size());
  while (head < shorter && before[head] == after[head]) ++head;
  while (head > 0 && head < before.size() && continuation_byte(before[head])) --head;
  size_t tail = 0;
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  while (tail > 0 && continuation_byte(before[before.size() - tail])) --tail;
  Step step;
  step.at = head;
  step.removed = std::string(before.substr(head, before.size() - head - tail));
  step.inserted = std::string(after.substr(head, after.size() - head - tail));
  step.before = before_selection;
  step.after = after_selection;
  step.kind = kind;
  // Cleared before joining is tried, because a keystroke that joins an older step also makes the
  // undone steps out of date.
  undone_.clear();
  if (joined(step)) return;
  done_.push_back(std::move(step));
  if (done_.size() > kMaxSteps) done_.erase(done_.begin());
}

bool EditHistory::joined(const Step& next) {
  if (next.kind != Kind::Typing || done_.empty() || done_.back().kind != Kind::Typing) return false;
  Step& last = done_.back();
  const bool inserts = next.removed.empty() && last.removed.empty();
  // A word takes its following space with it: after "foo" a space still joins, giving "foo ", and
  // the next letter starts a new step.
  if (inserts && next.at == last.at + last.inserted.size() && !ends_a_word(last.inserted)) {
    last.inserted += next.inserted;
    // Only the later selection is taken over. last.before stays, so undo returns to where the
    // whole run began.
    last.after = next.after;
    return true;
  }
  const bool deletes = next.inserted.empty() && last.inserted.empty();
  // The new removal ends where the last one began, so its text goes in front: removing "c" at 2
  // and then "b" at 1 leaves "bc" removed at 1.
  if (deletes && next.at + next.removed.size() == last.at) {  // Backspace
    last.at = next.at;
    last.removed = next.removed + last.removed;
    last.after = next.after;
    return true;
  }
  // Deleting forward leaves the offset in place, so the new text goes behind.
  if (deletes && next.at == last.at) {  // Delete
    last.removed += next.removed;
    last.after = next.after;
    return true;
  }
  return false;
}

std::optional<TextEdit> EditHistory::undo(std::string_view text) {
  return move(done_, undone_, text, false);
}

std::optional<TextEdit> EditHistory::redo(std::string_view text) {
  return move(undone_, done_, text, true);
}

std::optional<TextEdit> EditHistory::move(std::vector<Step>& from, std::vector<Step>& to,
                                          std::string_view text, bool forward) {
  if (from.empty()) return std::nullopt;
  Step step = std::move(from.back());
  from.pop_back();
  // now is what the text should hold at the step's offset, and then is what replaces it; undo and
  // redo differ only in which is which.
  const std::string& now = forward ? step.removed : step.inserted;
  const std::string& then = forward ? step.inserted : step.removed;
  // The offset is tested first because substr throws when it lies past the end.
  if (step.at > text.size() || text.substr(step.at, now.size()) != now) {
    done_.clear();
    undone_.clear();
    return std::nullopt;
  }
  const compose::Selection selection = forward ? step.after : step.before;
  TextEdit edit{
      std::string(text.substr(0, step.at)) + then + std::string(text.substr(step.at + now.size())),
      selection.first, selection.second};
  // Must come after the edit is built: now and then refer to strings inside step, which this move
  // empties.
  to.push_back(std::move(step));
  return edit;
}

}  // namespace ui::format
