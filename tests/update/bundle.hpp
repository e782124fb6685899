// Gzip tar bundles made entry by entry, so a test can also make the ones a
// publisher never would (links, pipes, names leaving the folder).
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace update_test {

struct BundleEntry {
  std::string name;
  std::string content;
  unsigned mode = 0644;
  unsigned type = AE_IFREG;  // AE_IFDIR, AE_IFLNK, AE_IFIFO …
  std::string link;          // a symbolic link's target
  std::string hardlink;      // the entry this one is a hard link to
};

inline void write_bundle(const std::filesystem::path& file, const std::vector<BundleEntry>& entries,
                         int level = 6) {
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_filter_option(a, "gzip", "compression-level", std::to_string(level).c_str());
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    const bool data = e.type == AE_IFREG && e.hardlink.empty();
    archive_entry_set_size(entry, data ? static_cast<la_int64_t>(e.content.size()) : 0);
    if (archive_write_header(a, entry) != ARCHIVE_OK)
      throw std::runtime_error(archive_error_string(a));
    if (data && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// A fake program: a shell script that notes how it was started in `marker`.
inline std::string fake_program(const std::filesystem::path& marker) {
  return "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n";
}

// The usual bundle of one version: the program and one part beside it.
inline std::vector<BundleEntry> good_bundle(const std::string& version,
                                            const std::filesystem::path& marker) {
  const std::string top = "tamsivane-" + version + "/";
  return {{top, "", 0755, AE_IFDIR},
          {top + "bin/", "", 0755, AE_IFDIR},
          {top + "bin/tamsivane", fake_program(marker), 0755},
          {top + "bin/tamsivane-window.so", "part of " + version, 0644}};
}

}  // namespace update_test
