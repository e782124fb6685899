#include "ui/ai_ui/jobs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

#include "ai/error.hpp"
#include "ai/gateway.hpp"
#include "ai/prompt.hpp"
#include "ai/request.hpp"
#include "ai_engines/run.hpp"
#include "store/bodies.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/mod/app.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

namespace ui::ai_ui {

namespace {

using mod::AiJobMessage;

std::mutex starter_lock;
std::function<void(std::function<void()>)> thread_starter;

void start_detached(std::function<void()> body) {
  std::function<void(std::function<void()>)> starter;
  {
    std::lock_guard lock(starter_lock);
    starter = thread_starter;
  }
  if (starter) return starter(std::move(body));
  std::thread(std::move(body)).detach();
}

void repaint(const engine::Repaint& r) {
  if (r) r();
}

std::string model_name(const std::vector<ai::ModelEntry>& models, const std::string& id) {
  for (const auto& m : models)
    if (m.id == id) return m.name;
  return ai::model_display_name(id);
}

// The failure sentence of an error: the AiError's own, else its text.
std::string sentence(const util::Error& e) {
  if (auto ai_error = ai::ai_error_of(e)) return ai::error_text(*ai_error);
  return e.full();
}

// Runs the engine call and gives its failure sentence, if any.
std::optional<std::string> run_job(const JobInputs& in) {
  const auto on_text = [&in](std::string_view piece) {
    (void)in.tx.send(AiJobMessage{AiJobMessage::Text{std::string(piece)}});
    repaint(in.repaint);
  };
  if (in.kind == ai_engines::EngineKind::Gateway) {
    auto config = ai::load_gateway(in.data_dir, in.gateway_url);
    if (!config.ok()) return sentence(config.error());
    std::vector<ai::ModelEntry> models = in.models;
    if (models.empty()) {
      auto listed = ai::fetch_models(*config);
      if (!listed.ok()) return sentence(listed.error());
      models = std::move(listed).value();
    }
    const auto id = ai::pick_model(models, in.saved_model, &*config);
    if (!id) return ai::error_text(ai::AiError::of(ai::AiErrorKind::ModelNotAllowed));
    (void)in.tx.send(AiJobMessage{AiJobMessage::Model{model_name(models, *id)}});
    auto answer = ai::stream_chat(*config, *id, in.system, in.user, *in.stop, on_text);
    if (!answer.ok()) return sentence(answer.error());
    return std::nullopt;
  }
  std::vector<ai::ModelEntry> models = in.models;
  if (models.empty()) {
    auto listed = ai_engines::list_models(in.kind, in.data_dir);
    if (!listed.ok()) return sentence(listed.error());
    models = std::move(listed).value();
  }
  const std::string id = ai_engines::pick_model(models, in.saved_model).value_or("");
  const std::string name =
      id.empty() ? std::string(ai_engines::label(in.kind)) : model_name(models, id);
  (void)in.tx.send(AiJobMessage{AiJobMessage::Model{name}});
  auto answer = ai_engines::run_engine(in.kind, in.data_dir, id, in.system, in.user, *in.stop,
                                       on_text);
  if (!answer.ok()) return sentence(answer.error());
  return std::nullopt;
}

}  // namespace

void set_thread_starter(std::function<void(std::function<void()>)> starter) {
  std::lock_guard lock(starter_lock);
  thread_starter = std::move(starter);
}

void ai_job_thread(JobInputs inputs) {
  std::optional<std::string> failure;
  try {
    failure = run_job(inputs);
  } catch (const std::exception& e) {
    failure = fmt::format("Couldn't start the assistant: {}", e.what());
  } catch (...) {
    failure = "Couldn't start the assistant: an unknown failure";
  }
  (void)inputs.tx.send(AiJobMessage{AiJobMessage::Done{std::move(failure)}});
  repaint(inputs.repaint);
}

uint64_t start_ai_job(mod::App& app, std::string system, std::string user) {
  auto& assist = app.assist;
  const uint64_t id = ++assist.ai_job_counter;
  auto [tx, rx] = util::make_channel<AiJobMessage>();
  mod::AiJob job;
  job.rx = std::move(rx);
  if (auto model = selected_model(app)) job.model = model->name;
  auto stop = job.stop;
  assist.ai_jobs.insert_or_assign(id, std::move(job));

  JobInputs in;
  in.tx = tx;
  in.kind = effective_engine(app);
  in.data_dir = app.data_dir;
  in.gateway_url = saved_gateway_url(app);
  in.saved_model = saved_model_choice(app, in.kind);
  in.models = assist.connection.models;
  in.repaint = app.repaint;
  in.stop = stop;
  in.system = std::move(system);
  in.user = std::move(user);
  try {
    start_detached([in = std::move(in)]() mutable { ai_job_thread(std::move(in)); });
  } catch (const std::exception& e) {
    // Without a thread nothing would ever finish the job.
    (void)tx.send(AiJobMessage{
        AiJobMessage::Done{fmt::format("Couldn't start the assistant: {}", e.what())}});
  }
  return id;
}

void stop_ai_job(mod::App& app, uint64_t id) {
  auto it = app.assist.ai_jobs.find(id);
  if (it == app.assist.ai_jobs.end()) return;
  it->second.stop->store(true);
  app.assist.ai_jobs.erase(it);
}

void stop_all_ai_jobs(mod::App& app) {
  for (auto& [id, job] : app.assist.ai_jobs) job.stop->store(true);
  app.assist.ai_jobs.clear();
}

void poll_ai_jobs(mod::App& app) { mod::drain_ai_jobs(app.assist); }

std::optional<std::string> saved_model_choice(const mod::App& app, ai_engines::EngineKind kind) {
  if (!app.store) return std::nullopt;
  return store::get_setting(*app.store, ai_engines::model_setting_key(kind));
}

std::optional<std::string> saved_gateway_url(const mod::App& app) {
  if (!app.store) return std::nullopt;
  return store::get_setting(*app.store, "ai_gateway_url");
}

int64_t wall_now(const mod::App& app) {
  return app.host ? app.host->wall_now() : static_cast<int64_t>(std::time(nullptr));
}

std::optional<ai::ModelEntry> selected_model(const mod::App& app) {
  const auto kind = effective_engine(app);
  const auto saved = saved_model_choice(app, kind);
  const auto& check = app.assist.connection;
  std::optional<std::string> id;
  if (kind == ai_engines::EngineKind::Gateway)
    id = ai::pick_model(check.models, saved, check.gateway ? &*check.gateway : nullptr);
  else
    id = ai_engines::pick_model(check.models, saved);
  if (!id) return std::nullopt;
  return ai::ModelEntry{*id, model_name(check.models, *id)};
}

std::string prompt_user_name(const mod::App& app, int64_t mailbox_id) {
  const store::Mailbox* chosen = nullptr;
  for (const auto& m : app.mailboxes)
    if (m.id == mailbox_id) chosen = &m;
  if (!chosen)
    for (const auto& m : app.mailboxes)
      if (m.kind == store::MailboxKind::Primary && !chosen) chosen = &m;
  if (!chosen && !app.mailboxes.empty()) chosen = &app.mailboxes.front();
  if (!chosen || util::trim_white_space(chosen->display_name).empty()) return "the user";
  return chosen->display_name;
}

std::string thread_for_prompt(const mod::App& app, const store::Message& message) {
  std::vector<store::Message> thread;
  if (!message.conversation_id.empty() && app.store) {
    auto found = store::conversation_messages(*app.store, message.conversation_id, 16);
    if (found.ok()) thread = std::move(found).value();
  }
  const int64_t latest = std::max(message.received, wall_now(app));
  std::erase_if(thread, [&](const store::Message& m) { return m.is_draft || m.received > latest; });
  if (std::none_of(thread.begin(), thread.end(),
                   [&](const store::Message& m) { return m.id == message.id; }))
    thread.push_back(message);
  std::stable_sort(thread.begin(), thread.end(),
                   [](const store::Message& a, const store::Message& b) {
                     return a.received < b.received;
                   });
  std::vector<ai::ThreadMessage> parts;
  const util::Zone zone = util::current_zone();
  for (const auto& m : thread) {
    ai::ThreadMessage part;
    part.from = m.from_name.empty() ? m.from_addr : fmt::format("{} <{}>", m.from_name, m.from_addr);
    part.date = util::prompt_date_text(zone, m.received);
    part.body = m.preview;
    if (app.store) {
      auto body = store::get_body(*app.store, m.id);
      if (body.ok() && *body && !util::trim_white_space((*body)->text).empty())
        part.body = (*body)->text;
    }
    parts.push_back(std::move(part));
  }
  return ai::format_thread(message.subject, parts);
}

}  // namespace ui::ai_ui
