#include "ui/mod/demo_sign_in.hpp"

#include "graph_backend/sign_in_job.hpp"
#include "startup/backends.hpp"
#include "util/thread.hpp"

namespace ui::mod {

void start_demo_sign_in(App& app, bool device_code) {
  cancel_demo_sign_in(app);
  settings::SignInConfig real = app.config;
  real.mode = "m365";
  auto client = make_graph_client(real.client_id, real.tenant, app.data_dir / settings::kTokensFile);
  if (!client.ok()) {
    handle_engine_event(app, engine::EngineEvent::SignInFailed{client.error().message()});
    return;
  }
  auto [tx, rx] = util::make_channel<engine::EngineEvent>();
  // The job files the signed-in user's mailbox in the cache the switch opens.
  engine::SignInRequest request{std::move(tx),
                                std::make_shared<const engine::Repaint>(app.repaint),
                                (app.data_dir / settings::cache_file_name(real)).string(),
                                std::nullopt,
                                client->client,
                                device_code,
                                false};
  auto run = app.actions.sign_in_runner;
  if (!run) run = [](const engine::SignInRequest& r) { engine::sign_in_job(r); };
  auto started = util::spawn_named("tamsivane-signin", [run, request = std::move(request)] {
    run(request);
  });
  if (!started.ok()) {
    handle_engine_event(app, engine::EngineEvent::SignInFailed{started.error().message()});
    return;
  }
  app.actions.demo_sign_in.emplace(std::move(rx));
  app.actions.sign_in_progress = SignInProgress{};
}

void take_demo_sign_in_reports(App& app) {
  while (app.actions.demo_sign_in) {
    auto got = app.actions.demo_sign_in->try_recv();
    if (!got.has_value()) {
      if (got.closed()) app.actions.demo_sign_in.reset();  // the job ended without a word
      return;
    }
    engine::EngineEvent::Variant event = std::move(got.value->value);
    if (!std::holds_alternative<engine::EngineEvent::SignedIn>(event)) {
      handle_engine_event(app, std::move(event));
      continue;
    }
    app.actions.demo_sign_in.reset();
    app.actions.sign_in_progress.reset();
    settings::SignInConfig real = app.config;
    real.mode = "m365";
    // The rebuild reads the file back: unsaved, it would rebuild into the demo.
    if (auto saved = settings::save_config(real, app.data_dir); !saved.ok()) {
      push_error_toast(app, "Couldn't save the connection: " + saved.error().message());
      return;
    }
    app.config = real;
    app.settings_open = false;
    push_toast(app, "Signed in to Microsoft 365");
    app.actions.rebuild_requested = true;
  }
}

void cancel_demo_sign_in(App& app) {
  if (!app.actions.demo_sign_in) return;
  // A browser sign-in waiting on its loopback port gives up on a newer
  // generation, as the engine's cancel does.
  ++engine::sign_in_generation();
  app.actions.demo_sign_in.reset();
}

}  // namespace ui::mod
