// The body editor's undo and redo (drawn by src/ui/compose_ui/body.cpp).
//
// The toolkit's text field keeps an undo list of its own keystrokes only: a
// command that rewrites the text under it leaves that list pointing at text
// that is gone, and its Undo then replays old keystrokes onto the new text.
// So the editor turns the toolkit's list off and keeps this one: every change
// of the body, typed or made by a command, is a step that holds what it
// replaced and the selection before and after it. Undo gives back exactly the
// text and selection before a step, Redo those after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/compose/state.hpp"
#include "ui/format/markdown_edit.hpp"

namespace ui::format {

class EditHistory {
 public:
  // Typing joins the typing step before it while it goes on where that one
  // ended (a word at a time, a run of deletions at a time); a command is
  // always a step of its own.
  enum class Kind { Typing, Command };

  // The body went from `before` to `after`; no change, no step. A new step
  // drops what was undone.
  void record(std::string_view before, compose::Selection before_selection, std::string_view after,
              compose::Selection after_selection, Kind kind);
  // The text and selection before the last step, given the text now. Nothing
  // when there is no step, or when the text isn't what the step left (it
  // changed without being recorded): then the list is dropped.
  std::optional<TextEdit> undo(std::string_view text);
  // The text and selection after the last undone step.
  std::optional<TextEdit> redo(std::string_view text);

 private:
  struct Step {
    size_t at = 0;  // bytes
    std::string removed, inserted;
    compose::Selection before, after;
    Kind kind = Kind::Command;
  };
  bool joined(const Step& next);
  // Takes the last step of `from` back (or forward) over the text and keeps
  // it in `to`.
  std::optional<TextEdit> move(std::vector<Step>& from, std::vector<Step>& to,
                               std::string_view text, bool forward);
  std::vector<Step> done_, undone_;
};

}  // namespace ui::format
