/*
 * Feeds commands to run_fast_worker and checks the events, server calls, cache rows and files that
 * result. Where timing does not matter, `run` queues the commands with a closing Stop and calls
 * the worker directly on the test's own thread, so everything has happened when it returns. Tests
 * about waiting, silence and hold-offs start the worker on a second thread, talk to it through the
 * channel, and join it before the engine goes out of scope. The rule for which saved files may be
 * opened is also checked by itself, without a worker.
 */
#include "engine/fast.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine_fixture.hpp"
#include "store/bodies.hpp"

namespace engine_test {
namespace {

// Starts with three inbox messages in the cache whose bodies exist only on the scripted server, so
// a first fetch has to go there.
class FastWorker : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    mb = add_mailbox("me@example.test");
    set_folders(
        mb, {folder(mb, "inbox", "Inbox", "inbox"), folder(mb, "sent", "Sent Items", "sentitems")});
    ASSERT_TRUE(
        store::upsert_messages(*db, {message(mb, "inbox", "m1", 10), message(mb, "inbox", "m2", 20),
                                     message(mb, "inbox", "m3", 30)})
            .ok());
    for (const char* id : {"m1", "m2", "m3"})
      backend->bodies[id] = store::MessageBody{id, false, "body", "body", {}};
  }
  // Runs the worker on its own thread over the commands sent so far, until Stop.
  void run(std::vector<engine::FastCommand> commands) {
    auto [tx, rx] = util::make_channel<engine::FastCommand>();
    for (auto& c : commands) tx.send(std::move(c));
    // Without a Stop at the end the worker would wait for more commands and this call would not
    // return, since `tx` lives until the end of the function.
    tx.send(engine::FastCommand{engine::FastCommand::Stop{}});
    auto engine = make_engine(false);
    engine::run_fast_worker(engine, rx);
  }
  int64_t mb = 0;
};

TEST_F(FastWorker, FetchBodyCachesItOrSaysWhy) {
  // The key includes the message id, so only the fetch of m2 fails. "nope" is not in the cache and
  // gets a different error.
  backend->failures.emplace("fetch_body:m2", Error("server gone"));
  run({{engine::FastCommand::FetchBody{"m1"}},
       {engine::FastCommand::FetchBody{"m2"}},
       {engine::FastCommand::FetchBody{"nope"}}});
  EXPECT_TRUE(store::has_body(*db, "m1"));
  auto events = drain();
  EXPECT_EQ(only<EngineEvent::BodyReady>(events)[0].message_id, "m1");
  auto failed = only<EngineEvent::BodyFailed>(events);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].error, "server gone");
  EXPECT_EQ(failed[1].error, "Message no longer exists");
}

TEST_F(FastWorker, OfflineFetchMakesNoServerCall) {
  // Set before the worker starts, so the very first command already finds the engine offline.
  offline->store(true);
  run({{engine::FastCommand::FetchBody{"m1"}}});
  auto failed = only<EngineEvent::BodyFailed>(drain());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].error, "Working offline – this message has not been downloaded yet.");
  EXPECT_EQ(backend->count("fetch_body"), 0u);
}

TEST_F(FastWorker, PrefetchSkipsCachedBodiesAndGivesWayToWaitingRequests) {
  // m1 now has a cached body, which leaves m2 as the only one of the list to fetch.
  ASSERT_TRUE(store::put_body(*db, backend->bodies["m1"]).ok());
  {
    auto [tx, rx] = util::make_channel<engine::FastCommand>();
    auto engine = make_engine(false);
    tx.send({engine::FastCommand::PrefetchBodies{{"m1", "m2"}}});
    // The receiver moves into the thread and the lambda is mutable because the worker takes it by
    // reference. The engine is only borrowed, so the join has to come before the end of this
    // block.
    std::thread worker([&, rx = std::move(rx)]() mutable { engine::run_fast_worker(engine, rx); });
    // Stop is sent only after the body has arrived. A prefetch gives way to waiting commands, so a
    // Stop queued at once could end the worker before m2 is fetched; that is also why `run` is not
    // used here.
    ASSERT_TRUE(wait_for<EngineEvent::BodyReady>());
    tx.send({engine::FastCommand::Stop{}});
    worker.join();
  }
  EXPECT_EQ(backend->count("fetch_body"), 1u);
  EXPECT_EQ(backend->count("fetch_body:m2"), 1u);

  // A waiting fetch is served before any body of the list.
  drain();
  // Both commands are waiting when the worker starts. The direct fetch gets m3 first, and the list
  // then has nothing left to do, hence one server call and one event in all.
  run({{engine::FastCommand::PrefetchBodies{{"m3"}}}, {engine::FastCommand::FetchBody{"m3"}}});
  EXPECT_EQ(backend->count("fetch_body:m3"), 1u);
  EXPECT_EQ(names(drain()), std::vector<std::string>{"BodyReady"});
}

