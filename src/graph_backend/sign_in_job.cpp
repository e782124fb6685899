/*
 * Runs one Microsoft 365 sign-in from start to end and tells the window about it through events.
 * It picks the device code or browser flow, then asks Graph who signed in, opens the cache and
 * records that user's mailbox. A failed step reports and returns, so the success event comes only
 * at the end.
 */
#include "graph_backend/sign_in_job.hpp"

#include "graph_backend/backend.hpp"
#include "graph_backend/reads.hpp"
#include "graph_client/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "util/open_address.hpp"

namespace engine {

namespace {

void report(const SignInRequest& request, EngineEvent::Variant event) {
  (void)request.events.send(EngineEvent{std::move(event)});
  // Comes after the send, so the event is already queued when the window wakes. Both the pointer
  // and the function it holds may be empty.
  if (request.repaint && *request.repaint) (*request.repaint)();
}

}  // namespace

void open_sign_in_page(const SignInRequest& request, const BrowserOpener& open,
                       const std::string& address) {
  (void)open(address);
  report(request, EngineEvent::SignInBrowserOpened{address});
}

void sign_in_job(const SignInRequest& request) { sign_in_job(request, util::open_address); }

void sign_in_job(const SignInRequest& request, const BrowserOpener& open) {
  // The cast gives null for another kind of backend as well as for none. The shared pointer also
  // keeps the client behind g alive for the whole job.
  auto account = std::dynamic_pointer_cast<graph::GraphAccountBackend>(request.graph);
  if (!account) {
    report(request, EngineEvent::SignInFailed{"Switch the connection to Microsoft 365 first."});
    return;
  }
  graph::GraphBackend& g = account->client();

  util::Status signed_in;
  // A consent request takes the browser even when a device code was asked for.
  if (request.device_code && !request.consent) {
    auto code = graph::start_device_code(g);
    if (code.ok()) {
      report(request, EngineEvent::DeviceCode{code->user_code, code->verification_uri});
      signed_in = graph::poll_device_code(g, *code);
    } else {
      signed_in = std::move(code).error();
    }
  } else {
    std::optional<std::string> hint;
    if (request.consent) hint = request.primary_address;
    signed_in = graph::sign_in_with_browser(
        g, [&](const std::string& address) { open_sign_in_page(request, open, address); },
        request.consent, hint, sign_in_generation());
  }

  if (!signed_in.ok()) {
    const std::string& text = signed_in.error().message();
    // Tested first, or a cancelled sign-in would be reported as a failure.
    if (text == graph::kSignInCancelled) return;
    if (graph::needs_admin_consent(text))
      report(request, EngineEvent::AdminConsentNeeded{graph::admin_consent_url(g), text});
    else
      report(request, EngineEvent::SignInFailed{text});
    return;
  }

  // Needs the token from the sign-in above, so it can't run earlier.
  auto user = graph::signed_in_user(g);
  if (!user.ok()) {
    report(request, EngineEvent::SignInFailed{user.error().message()});
    return;
  }
  auto store = store::open(request.cache_path);
  if (!store.ok()) {
    report(request, EngineEvent::SignInFailed{store.error().message()});
    return;
  }
  (void)store::add_mailbox(*store, user->address, user->display_name, store::MailboxKind::Primary,
                           12);
  report(request, EngineEvent::SignedIn{});
}

}  // namespace engine
