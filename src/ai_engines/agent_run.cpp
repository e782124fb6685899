// Runs through an agent tool: the prompt on its standard input, one JSON
// event a line on its standard output, in an empty private folder that is
// removed afterwards. A watcher thread kills the tool's process group when
// the stop flag is set (or a background run's time is up), which also ends
// the blocking read. The child never outlives the run.
#include <unistd.h>

#include <thread>

#include "ai/error.hpp"
#include "ai/sse.hpp"
#include "ai_engines/installs.hpp"
#include "ai_engines/live_runs.hpp"
#include "ai_engines/run.hpp"
#include "ai_engines/status.hpp"
#include "signatures/signatures.hpp"
#include "store/store.hpp"
#include "util/json_get.hpp"
#include "util/temp_dir.hpp"
#include "util/unicode.hpp"

namespace ai_engines {

namespace fs = std::filesystem;
namespace json = util::json;
using Clock = std::chrono::steady_clock;

namespace detail {
util::Result<std::string> run_api(EngineKind kind, const fs::path& data_dir, std::string_view model,
                                  std::string_view system, std::string_view user,
                                  const std::atomic<bool>& stop, const OnText& on_text);
}  // namespace detail

namespace {

constexpr size_t kReadBuffer = 8192;

// The families get the system text by different ways: the Anthropic tool as an argument here, the
// OpenAI tool at the head of its prompt, through tool_input. An empty model leaves the flag out,
// so the tool uses its own default.
std::vector<std::string> tool_arguments(EngineKind kind, const fs::path& folder,
                                        std::string_view model, std::string_view system) {
  if (family(kind) == Family::OpenAI) {
    std::vector<std::string> a = {
        "exec", "--json",       "--ephemeral", "--skip-git-repo-check",
        "-s",   "read-only",    "-c",          "approval_policy=\"never\"",
        "-C",   folder.string()};
    if (!model.empty()) {
      a.emplace_back("-m");
      a.emplace_back(model);
    }
    a.emplace_back("-");
    return a;
  }
  // on_tool_line depends on these choices: stream-json gives one JSON event a line, and the
  // partial messages bring the stream_event deltas. Without the deltas no text would be taken from
  // this tool, as its whole messages aren't read.
  std::vector<std::string> a = {"-p",
                                "--output-format",
                                "stream-json",
                                "--verbose",
                                "--include-partial-messages",
                                "--setting-sources=",
                                "--strict-mcp-config",
                                "--no-session-persistence",
                                "--tools",
                                "",
                                "--system-prompt",
                                std::string(system)};
  if (!model.empty()) {
    a.emplace_back("--model");
    a.emplace_back(model);
  }
  return a;
}

// Counterpart of tool_arguments: the system text must travel by exactly one of the two ways. The
// Anthropic tool has it already, so its input is the user's text alone.
std::string tool_input(EngineKind kind, std::string_view system, std::string_view user) {
  if (family(kind) != Family::OpenAI) return std::string(user);
  return std::string(system) +
         "\n\nDo not run commands or read files; answer from the text below only.\n\n" +
         std::string(user);
}

// "tamsivane-ai-{pid}-{ns}"; the folder itself gets a random tail too.
std::string folder_prefix() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return "tamsivane-ai-" + std::to_string(::getpid()) + "-" + std::to_string(ns < 0 ? 0 : ns);
}

// The answer is what on_text received, joined in order; error_seen matters only if that text turns
// out blank.
struct Events {
  std::string answer;
  bool error_seen = false;
};

// Reads both tools' events: deltas bring fragments, agent messages come whole. A line that isn't
// JSON or has no type is skipped, so stray output doesn't end the run.
void on_tool_line(std::string_view line, Events& events, const OnText& on_text) {
  auto parsed = json::parse(line);
  if (!parsed.ok()) return;
  auto type = json::json_str(*parsed, "type");
  if (!type) return;
  auto emit = [&](const std::string& piece) {
    if (piece.empty()) return;
    events.answer += piece;
    if (on_text) on_text(piece);
  };
  if (*type == "stream_event") {
    const json::Value* event = json::json_member(*parsed, "event");
    const json::Value* delta = event ? json::json_member(*event, "delta") : nullptr;
    if (delta && json::json_str(*delta, "type") == "text_delta")
      if (auto text = json::json_str(*delta, "text")) emit(*text);
  } else if (*type == "item.completed") {
    const json::Value* item = json::json_member(*parsed, "item");
    if (item && json::json_str(*item, "type") == "agent_message") {
      if (auto text = json::json_str(*item, "text")) {
        // Whole messages need a gap between them: "A" then "B" gives "A\n\nB". The gap goes
        // through emit too, so the caller's text stays equal to the answer.
        if (!events.answer.empty()) emit("\n\n");
        emit(*text);
      }
    }
  } else if (*type == "error" || *type == "turn.failed") {
    events.error_seen = true;
  } else if (*type == "result") {
    const json::Value* is_error = json::json_member(*parsed, "is_error");
    if (is_error && is_error->kind == json::Kind::Bool && is_error->boolean)
      events.error_seen = true;
  }
}

// Starts the tool and its watcher, reads until the output ends, settles the result and only then
// reaps the tool. On an early return the two optionals release the folder and the live-run entry.
util::Result<std::string> run_agent(EngineKind kind, std::string_view model,
                                    std::string_view system, std::string_view user,
                                    const std::atomic<bool>& stop, const OnText& on_text,
                                    std::optional<std::chrono::milliseconds> limit) {
  const std::string tool(tool_name(kind));
  std::optional<Install> install = load_install(kind);
  if (!install) {
    auto bins = find_cli_binary(kind);
    if (bins.empty()) return util::Error(tool + " isn't installed on this computer.");
    install = Install{bins.front(), std::nullopt, ""};
  }
  TV_ASSIGN(util::TempDir folder_made, util::TempDir::create(folder_prefix()));
  std::optional<util::TempDir> folder(std::move(folder_made));
  // The exit paths end the tool and remove the folder through this.
  std::optional<LiveRun> live = LiveRun::enter(folder->path());
  if (!live) return ai::to_error(ai::AiError::of(ai::AiErrorKind::Stopped));

  util::ChildSpec spec = child_env(kind, *install);
  for (auto& a : tool_arguments(kind, folder->path(), model, system))
    spec.argv.push_back(std::move(a));
  spec.cwd = folder->path();
  spec.stdin_pipe = true;
  auto started = util::Child::start(spec);
  if (!started.ok()) return std::move(started).error().context("Couldn't start " + tool + ".");

  const AgentTimings timings = agent_timings();
  SharedChild shared;
  shared.child = std::move(*started);
  // Ending began before the group was known: it ends here instead.
  if (!live->started(shared.child.pid())) shared.child.kill_group();
  std::atomic<bool> done{false}, timed_out{false};
  // Without a limit there is no deadline, and only the stop flag makes the watcher kill the tool.
  // The time counts from here, after the tool has started.
  std::optional<Clock::time_point> deadline;
  if (limit) deadline = timings.clock() + *limit;
  // The watcher starts first: a tool that neither reads its input nor ends
  // would otherwise hold the write below for ever.
  std::thread watcher([&] { watch_stop(shared, done, stop, deadline, timed_out); });
  // A tool that quit early makes this fail; it then saw a short prompt.
  (void)shared.child.write_stdin(tool_input(kind, system, user));
  // End of input tells the tool that the prompt is complete; one that reads to the end would wait
  // on an open pipe.
  shared.child.close_stdin();

  Events events;
  ai::LineSplitter lines;
  // Read without the lock: if this thread held it while blocked in read, the watcher couldn't take
  // it to kill the group.
  const int out = shared.child.stdout_fd();
  auto handle = [&](std::string_view line) {
    on_tool_line(line, events, on_text);
    return true;
  };
  char buf[kReadBuffer];
  for (;;) {
    ssize_t n = ::read(out, buf, sizeof buf);
    // A signal can interrupt the read without ending the output, so it's tried again. Zero is the
    // end of the output.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lines.feed(std::string_view(buf, static_cast<size_t>(n)), handle);
  }
  if (std::string rest; lines.take_rest(rest)) handle(rest);
  {
    std::lock_guard lock(shared.lock);
    shared.child.close_stdout();
  }
  folder.reset();

  // The order decides what the user is told. A stop wins even over a finished answer, then a
  // time-out. After that any text that isn't blank is returned, even if an error event came with
  // it. The sign-in is looked up only when there is no text, and ahead of error_seen, whose
  // sentence speaks of the plan instead.
  auto settle = [&]() -> util::Result<std::string> {
    if (stop.load() || live_runs_ending())
      return ai::to_error(ai::AiError::of(ai::AiErrorKind::Stopped));
    if (timed_out.load()) return util::connection_error(tool + " didn't answer in time.");
    if (!util::trim_white_space(events.answer).empty()) return events.answer;
    if (!cli_login_status(kind, *install))
      return util::Error(tool + " isn't signed in with a subscription. Sign in, then try again.");
    if (events.error_seen)
      return util::Error(tool +
                         " couldn't answer. Your plan's limit may be used up, or that model "
                         "isn't in your plan.");
    return util::Error(tool + " returned nothing. Try again, or pick another model.");
  };
  auto outcome = settle();
  // Must come before join(): the watcher leaves its loop on done, and would otherwise wait for a
  // stop or the deadline, perhaps for ever.
  done = true;
  watcher.join();
  // Done before the tool is reaped, as its process number can then be reused and an exit path must
  // not signal a stranger.
  live->forget_group();
  {
    std::lock_guard lock(shared.lock);
    // Killing the group also ends helpers the tool left running in it. It must precede wait():
    // once reaped, the number may belong to another process.
    shared.child.kill_group();
    shared.child.wait();
  }
  // Only now: the exit paths wait for the tool to be reaped.
  live.reset();
  return outcome;
}

}  // namespace

