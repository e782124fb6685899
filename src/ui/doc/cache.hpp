// The window's cache of converted bodies. The toolkit redraws every frame,
// so a body is converted once per key and handed out as shared, read-only
// values; the cache is small and forgets in insertion order, because a hit
// costs nothing to keep track of that way.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/doc/document.hpp"
#include "ui/doc/quick_copy.hpp"

namespace ui::doc {

inline constexpr size_t kDocumentCacheSize = 48;

struct CachedDocument {
  std::shared_ptr<const Document> document;
  std::shared_ptr<const std::vector<QuickCopy>> quick_copies;
};

struct DocumentCache {
  std::unordered_map<std::string, CachedDocument> entries;
  std::deque<std::string> order;  // keys, oldest inserted first
};

// What the cache needs of a stored body.
struct BodySource {
  std::string_view message_id;
  bool is_html = false;
  std::string_view content;
  std::string_view text;  // the plain text kept for search: the fallback
};

// "{message id}:{content length}".
std::string document_key(std::string_view message_id, size_t content_length);

// HTML bodies through from_html, the rest through from_text.
Document convert_body(const BodySource& body);
using BodyConverter = Document (*)(const BodySource&);

// The body's document and quick-copy items, built on a miss. A conversion
// that throws falls back to the plain text, says so on standard error, and
// is cached like any other.
CachedDocument cached_document(DocumentCache& cache, const BodySource& body,
                               BodyConverter convert = convert_body);

}  // namespace ui::doc
