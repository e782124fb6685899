/*
 * Runs a single settings pass in the calling thread and prints what each family ended at. The
 * steps depend on one another: the configuration names the cache file, the open store supplies the
 * service address, and the signed-in client supplies the ID token sent with the requests. The
 * first step that fails is printed and ends the command with status 1, so the table appears only
 * after a pass that succeeded as a whole.
 */
#include "sync/now.hpp"

#include <algorithm>
#include <cstdio>

#include "graph_client/client.hpp"
#include "paths/paths.hpp"
#include "secrets/key_store.hpp"
#include "settings/sign_in.hpp"
#include "sync/families.hpp"
#include "sync/pass.hpp"
#include "sync/round.hpp"
#include "team/client.hpp"
#include "team/team.hpp"

namespace settings_sync {
namespace {

int fail(const util::Error& e) {
  std::fprintf(stderr, "%s\n", e.full().c_str());
  return 1;
}

}  // namespace

// Pads short labels so the revisions line up: "Tags" gets ten spaces to fill 14 columns, while a
// longer label is kept whole. A family with no recorded revision shows "-".
std::string family_line(const store::Store& store, std::string_view family, bool replaced) {
  std::string label = family_label(family);
  if (label.size() < 14) label.resize(14, ' ');
  const auto rev = store::get_setting(store, state_key("sync_rev", family));
  std::string line = "  " + label + " revision " + (rev ? *rev : std::string("-"));
  if (replaced) line += "  (updated on this computer)";
  return line;
}

int run_sync_now_cli() {
  auto data_dir = paths::data_dir();
  if (!data_dir.ok()) return fail(data_dir.error());
  const settings::SignInConfig config = settings::load_config(*data_dir);
  auto store = store::open((*data_dir / settings::cache_file_name(config)).string());
  if (!store.ok()) return fail(store.error());
  // Being turned off counts as success, and is settled before any token file or network is
  // touched.
  if (!sync_enabled(*store)) {
    std::printf("settings sync is turned off (Settings \xe2\x96\xb8 Productivity)\n");
    return 0;
  }

  graph::GraphOptions options;
  options.sealer = graph::key_store_sealer(secrets::default_key_store());
  auto graph = graph::GraphBackend::create(config.client_id, config.tenant,
                                           *data_dir / settings::kTokensFile, std::move(options));
  if (!graph.ok()) return fail(graph.error());

  team::TeamClient client(team::base_url(*store));
  TeamConfigService service(client, team::id_token_of(**graph));
  auto outcome = sync_settings(*store, service, device_name());
  if (!outcome.ok()) return fail(outcome.error());

  std::printf("synced with %s\n", client.base().c_str());
  for (std::string_view family : kFamilies) {
    const bool replaced = std::find(outcome->updated.begin(), outcome->updated.end(), family) !=
                          outcome->updated.end();
    // The revision is read back from the store here, so it is the one the pass has just recorded.
    std::printf("%s\n", family_line(*store, family, replaced).c_str());
  }
  return 0;
}

}  // namespace settings_sync
