// The answers AccountBackend gives for what a kind doesn't offer, written once
// so no backend carries a stub of its own.
#include "engine/backend.hpp"

namespace engine {

// Goes through the virtual fetch_body, so a kind that overrides only that can serve batches too.
// If the second of three ids fails for good, the result has three entries, one holding the error;
// if that failure is transient, the whole call fails, the first body is dropped and the third is
// not asked for.
Result<std::vector<FetchedBody>> AccountBackend::fetch_bodies(const store::Mailbox& mailbox,
                                                              const std::vector<std::string>& ids,
                                                              store::Store& store) {
  std::vector<FetchedBody> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto body = fetch_body(mailbox, id, store);
    // Every later message would wait for the same connection.
    if (!body.ok() && body.error().is_transient()) return std::move(body).error();
    // Failures are stored as well, so entries line up with ids by index.
    out.push_back(FetchedBody{id, std::move(body)});
  }
  return out;
}

// Uses the kind's own fetch_bodies where it overrides that. arrived runs once, after the whole
// batch has been read, and not at all when the batch fails.
Status AccountBackend::fetch_bodies_as_read(const store::Mailbox& mailbox,
                                            const std::vector<std::string>& ids,
                                            store::Store& store, const BodiesFn& arrived) {
  TV_ASSIGN(auto all, fetch_bodies(mailbox, ids, store));
  arrived(std::move(all));
  return {};
}

// Success holding an empty optional: callers must test both layers before reading a list.
Result<std::optional<std::vector<model::CalEvent>>> AccountBackend::list_events(
    const store::Mailbox&, int64_t, int64_t) {
  return backend::not_offered<std::vector<model::CalEvent>>();
}
Result<std::optional<std::vector<model::Contact>>> AccountBackend::list_contacts(
    const store::Mailbox&, store::Store&) {
  return backend::not_offered<std::vector<model::Contact>>();
}
Result<std::optional<std::vector<model::Task>>> AccountBackend::list_tasks(const store::Mailbox&,
                                                                           store::Store&) {
  return backend::not_offered<std::vector<model::Task>>();
}
Result<std::optional<std::vector<model::Contact>>> AccountBackend::list_directory(
    const store::Mailbox&, store::Store&) {
  return backend::not_offered<std::vector<model::Contact>>();
}
// The return type has no "nothing", so this succeeds with two empty strings.
Result<UnsubscribeHeaders> AccountBackend::unsubscribe_headers(const store::Mailbox&,
                                                               const std::string&) {
  return backend::no_unsubscribe_headers();
}
Result<std::optional<std::vector<MasterCategory>>> AccountBackend::list_categories(
    const store::Mailbox&, store::Store&) {
  return backend::not_offered<std::vector<MasterCategory>>();
}
// no_tags gives a plain util::Error, which converts to this Result and to the Status of the next
// two, so all three fail with the same text.
Result<std::string> AccountBackend::create_category(const store::Mailbox&, const std::string&,
                                                    const std::string&, store::Store&) {
  return backend::no_tags();
}
Status AccountBackend::update_category(const store::Mailbox&, const std::string&,
                                       const std::string&, store::Store&) {
  return backend::no_tags();
}
Status AccountBackend::delete_category(const store::Mailbox&, const std::string&, store::Store&) {
  return backend::no_tags();
}

}  // namespace engine
