// The message list's frames while a long folder scrolls, beside a bare
// toolkit table of as many rows, the Move Items window over the whole list
// selected, and the time of one search keystroke.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

// `data_dir` holds a "cache-demo.db" whose folder `folder_id` (of the mailbox
// with `address`) holds every message. Prints the figures; needs a display.
void print_list_figures(const std::filesystem::path& data_dir, const std::string& folder_id,
                        const std::string& address, int passes, int frames_per_pass);

}  // namespace bench
