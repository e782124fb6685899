// The HTML every sent message carries, whichever road it takes (Microsoft
// Graph or SMTP). Pictures embedded in the signature as Base64 data URIs
// become inline file attachments referenced by content id, because many
// mail readers refuse data URIs; the body itself is never searched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace outgoing {

// The style of both wrappers of the sent HTML.
inline constexpr std::string_view kCalibriStyle =
    "font-family:Calibri,Arial,sans-serif;font-size:11pt";

// Wraps the body (Markdown or plain text) and the signature into one HTML
// document that always ends with "</body></html>", and appends one Graph
// fileAttachment object per embedded signature picture to `inline_pictures`
// ("name", "contentType", "contentBytes", "contentId", "isInline"). Never
// fails: a picture whose Base64 doesn't decode still gets its cid: reference,
// but no object.
std::string html_with_inline_images(std::string_view body, bool markdown,
                                    std::string_view signature_html,
                                    std::vector<nlohmann::json>& inline_pictures);

}  // namespace outgoing
