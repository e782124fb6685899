// Any bytes as an HTML body, and as a plain-text body: the converters must
// not crash, and what they build must survive every writer and quick copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/doc/history.hpp"
#include "ui/doc/html.hpp"
#include "ui/doc/quick_copy.hpp"
#include "ui/doc/text.hpp"
#include "ui/doc/writers.hpp"

namespace {

void exercise(const ui::doc::Document& d) {
  (void)ui::doc::to_html(d.blocks);
  (void)ui::doc::to_text(d.blocks);
  (void)ui::doc::to_text(d.history);
  (void)ui::doc::find_quick_copies(d);
  for (const auto& b : d.blocks) {
    if (const auto* t = b.get<ui::doc::Table>()) {
      (void)ui::doc::table_to_markdown(*t);
      (void)ui::doc::table_to_csv(*t);
    }
  }
  if (d.signature_at && *d.signature_at > d.blocks.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  exercise(ui::doc::from_html(input));
  exercise(ui::doc::from_text(input));
  (void)ui::doc::detect_quick_copies(input);
  return 0;
}
