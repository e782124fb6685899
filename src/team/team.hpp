// The team service as the reading pane sees it: where it lives and which
// picture addresses are its own open-tracking pictures, which never count as
// pictures from the internet.
#pragma once

#include <string>
#include <string_view>

#include "store/store.hpp"
#include "ui/doc/document.hpp"

namespace team {

// Where the service lives when the setting `team_url` names no https address.
inline constexpr std::string_view kDefaultBaseUrl = "https://team.tamsivane.app";

// The setting `team_url` trimmed and without trailing "/" when it is an https
// address, else the built-in address.
std::string base_url(const store::Store& store);
std::string base_url_from(std::string_view setting);

// An address under the base followed by "/o/" that ends with ".gif".
bool is_tracking_pixel_url(std::string_view src, std::string_view base);

// Whether a block (quotes and columns searched) holds a picture from the
// internet other than the service's own tracking picture on the built-in
// address.
bool has_remote_images(const ui::doc::Block& block);

}  // namespace team
