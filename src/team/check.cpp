#include "team/check.hpp"

#include <cstdio>

#include "graph/json_read.hpp"
#include "graph_client/client.hpp"
#include "paths/paths.hpp"
#include "secrets/key_store.hpp"
#include "settings/sign_in.hpp"
#include "store/store.hpp"
#include "team/client.hpp"
#include "team/team.hpp"

namespace team {

namespace {

int fail(const util::Error& e) {
  std::fprintf(stderr, "%s\n", e.full().c_str());
  return 1;
}

std::string text_or_question_mark(const Value& reply, std::string_view name) {
  const Value* member = graph::json_member(reply, name);
  return member && member->kind == util::json::Kind::String ? member->text : "?";
}

}  // namespace

int run_team_check_cli() {
  auto data_dir = paths::data_dir();
  if (!data_dir.ok()) return fail(data_dir.error());
  const settings::SignInConfig config = settings::load_config(*data_dir);
  auto store = store::open((*data_dir / settings::cache_file_name(config)).string());
  if (!store.ok()) return fail(store.error());

  graph::GraphOptions options;
  options.sealer = graph::key_store_sealer(secrets::default_key_store());
  auto graph = graph::GraphBackend::create(config.client_id, config.tenant,
                                           *data_dir / settings::kTokensFile, std::move(options));
  if (!graph.ok()) return fail(graph.error());

  const std::string base = base_url(*store);
  std::printf("team service: %s\n", base.c_str());
  std::fflush(stdout);

  TeamClient client(base);
  auto me = client.request(id_token_of(**graph), http::Method::Get, "/api/me");
  if (!me.ok()) return fail(me.error());
  std::printf("signed in as %s (team %s)\n", text_or_question_mark(*me, "email").c_str(),
              text_or_question_mark(*me, "team").c_str());
  const bool read_statuses = store::get_setting(*store, "read_statuses") == "1";
  std::printf("read statuses: %s\n", read_statuses ? "on" : "off");
  return 0;
}

}  // namespace team
