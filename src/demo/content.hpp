// The generated content of the offline demo account: sample people and
// companies, subject and paragraph tables, the pseudo-random generator every
// demo message is derived from, and the builders of bodies and folders.
// Everything is a pure function of the generator's state, so a mailbox seeded
// twice gets the same content.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/event.hpp"
#include "model/task.hpp"
#include "store/records.hpp"
#include "util/result.hpp"

namespace store {
class Store;
}

namespace demo {

// xorshift64: the one generator of all demo content.
struct DemoRng {
  uint64_t state;
  explicit DemoRng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t x = state;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    state = x;
    return x;
  }
};

uint64_t mailbox_seed(int64_t mailbox_id);
uint64_t message_seed(std::string_view message_id);

struct Person {
  std::string_view name;
  std::string_view local;
  std::string_view domain;
  std::string_view title;
  std::string address() const;
  std::string first_name() const;
};

struct NoticeSender {
  std::string_view name;
  std::string_view address;
};

// The sample organisation and the sample user.
inline constexpr std::string_view kOrgName = "Brightwater Consulting Group";
inline constexpr std::string_view kOrgShortName = "Brightwater";
inline constexpr std::string_view kOrgInitials = "BW";
inline constexpr std::string_view kOrgDomain = "brightwater.example";
inline constexpr std::string_view kOrgCity = "Atlanta";
inline constexpr std::string_view kOrgState = "GA";
inline constexpr std::string_view kUserName = "Morgan Ellis";
inline constexpr std::string_view kUserAddress = "morgan.ellis@brightwater.example";
inline constexpr std::string_view kUserTitle = "Director of IT Operations";
inline constexpr std::string_view kUserDepartment = "IT Operations";
inline constexpr std::string_view kUserPhone = "+1 (555) 201-4400";
inline constexpr std::string_view kHelpdeskName = "Brightwater Help Desk";
inline constexpr std::string_view kHelpdeskAddress = "helpdesk@brightwater.example";
inline constexpr std::string_view kBillingName = "Brightwater Billing";
inline constexpr std::string_view kBillingAddress = "billing@brightwater.example";
inline constexpr std::string_view kJoinLink = "https://meet.brightwater.example/j/4471-demo";

// The five sample companies, in order; the fifth's domain has a "-".
inline constexpr std::array<std::string_view, 5> kCompanies = {"Aldercrest", "Quillon", "Veridian", "Oakmere",
                                                               "Blue Harbor"};

extern const std::array<Person, 20> PEOPLE;
extern const std::array<NoticeSender, 6> NOTICE_SENDERS;
extern const std::array<std::string, 20> PRIMARY_SUBJECTS;
extern const std::array<std::string_view, 10> HELPDESK_SUBJECTS;
extern const std::array<std::string, 8> BILLING_SUBJECTS;
extern const std::array<std::string_view, 6> NOTICE_SUBJECTS;
extern const std::array<std::string_view, 6> CATEGORIES;
extern const std::array<std::string_view, 5> ATTACHMENT_NAMES;
extern const std::array<std::string_view, 3> ROOMS;
extern const std::array<std::string, 10> EVENT_SUBJECTS;
extern const std::array<std::string_view, 4> DESK_EVENT_SUBJECTS;
extern const std::array<std::string_view, 4> ALL_DAY_SUBJECTS;
extern const std::array<std::string, 8> TASK_TITLES;
extern const std::array<std::string_view, 12> MONTHS;
extern const std::array<std::string, 10> PARAGRAPHS;
extern const std::array<std::string_view, 5> SIGNATURE_TITLES;

enum class DemoKind { Primary, HelpDesk, Billing };
DemoKind kind_of(const store::Mailbox& m);

std::string_view logo_png();

std::string expand_template(std::string_view tmpl, DemoRng& rng);
// A message's preview: the first `limit` words of its text, joined with
// single spaces.
std::string first_words(std::string_view text, size_t limit);
std::string html_table(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows);
std::string body_html(DemoRng& rng, std::string_view greeting, std::string_view signer,
                      std::string_view subject);
// The HTML body a message gets when it is fetched: always the same for the
// same message, so its row can show the start of it before.
std::string fetched_body_html(const store::Message& message);

store::Folder make_folder(int64_t mailbox_id, std::string_view key, std::string_view name,
                          std::optional<std::string_view> well_known,
                          std::optional<std::string_view> parent_key);
// The catalogue of folders of a mailbox kind, in order.
std::vector<store::Folder> folder_catalogue(int64_t mailbox_id, DemoKind kind);

struct SampleUser {
  std::string name;
  std::string address;
};

// Appends count messages of one folder, newest first, with the bodies of the
// recent ones, none older than `oldest`; calls `made` after each message
// (it may take what was appended) and stops at its first failure.
util::Status generate_folder(DemoRng& rng, const SampleUser& user, int64_t mailbox_id,
                             DemoKind kind, int64_t now, std::string_view key, size_t count,
                             bool by_user, const std::vector<std::string>& subjects,
                             int64_t span_days, int64_t oldest,
                             std::vector<store::Message>& messages,
                             std::vector<store::MessageBody>& bodies,
                             const std::function<util::Status()>& made);

// The events of a mailbox from five weeks back to ten weeks ahead, local dates.
std::vector<model::CalEvent> generate_events(DemoRng& rng, const store::Mailbox& mailbox, int64_t now);
std::vector<model::Contact> generate_contacts(int64_t mailbox_id);
std::vector<model::Task> generate_tasks(int64_t mailbox_id, int64_t now);

struct SeedOptions {
  // The seed's present moment; 0 takes the clock.
  int64_t now = 0;
  // Called after each part of the mail is committed, with how many messages
  // were built so far and how many are stored.
  std::function<void(size_t built, size_t stored)> after_part;
};

// Fills an empty mailbox with its sample content; a mailbox that has folders
// is left alone. Answers the mailbox's folders as the store lists them.
util::Result<std::vector<store::Folder>> seed_mailbox(const store::Mailbox& mailbox,
                                                      store::Store& store,
                                                      const SeedOptions& options = {});

}  // namespace demo