// Polls, so a stop or a passed deadline is noticed up to one watch_poll late. It kills at most
// once and then returns.
void watch_stop(SharedChild& shared, const std::atomic<bool>& done, const std::atomic<bool>& stop,
                std::optional<Clock::time_point> deadline, std::atomic<bool>& timed_out) {
  const AgentTimings timings = agent_timings();
  for (;;) {
    if (done.load()) return;
    const bool late = deadline && timings.clock() >= *deadline;
    if (stop.load() || late) {
      std::lock_guard lock(shared.lock);
      shared.child.kill_group();
      // A stop that coincides with the deadline is reported as a stop. The flag is set while the
      // lock is held: run_agent takes the same lock after the output ends, so it can't reach
      // settle() between the kill and this line.
      if (late && !stop.load()) timed_out = true;
      return;
    }
    timings.pause(timings.watch_poll);
  }
}

// The policy is checked again here, so an engine refused since it was chosen doesn't run. Gateway
// runs don't belong here: complete() hands them to ai::stream_chat.
util::Result<std::string> run_engine(EngineKind kind, const fs::path& data_dir,
                                     std::string_view model, std::string_view system,
                                     std::string_view user, const std::atomic<bool>& stop,
                                     const OnText& on_text,
                                     std::optional<std::chrono::milliseconds> agent_limit) {
  if (auto refused = check_policy(kind)) return util::refusal(*refused);
  switch (kind) {
    case EngineKind::ClaudeSubscription:
    case EngineKind::CodexSubscription:
      return run_agent(kind, model, system, user, stop, on_text, agent_limit);
    case EngineKind::ClaudeApi:
    case EngineKind::CodexApi:
      return detail::run_api(kind, data_dir, model, system, user, stop, on_text);
    case EngineKind::Gateway:
      break;
  }
  return util::Error("the gateway runs through its own chat");
}

