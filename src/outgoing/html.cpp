#include "outgoing/html.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "markdown/markdown.hpp"
#include "util/base64.hpp"

namespace outgoing {

namespace {

// Replaces every src="data:...;base64,..." of the signature with a cid:
// reference, in document order. The scan stops for good at the first data
// URI it can't take apart (no closing quote, or not Base64), leaving that
// picture and every later one as they stood.
std::string extract_pictures(std::string signature, std::vector<nlohmann::json>& out) {
  static constexpr std::string_view kMarker = "src=\"data:";
  int n = 0;
  for (;;) {
    size_t match = signature.find(kMarker);
    if (match == std::string::npos) break;
    size_t uri_start = match + 5;  // at "data:"
    size_t uri_end = signature.find('"', uri_start);
    if (uri_end == std::string::npos) break;
    std::string_view uri(signature.data() + uri_start, uri_end - uri_start);
    size_t b64 = uri.find(";base64,");
    if (b64 == std::string_view::npos) break;
    std::string_view mime = uri.substr(0, b64);
    while (mime.substr(0, 5) == "data:") mime.remove_prefix(5);
    std::string_view text = uri.substr(b64 + 8);

    ++n;
    std::string cid = fmt::format("tvnsig{}@tamsivane", n);
    if (util::base64_decode(text)) {
      size_t slash = mime.rfind('/');
      std::string_view ext = slash == std::string_view::npos ? mime : mime.substr(slash + 1);
      out.push_back(nlohmann::json{{"@odata.type", "#microsoft.graph.fileAttachment"},
                                   {"name", fmt::format("signature{}.{}", n, ext)},
                                   {"contentType", std::string(mime)},
                                   {"contentBytes", std::string(text)},
                                   {"isInline", true},
                                   {"contentId", cid}});
    }
    signature.replace(uri_start, uri_end - uri_start, "cid:" + cid);
  }
  return signature;
}

}  // namespace

std::string html_with_inline_images(std::string_view body, bool markdown,
                                    std::string_view signature_html,
                                    std::vector<nlohmann::json>& inline_pictures) {
  std::string body_html = markdown::body_to_html(body, markdown);
  std::string signature = extract_pictures(std::string(signature_html), inline_pictures);
  std::string out = fmt::format("<html><body><div style=\"{}\">{}</div>", kCalibriStyle, body_html);
  if (!signature.empty())
    out += fmt::format("<br><div id=\"Signature\" style=\"{}\">{}</div>", kCalibriStyle, signature);
  out += "</body></html>";
  return out;
}

}  // namespace outgoing
