/*
 * Converts a body to a document once per key and keeps the result in a bounded map, with a queue
 * of keys deciding what to evict. A lookup returns a hit at once; a miss builds, stores and then
 * trims. Map and queue must hold the same keys, so they are changed together.
 */
#include "ui/doc/cache.hpp"

#include <cstdio>

#include "ui/doc/html.hpp"
#include "ui/doc/text.hpp"

namespace ui::doc {

std::string document_key(std::string_view message_id, size_t content_length) {
  std::string key(message_id);
  key += ':';
  key += std::to_string(content_length);
  return key;
}

Document convert_body(const BodySource& body) {
  return body.is_html ? from_html(body.content) : from_text(body.content);
}

CachedDocument cached_document(DocumentCache& cache, const BodySource& body,
                               BodyConverter convert) {
  std::string key = document_key(body.message_id, body.content.size());
  if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;

  CachedDocument built;
  try {
    auto document = std::make_shared<const Document>(convert(body));
    // This stays inside the try, so a throw while finding quick copies also leads to the
    // plain-text fallback.
    built.quick_copies =
        std::make_shared<const std::vector<QuickCopy>>(find_quick_copies(*document));
    built.document = std::move(document);
  } catch (...) {
    std::fprintf(stderr, "body parse failed for %.*s; showing plain text\n",
                 static_cast<int>(body.message_id.size()), body.message_id.data());
    Document fallback;
    try {
      fallback = from_text(body.text);
    } catch (...) {
      // Even the plain text failed: an empty body is still something to show.
    }
    built.document = std::make_shared<const Document>(std::move(fallback));
    built.quick_copies = std::make_shared<const std::vector<QuickCopy>>();
  }

  if (cache.entries.insert_or_assign(key, built).second) cache.order.push_back(key);
  // A 49th key pushes out the oldest one. Callers that still hold the evicted shared pointers keep
  // their document alive.
  while (cache.order.size() > kDocumentCacheSize) {
    cache.entries.erase(cache.order.front());
    cache.order.pop_front();
  }
  return built;
}

}  // namespace ui::doc