// One answer without a listener: the caller gets the whole text or an error. A refused engine
// isn't an error here but is swapped for the gateway.
util::Result<std::string> complete(const store::Store& store, const fs::path& data_dir,
                                   std::string_view system, std::string_view user,
                                   const std::atomic<bool>& stop) {
  if (signatures::policy_disables_ai()) return util::Error("The assistant is turned off.");
  // Only a stored "0" turns the assistant off; an absent setting leaves it on.
  if (store::get_setting(store, "ai_enabled") == "0")
    return util::Error("The assistant is turned off.");
  EngineKind kind = parse_engine(store::get_setting(store, "ai_engine").value_or(""));
  if (check_policy(kind)) kind = EngineKind::Gateway;
  // Read after the swap, so a refused codex-api uses "ai_model" and not "ai_model:codex-api".
  const auto requested = store::get_setting(store, model_setting_key(kind));
  const OnText ignore = [](std::string_view) {};
  if (kind == EngineKind::Gateway) {
    TV_ASSIGN(const ai::GatewayConfig config,
              ai::load_gateway(data_dir, store::get_setting(store, "ai_gateway_url")));
    TV_ASSIGN(const auto models, ai::fetch_models(config));
    auto model = ai::pick_model(models, requested, &config);
    if (!model) return ai::to_error(ai::AiError::of(ai::AiErrorKind::ModelNotAllowed));
    return ai::stream_chat(config, *model, system, user, stop, ignore);
  }
  TV_ASSIGN(const auto models, list_models(kind, data_dir));
  // An empty list gives an empty name, which tool_arguments turns into no model flag.
  const std::string model = pick_model(models, requested).value_or("");
  // The limit reaches agent tools only; API runs are bound by run_seconds().
  return run_engine(kind, data_dir, model, system, user, stop, ignore,
                    agent_timings().background_limit);
}

}  // namespace ai_engines
