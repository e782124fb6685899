// Splits a server-sent-event body into lines as its pieces arrive: a line
// feed ends a line and a carriage return before it is dropped; lines may be
// of any length and may span pieces.
#pragma once

#include <string>
#include <string_view>

namespace ai {

class LineSplitter {
 public:
  // Calls on_line(line) for each complete line of the piece; on_line
  // answering false stops at once and feed answers false.
  template <class OnLine>
  bool feed(std::string_view piece, OnLine&& on_line) {
    for (;;) {
      size_t lf = piece.find('\n');
      if (lf == std::string_view::npos) {
        pending_.append(piece);
        return true;
      }
      std::string_view line;
      if (pending_.empty()) {
        line = piece.substr(0, lf);
      } else {
        pending_.append(piece.substr(0, lf));
        line = pending_;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      bool go_on = on_line(line);
      pending_.clear();
      piece.remove_prefix(lf + 1);
      if (!go_on) return false;
    }
  }
  // The last line when the body ended without a line feed; false when none.
  bool take_rest(std::string& out) {
    if (pending_.empty()) return false;
    out.swap(pending_);
    pending_.clear();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  }

 private:
  std::string pending_;
};

}  // namespace ai