TEST_F(FastWorker, StopEndsTheWorkerBeforeLaterCommands) {
  // The fetch stands behind the Stop and is never reached.
  run({{engine::FastCommand::Stop{}}, {engine::FastCommand::FetchBody{"m1"}}});
  EXPECT_EQ(backend->count("fetch_body"), 0u);
}

TEST_F(FastWorker, SavedAttachmentsGetFreeNames) {
  backend->attachments["a1"] = Bytes{'P', 'D', 'F'};
  struct Case {
    std::string name;
    // Slashes and colons become underscores. The number goes before the last extension only, so
    // "archive.tar.gz" turns into "archive.tar (1).gz", and a leading dot does not start an
    // extension. An empty name is saved as "file" and carries a number from the first save on.
    std::vector<std::string> saved_as;  // first and second save
  };
  const Case cases[] = {{"a/b:c.pdf", {"a_b_c.pdf", "a_b_c (1).pdf"}},
                        {"report.pdf", {"report.pdf", "report (1).pdf"}},
                        {"notes", {"notes", "notes (1)"}},
                        {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
                        {".profile", {".profile", ".profile (1)"}},
                        {"", {"file (1)", "file (2)"}}};
  // The cases share one downloads folder and files stay there, so no two cases may lead to the
  // same name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::Attachment a;
    a.id = "a1";
    a.name = c.name;
    // The second save finds the first file in place and has to choose another name instead of
    // overwriting it.
    run({{engine::FastCommand::SaveAttachment{"m1", a, false}},
         {engine::FastCommand::SaveAttachment{"m1", a, false}}});
    auto saved = only<EngineEvent::AttachmentSaved>(drain());
    ASSERT_EQ(saved.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(saved[i].path, (dir / "downloads" / c.saved_as[i]).string());
      std::ifstream in(saved[i].path, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "PDF");
    }
  }
}

TEST_F(FastWorker, AttachmentFailures) {
  model::Attachment a;
  // The backend has no attachment with this id, so the first command fails at the server. The
  // other two fail earlier, because the message "nope" is unknown.
  a.id = "missing";
  a.name = "x.bin";
  run({{engine::FastCommand::SaveAttachment{"m1", a, false}},
       {engine::FastCommand::SaveAttachment{"nope", a, false}},
       {engine::FastCommand::LoadAttachment{"nope", a, "cid:nope:missing"}}});
  auto events = drain();
  auto errors = only<EngineEvent::Error>(events);
  // Two errors for three commands: the failed load reports through its own event, with the key it
  // was given and no data, so that whoever asked for it gets an answer.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].text, "Attachment: no such attachment");
  EXPECT_EQ(errors[1].text, "Attachment: Message gone");
  auto loaded = only<EngineEvent::AttachmentLoaded>(events);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].key, "cid:nope:missing");
  EXPECT_EQ(loaded[0].data, nullptr);
}

TEST_F(FastWorker, LoadAttachmentHandsOverTheBytes) {
  backend->attachments["a1"] = Bytes{1, 2, 3};
  model::Attachment a;
  a.id = "a1";
  run({{engine::FastCommand::LoadAttachment{"m1", a, "cid:m1:a1"}}});
  auto loaded = only<EngineEvent::AttachmentLoaded>(drain());
  ASSERT_EQ(loaded.size(), 1u);
  // Null means a failed load, so the pointer is checked before the bytes are compared.
  ASSERT_NE(loaded[0].data, nullptr);
  EXPECT_EQ(*loaded[0].data, (Bytes{1, 2, 3}));
}

