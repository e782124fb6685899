// A window's App over a scratch cache for the assistant's tests: no Ylvan
// sign-in and no policy, a fake host, mailboxes and messages made to order,
// and a wait for jobs to finish.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "signatures/signatures.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"
#include "util/temp_dir.hpp"

namespace assist_test {

struct Scratch {
  util::TempDir dir;
  ui::testing::FakeHost host;
  ui::mod::App app;

  Scratch() {
    std::filesystem::create_directories(dir.path() / "ylvan");
    ::setenv("TAMSIVANE_YLVAN_DIR", (dir.path() / "ylvan").c_str(), 1);
    ::unsetenv("TAMSIVANE_POLICY");
    ::unsetenv("OPENAI_API_KEY");
    ::unsetenv("ANTHROPIC_API_KEY");
    // Each read of the policy a new instant, so no test sees another's.
    signatures::set_policy_clock([] {
      static std::atomic<int64_t> now{1'000'000};
      return now += 100;
    });
    app.host = &host;
    app.data_dir = dir.path() / "data";
    std::filesystem::create_directories(app.data_dir);
    app.store.emplace(store::open((dir.path() / "cache.db").string()).value());
    // Mailbox 1 with its Inbox "inbox", where messages go by default.
    const int64_t id = store::add_mailbox(*app.store, "me@example.com", "Me",
                                          store::MailboxKind::Primary, 12)
                           .value();
    store::Folder inbox;
    inbox.id = "inbox";
    inbox.mailbox_id = id;
    inbox.name = "Inbox";
    inbox.well_known = "inbox";
    EXPECT_TRUE(store::sync_folders(*app.store, id, {inbox}).ok());
  }
  ~Scratch() { ::unsetenv("TAMSIVANE_YLVAN_DIR"); }

  void set(const char* key, const std::string& value) {
    ASSERT_TRUE(store::set_setting(*app.store, key, value).ok());
  }

  store::Mailbox& mailbox(int64_t id, std::string name, std::string address,
                          store::MailboxKind kind = store::MailboxKind::Primary) {
    store::Mailbox m;
    m.id = id;
    m.display_name = std::move(name);
    m.address = std::move(address);
    m.kind = kind;
    app.mailboxes.push_back(m);
    return app.mailboxes.back();
  }

  store::Message message(std::string id, std::string conversation, int64_t received,
                         std::string body = {}) {
    store::Message m;
    m.id = std::move(id);
    m.mailbox_id = 1;
    m.folder_id = "inbox";
    m.conversation_id = std::move(conversation);
    m.subject = "Budget";
    m.from_name = "Priya Shah";
    m.from_addr = "priya@northwind.example";
    m.to = {model::Recipient{"Me", "me@example.com"}};
    m.received = received;
    m.preview = "preview of " + m.id;
    EXPECT_TRUE(store::upsert_messages(*app.store, {m}).ok());
    if (!body.empty()) {
      store::MessageBody b;
      b.message_id = m.id;
      b.text = std::move(body);
      b.content = b.text;
      EXPECT_TRUE(store::put_body(*app.store, b).ok());
    }
    return m;
  }

  // Drains until the job is done (or 15 s pass).
  const ui::mod::AiJob& finish(uint64_t id) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      ui::mod::drain_ai_jobs(app.assist);
      auto it = app.assist.ai_jobs.find(id);
      if (it == app.assist.ai_jobs.end() || it->second.done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return app.assist.ai_jobs.at(id);
  }
};

}  // namespace assist_test
