// The fast worker's work: bodies and attachments the user waits for, the
// queue replay, server rules, folder changes, the Snoozed folder, one-click
// unsubscribe and tag colours.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "store/records.hpp"

namespace engine {

// Downloads and caches one body; reports BodyReady or BodyFailed.
void fetch_body(Engine& engine, const std::string& message_id);

// The name with "/", "\" and ":" replaced by "_".
std::string safe_file_name(std::string_view name);

// The n-th choice of path for a saved file called `name` in `folder`: the
// name itself for 0, else "stem (n).ext".
std::filesystem::path candidate_path(const std::filesystem::path& folder, const std::string& name,
                                     int n);

// Whether a saved attachment may be handed to the desktop's default program
// by one click: never when it could run as a program, by its content (an ELF
// or PE header, "#!") or by its name (a launcher, a program or a script).
bool may_open_saved_file(std::string_view name, const Bytes& bytes);

// Where saved attachments go.
std::filesystem::path downloads_folder(const Options& options);

struct ReplayResult {
  // The replay stopped at a change to try again later.
  bool retry_later = false;
  // ...because the server or the sign-in couldn't be reached.
  bool connection_failure = false;
};

// Sends the queued changes to the servers in queue order. Only one engine
// replays a cache at a time, across processes.
ReplayResult replay_pending_ops(Engine& engine);

// Keeps a message that will not be sent where the user can find it again:
// a draft in the Drafts folder of its sending mailbox (else of the one it was
// queued under), and a full copy in data_dir/unsent at 0600, since a cached
// draft holds neither attachments nor Bcc. Answers the sentence that says
// where, empty when neither could be written.
std::string keep_unsent(const store::Store& store, const std::filesystem::path& data_dir,
                        int64_t now, int64_t queued_mailbox, const model::Outgoing& out,
                        int64_t queue_id);

// The mailboxes that can hold server rules.
util::Result<std::vector<store::Mailbox>> server_rule_mailboxes(Engine& engine);
void refresh_server_rules(Engine& engine);

// The first mailbox of kind primary, else "Sign in first".
util::Result<store::Mailbox> primary_mailbox(Engine& engine);

// The tags of `tags` without id whose name matches none of `against`,
// ignoring ASCII case.
std::vector<TagEntry> keep_new_local_tags(const std::vector<TagEntry>& tags,
                                          const std::vector<TagEntry>& against);
// The merged tag list and the tags to create on the server.
std::pair<std::vector<TagEntry>, std::vector<TagEntry>> merge_master_categories(
    const std::vector<TagEntry>& local, const std::vector<MasterCategory>& categories);
// "preset{n}" for 0 to 24 -> n; anything else -> -1.
int32_t parse_color(std::string_view text);
// "none" for a negative colour, else "preset{n}".
std::string color_text(int32_t color);

// Handlers of the fast worker's server actions.
void push_rules(Engine& engine, const std::vector<std::string>& rule_ids);
void delete_server_rule(Engine& engine, const std::string& rule_id, int64_t mailbox_id);
void save_server_rule(Engine& engine, const std::string& rule_id, const ServerRuleJson& rule,
                      int64_t mailbox_id);
void folder_action(Engine& engine, const FolderChange& change);
void ensure_snoozed_folder(Engine& engine, int64_t mailbox_id);
void sync_categories_command(Engine& engine, const CategoryChange& change);
void unsubscribe(Engine& engine, const std::string& message_id,
                 const std::optional<std::string>& body_link);

}  // namespace engine