// A replay that leaves a change for later closes the gate for the hold-off;
// silence counts as a replay request.
TEST_F(FastWorker, ReplayGateHoldsOffAfterAFailureAndSilenceReplays) {
  // Queued before the worker starts, so the first replay request already finds a change to send.
  ASSERT_TRUE(store::add_pending_op(*db, mb, model::Op{model::Op::MarkRead{{"m1"}, true}}).ok());
  // Answers just one call. With the list used up, the next apply_op succeeds.
  backend->apply_answers.push_back(Error("HTTP 503: busy"));
  options.replay_idle = 1h;  // no silent replays in the first half
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  auto engine = make_engine(false);
  std::thread worker([&, rx = std::move(rx)]() mutable { engine::run_fast_worker(engine, rx); });
  tx.send({engine::FastCommand::ReplayQueue{}});
  tx.send({engine::FastCommand::ReplayQueue{}});  // dropped: inside the hold-off
  // The fetch marks the place in the queue: once its body is ready, both replay requests before it
  // have been dealt with, and a count of 1 means the second was dropped.
  tx.send({engine::FastCommand::FetchBody{"m1"}});
  ASSERT_TRUE(wait_for<EngineEvent::BodyReady>());
  EXPECT_EQ(backend->count("apply_op"), 1u);
  // The hold-off began before this sleep, so waiting its length plus 10 ms is sure to outlast it.
  std::this_thread::sleep_for(options.replay_hold_off + 10ms);
  tx.send({engine::FastCommand::ReplayQueue{}});
  tx.send({engine::FastCommand::FetchBody{"m2"}});
  ASSERT_TRUE(wait_for<EngineEvent::BodyReady>());
  EXPECT_EQ(backend->count("apply_op"), 2u);
  // The second try went through, so the change has left the queue.
  EXPECT_TRUE((*store::list_pending_ops(*db)).empty());
  tx.send({engine::FastCommand::Stop{}});
  worker.join();
}

TEST_F(FastWorker, SilenceReplaysTheQueue) {
  ASSERT_TRUE(store::add_pending_op(*db, mb, model::Op{model::Op::MarkRead{{"m1"}, true}}).ok());
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  auto engine = make_engine(false);
  std::thread worker([&, rx = std::move(rx)]() mutable { engine::run_fast_worker(engine, rx); });
  // No command was sent. The replay starts only because the channel stayed silent for
  // `replay_idle`, 5 ms here.
  ASSERT_TRUE(wait_for<EngineEvent::FoldersChanged>()) << "the replay's closing events";
  EXPECT_EQ(backend->count("apply_op"), 1u);
  tx.reset();  // the last sender gone ends the worker
  worker.join();
}

TEST_F(FastWorker, ConnectionFailuresGrowTheHoldOff) {
  ASSERT_TRUE(store::add_pending_op(*db, mb, model::Op{model::Op::MarkRead{{"m1"}, true}}).ok());
  // Far more failures than there can be tries in the time allowed, so the change never gets
  // through and the hold-off keeps growing.
  for (int i = 0; i < 50; ++i)
    backend->apply_answers.push_back(util::connection_error("no network"));
  // Silence asks for a replay every 2 ms, so the hold-off alone limits the number of tries.
  options.replay_idle = 2ms;
  options.replay_hold_off = 20ms;
  options.replay_hold_off_max = 80ms;
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  auto engine = make_engine(false);
  std::thread worker([&, rx = std::move(rx)]() mutable { engine::run_fast_worker(engine, rx); });
  // Hold-offs of 20, 40, 80, 80... ms: in 300 ms at most 6 tries, where a
  // fixed 20 ms would allow 15.
  std::this_thread::sleep_for(300ms);
  tx.send({engine::FastCommand::Stop{}});
  worker.join();
  // Read after the join, when no further try can be added.
  size_t tries = backend->count("apply_op");
  // With tries at about 0, 20, 60, 140, 220 and 300 ms the count comes to 6. The upper limit
  // leaves room for one more, and the lower one still holds on a slow machine that manages just
  // two.
  EXPECT_GE(tries, 2u);
  EXPECT_LE(tries, 7u);
  auto rows = *store::list_pending_ops(*db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].attempts, 0) << "connection failures count no attempt";
}

