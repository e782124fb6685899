#include "ui/mod/assist_state.hpp"

#include "ai/error.hpp"

namespace ui::mod {

void drain_ai_jobs(AssistState& assist) {
  const std::string stopped = ai::error_text(ai::AiError::of(ai::AiErrorKind::Stopped));
  for (auto& [id, job] : assist.ai_jobs) {
    while (!job.done) {
      auto got = job.rx.try_recv();
      if (!got.has_value()) break;
      std::visit(
          [&job = job, &stopped](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, AiJobMessage::Model>) {
              job.model = std::move(m.name);
            } else if constexpr (std::is_same_v<M, AiJobMessage::Text>) {
              job.text += m.piece;
            } else {
              job.done = true;
              // A job the user stopped ends without an error.
              if (m.error && *m.error == stopped) m.error.reset();
              job.error = std::move(m.error);
            }
          },
          got.value->value);
    }
  }
}

void take_connection_report(ConnectionCheck& check) {
  if (!check.running) return;
  auto got = check.running->try_recv();
  if (!got.has_value()) {
    // A thread that ended without a word can't report any more.
    if (got.closed()) check.running.reset();
    return;
  }
  check.running.reset();
  if (auto* failed = std::get_if<std::string>(&got.value->value)) {
    check.error = std::move(*failed);
    check.models.clear();
    check.gateway.reset();
    return;
  }
  auto& ok = std::get<ConnectionReport::Success>(got.value->value);
  check.gateway = std::move(ok.gateway);
  check.status = std::move(ok.status);
  check.models = std::move(ok.models);
  check.error.reset();
}

}  // namespace ui::mod
