// Where the team service lives, and its open-tracking picture: the element a
// tracked message ends its signature with, how its address is recognised
// (it never counts as a picture from the internet and is never fetched by
// its own sender) and how the tracking id is found again in a sent body.
#pragma once

#include <optional>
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

// The invisible 1 x 1 picture of a tracked message, appended to the end of
// its signature HTML.
std::string tracking_pixel_html(std::string_view base, std::string_view track_id);

// The tracking id of the first picture address under the base in a sent
// body: 32 hex digits (either case, kept as written) followed by ".gif".
// Later addresses are never tried.
std::optional<std::string> find_track_id(std::string_view html, std::string_view base);

// Whether a block (quotes and columns searched) holds a picture from the
// internet other than the service's own tracking picture on the built-in
// address.
bool has_remote_images(const ui::doc::Block& block);

}  // namespace team