TEST(SavedFiles, ProgramsAreNeverOpenedByOneClick) {
  using engine::Bytes;
  // The literal arrives as a string_view, which ends at the first zero byte, so "MZ\x90\x00" gives
  // three bytes. The ELF case is split in two literals because the E would otherwise be read as
  // part of the hex escape.
  auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  // Name and content each have a veto. An extension counts in any case and behind a trailing dot
  // ("Setup.EXE", "update.ps1."), and an innocent name such as "invoice.pdf" does not help when
  // the first bytes are those of a script or a program.
  struct Case {
    std::string name;
    Bytes content;
    bool openable;
  } const cases[] = {
      {"report.pdf", bytes("%PDF-1.7"), true},
      {"photo.JPG", bytes("\xff\xd8\xff"), true},
      {"notes.txt", bytes("hello"), true},
      {"install.sh", bytes("echo hi"), false},
      {"Setup.EXE", bytes("xx"), false},
      {"tool.AppImage", bytes("xx"), false},
      {"run.desktop", bytes("xx"), false},
      {"script.py", bytes("print(1)"), false},
      {"update.ps1.", bytes("x"), false},
      {"invoice.pdf", bytes("#!/bin/sh\nrm -rf ~"), false},
      {"invoice.pdf",
       bytes("\x7f"
             "ELF\x02\x01"),
       false},
      {"invoice.pdf", bytes("MZ\x90\x00"), false},
      {"readme", bytes("[Desktop Entry]\nExec=sh -c x"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::may_open_saved_file(c.name, c.content), c.openable) << c.name;
}

TEST_F(FastWorker, OneClickOpensDocumentsButOnlySavesPrograms) {
  namespace fs = std::filesystem;
  // A stand-in for the desktop's opener that notes what it was given.
  const auto bin = dir / "bin";
  fs::create_directories(bin);
  const auto log = dir / "opened.log";
  {
    // The stream is closed at the end of this block, so the script is complete before anything
    // runs it.
    std::ofstream script(bin / "xdg-open");
    // Each call appends one line with its first argument, so a second opening would show as a
    // second line.
    script << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
  }
  // A new file has no execute permission, and without it the script could not be started as a
  // command.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Copied into a string because the pointer from getenv may no longer be valid after setenv. The
  // folder with the script goes in front of the old PATH, so it is found before an installed
  // opener.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

  backend->attachments["a1"] = Bytes{'P', 'D', 'F'};
  // The characters spell "#!/bin/sh", so both the content and the ".sh" name mark this file as a
  // program.
  backend->attachments["a2"] = Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h'};
  model::Attachment doc_file, script_file;
  doc_file.id = "a1";
  doc_file.name = "report.pdf";
  script_file.id = "a2";
  script_file.name = "report.pdf.sh";
  // The flag is true for both, so opening is asked for each time and the difference lies in the
  // files alone.
  run({{engine::FastCommand::SaveAttachment{"m1", doc_file, true}},
       {engine::FastCommand::SaveAttachment{"m1", script_file, true}}});
  auto saved = only<EngineEvent::AttachmentSaved>(drain());
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_EQ(saved.size(), 2u);
  // Saved, never with execute permission.
  for (const auto& s : saved)
    EXPECT_EQ(fs::status(s.path).permissions() &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none);
  std::string opened;
  // The opener runs as a process of its own and may write its line after the worker has ended. The
  // loop waits up to 50 times 50 ms, 2.5 seconds, for the first text.
  for (int i = 0; i < 50; ++i) {
    std::ifstream in(log);
    opened.assign(std::istreambuf_iterator<char>(in), {});
    if (!opened.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Gives a wrongly opened second file time to show up before the log is read for good.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::ifstream in(log);
  opened.assign(std::istreambuf_iterator<char>(in), {});
  // Exactly one line, the path of the PDF, which was saved first.
  EXPECT_EQ(opened, saved[0].path + "\n");
}

}  // namespace
}  // namespace engine_test
