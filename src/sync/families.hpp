// The synced settings families: rules, tags, smart folders, auto labels and
// saved views. Each lives under the settings key of its name; its exported
// text (compact JSON, records in declared field order) is what is hashed,
// compared, pushed and backed up.
//
//   kFamilies                the fixed order of every pass and listing
//   family_label             "Rules", "Tags", ... ("Settings" for others)
//   export_family            the canonical text, none when unreadable
//   default_text             the text of a family the user never touched
//   backup_before_apply      keeps the old text, then saves the new value
//   record_synced_state      this computer now agrees with a revision
//   merge_family             the first synchronisation's union of items
//   sha256_hex, device_name  the hash of an export, the name sent with pushes
//
// The namespace is settings_sync: POSIX already names a global function sync().
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.hpp"
#include "util/result.hpp"

namespace settings_sync {

inline constexpr std::array<std::string_view, 5> kFamilies = {"rules", "tags", "smart_folders",
                                                              "auto_labels", "views"};

std::string family_label(std::string_view family);

// None when the local value can't be read (a failed read, or stored text
// that doesn't parse): such a family must be neither pushed nor replaced,
// since its export would stand for a list the user doesn't have. An absent
// key gives the family's default. Names outside the five give "".
std::optional<std::string> export_family(const store::Store& store, std::string_view family);
std::string default_text(std::string_view family);

// Lower-case hex SHA-256 of the text's bytes.
std::string sha256_hex(std::string_view text);

// COMPUTERNAME, then HOSTNAME, then gethostname(2). A variable set to ""
// gives "" without looking further.
std::string device_name();

// Records the revision, the hash of a fresh export and no pending change.
// Writes that fail are dropped: the next pass decides again.
void record_synced_state(const store::Store& store, std::string_view family, int64_t revision);

// Keeps `previous` under the family's backup key, then parses `value` and
// saves it as the family's local value. Fails when it doesn't parse or the
// save fails; the local value is then unchanged.
util::Status backup_before_apply(const store::Store& store, std::string_view family,
                                 std::string_view previous, std::string_view value);

// The union of both sides' items, remote first, for a family's first
// synchronisation on this computer; the remote text when either side
// doesn't parse.
std::string merge_family(std::string_view family, std::string_view local, std::string_view remote);

// The settings key of one state word ("sync_rev", "sync_hash",
// "sync_dirty_at", "sync_backup") of a family.
std::string state_key(std::string_view word, std::string_view family);

// A signed decimal with an optional sign; none for anything else.
std::optional<int64_t> parse_i64(std::string_view text);

}  // namespace settings_sync
