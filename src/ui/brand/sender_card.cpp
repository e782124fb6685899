/*
 * Draws the card for the person in app.reading's slot, one frame at a time, and carries out what
 * was clicked after its window has ended. Each frame looks for the person's record in
 * app.sender_card_data: a background gatherer fills it, or this thread reads it when no gatherer
 * starts. Records are matched by lower-cased address, and a new people_generation asks for a fresh
 * one. The installed hook sets the fonts, fills the reading header's empty callbacks and then
 * shows the card, in that order, because the card and the badge callback both read g_fonts.
 */
#include "ui/brand/sender_card.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "model/recipients.hpp"
#include "ui/brand/card_data.hpp"
#include "ui/brand/card_rows.hpp"
#include "ui/brand/logos.hpp"
#include "ui/calendar/editor_shown.hpp"
#include "ui/calendar/event_draft.hpp"
#include "ui/calendar/view.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/brand_logos.hpp"
#include "ui/mod/format.hpp"
#include "ui/mod/search.hpp"
#include "ui/mod/workspace.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"
#include "when/when.hpp"

namespace ui::brand {

// Empty until something assigns it. The Save button and the AddContact action both test it first,
// since calling an empty std::function throws.
std::function<void(mod::App&, model::Contact)> edit_new_contact;

namespace {

using reading::Family;
namespace icon = theme::icon;

// Set by the window hook on each call, before the card is drawn. It is null until the first call,
// which is why the badge code tests it and can fall back to ImGui's current font.
const theme::Fonts* g_fonts = nullptr;

std::string with_glyph(const char* glyph, const std::string& text) {
  return std::string(glyph) + "  " + text;
}

// The mailbox a new message starts in: the current one, else the first Primary one, else the first
// in the list. With no mailboxes loaded the result is 0, and that 0 is passed on to new_compose.
int64_t compose_mailbox(const mod::App& app) {
  if (app.current_mailbox) return *app.current_mailbox;
  for (const auto& m : app.mailboxes)
    if (m.kind == store::MailboxKind::Primary) return m.id;
  return app.mailboxes.empty() ? 0 : app.mailboxes.front().id;
}

// The record to show for the slot's person: the last one gathered for them,
// while the worker gathers afresh whenever the card opens or mail, contacts
// or events change. Nothing before the person's first record has come, so
// the card never shows another person's counts or zeros it doesn't know.
const SenderCardData* card_data(mod::App& app, const reading::SenderCardRequest& slot) {
  // A reference to the App's own record, so the pointer returned below outlives this call and
  // stays good until the record is replaced.
  auto& data = app.sender_card_data;
  const uint64_t generation = app.reading.people_generation;
  const std::string key = util::to_lower(slot.address);
  const auto is_for_slot = [&](const SenderCardData& d) {
    return util::to_lower(d.person.address) == key;
  };
  const Sender person{slot.name, slot.address};
  // With no store there is nothing to read, so the person gets a record with just the name and
  // address, made once and kept while the slot stays on them.
  if (!app.store) {
    if (!data || !is_for_slot(*data)) data = SenderCardData{person};
    return &*data;
  }
  std::vector<int64_t> ids;
  for (const auto& m : app.mailboxes) ids.push_back(m.id);
  const int64_t now = app.host ? app.host->wall_now() : 0;
  // Started by the first card that needs it and then kept in the App. If start gives null, the
  // next frame tries again and the branch below does the reading in the meantime.
  if (!app.sender_card_gatherer)
    app.sender_card_gatherer = CardGatherer::start(app.store->path(), app.repaint);
  CardGatherer* gatherer = app.sender_card_gatherer.get();
  if (!gatherer) {
    // Without its thread the card reads as it draws.
    if (!data || !is_for_slot(*data) || data->generation != generation) {
      data = gather_card_data(*app.store, person, ids, now);
      // This stamp stops a new read on every frame: with the record and people_generation both at
      // 7 the read is skipped, and once the generation is 8 it runs again.
      data->generation = generation;
    }
    return &*data;
  }
  // Replies for a person shown before are dropped.
  while (auto done = gatherer->take())
    if (is_for_slot(*done)) data = std::move(done);
  // This runs every frame, so a person and generation already asked for must not be queued again.
  // The ids can be moved because nothing after this reads them.
  if (!gatherer->asked_for(key, generation))
    gatherer->ask(CardRequest{person, generation, std::move(ids), now});
  // A record from an older generation is still shown while the fresh one is on its way; a record
  // of another person gives null.
  return data && is_for_slot(*data) ? &*data : nullptr;
}

// The recent row: a clickable band with the subject at the left and the
// date at the right; true when clicked.
bool recent_row(const store::Message& m, const theme::Palette& p, int64_t now) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The rows all use the label "##recent", so the message id is what keeps their buttons apart for
  // ImGui.
  ImGui::PushID(m.id.c_str());
  const bool clicked = ImGui::InvisibleButton("##recent", ImVec2(width, 26));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  // The button has already moved the cursor past the band, so everything is painted from the saved
  // corner. The hover fill comes first so that it lies under the text.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(at, ImVec2(at.x + width, at.y + 26), theme::im(p.hover), 6);
  const std::string date = mod::list_date_text(m.received, now);
  ImFont* date_font = richview::font_for(Family::Proportional, 11.5f);
  const float date_w = date_font->CalcTextSizeA(11.5f, FLT_MAX, 0, date.c_str()).x;
  const std::string subject = m.subject.empty() ? "(No subject)" : m.subject;
  // Unread subjects use the medium weight, which runs to a different width, so the measuring below
  // has to use this same font and size.
  ImFont* subject_font = richview::font_for(m.is_read ? Family::Proportional : Family::Medium, 13);
  // The 26 is an 8 px margin at each end and a 10 px gap before the date. A row 380 wide with a
  // date 40 wide leaves 314 for the subject; a very narrow row still gets 20.
  const float room = std::max(width - date_w - 26, 20.0f);
  std::string shown = subject;
  if (subject_font->CalcTextSizeA(13, FLT_MAX, 0, shown.c_str()).x > room) {
    // The ellipsis is measured along with the text on each pass, so both fit the room together. An
    // emptied string ends the loop even where the ellipsis alone is too wide.
    while (!shown.empty() &&
           subject_font->CalcTextSizeA(13, FLT_MAX, 0, (shown + "\xe2\x80\xa6").c_str()).x > room) {
      shown.pop_back();
      while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
        shown.pop_back();
      // A lead byte at the end has lost its continuation bytes and would be broken UTF-8, so it
      // goes too: when "é" (C3 A9) loses A9, C3 is dropped here.
      if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0xC0)
        shown.pop_back();
    }
    shown += "\xe2\x80\xa6";
  }
  richview::note_text(shown);
  // Half of the height left over goes above the text: 6.5 px for the 13 px subject and 7.25 px for
  // the 11.5 px date in the 26 px band.
  dl->AddText(subject_font, 13, ImVec2(at.x + 8, at.y + (26 - 13) / 2.0f), theme::im(p.text),
              shown.c_str());
  dl->AddText(date_font, 11.5f, ImVec2(at.x + width - 8 - date_w, at.y + (26 - 11.5f) / 2.0f),
              theme::im(p.text_faint), date.c_str());
  // The item is noted under the whole subject, not the shortened text on screen.
  widgets::note_item(widgets::DrawnItem::Kind::Button, subject, "", ImVec2(at.x, at.y),
                     ImVec2(at.x + width, at.y + 26));
  return clicked;
}

}  // namespace

// Close is an empty case here because show_sender_card empties the slot itself after any action.
void carry_out(mod::App& app, const reading::SenderCardRequest& person, SenderCardAction action) {
  const std::string key = util::to_lower(person.address);
  switch (action) {
    case SenderCardAction::NewMessage: {
      // The "; " ends this recipient, so another can follow it in the field.
      const std::string to = model::recipient_field_text({person.name, person.address}) + "; ";
      mod::open_compose(app, compose::new_compose(compose_mailbox(app), to));
      break;
    }
    case SenderCardAction::AllMail:
      mod::show_surface(app, 0);
      // run_search is given only the app, so the text and the scope must be set before the call.
      app.list.search_text = received_query(key);
      app.mail_views.search_scope = mod::SearchScope::AllMailboxes;
      mod::run_search(app);
      break;
    case SenderCardAction::NewMeeting: {
      auto draft = calendar::new_event_draft(app.mailboxes, app.actions.calendar.hidden,
                                             std::nullopt,
                                             app.host ? app.host->wall_now() : 0);
      // Only the address goes in, without the name. The draft has to be complete here, as the next
      // call moves it away.
      draft.attendees = person.address;
      draft.is_meeting = true;
      calendar::open_event_draft(app.actions.calendar, std::move(draft));
      break;
    }
    case SenderCardAction::AddContact:
      // The button is drawn only while this is filled, but carry_out can also be called directly,
      // so it is tested again; when empty, the action does nothing.
      if (edit_new_contact) {
        model::Contact c;
        c.display_name = person.name;
        c.emails = {person.address};
        edit_new_contact(app, std::move(c));
      }
      break;
    case SenderCardAction::BlockSender:
      mod::block_sender(app, {person.name, person.address});
      break;
    case SenderCardAction::Close:
      break;
  }
}

void show_sender_card(mod::App& app) {
  if (!app.reading.sender_card) {
    // The last record stays for a reopening; that gathers afresh.
    if (app.sender_card_gatherer) app.sender_card_gatherer->forget_asked();
    return;
  }
  // A copy, so the person stays the same through the frame whatever an action does to the App's
  // slot.
  const reading::SenderCardRequest slot = *app.reading.sender_card;
  const SenderCardData* gathered = card_data(app, slot);
  if (!gathered) return;
  const SenderCardData& data = *gathered;
  const std::string key = util::to_lower(slot.address);
  const int64_t now = app.host ? app.host->wall_now() : 0;
  const MeetingChoice meetings = choose_meetings(data.meetings, key, now);
  ShownLogoRef logo;
  // The cache may be null, so it is tested before it is dereferenced. With logos off the reference
  // stays empty and the initials are drawn instead.
  if (app.logo_cache && mod::brand_logos_on(app)) logo = logo_for_sender(*app.logo_cache, key);
  const theme::Palette p = app.palette;

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 area_min(vp->WorkPos.x + 6, vp->WorkPos.y + 6);
  // Leaves 6 px free at each edge: a work area of 1000 by 700 gives 988 by 688. The floors of 200
  // and 160 keep a tiny window from giving a zero or negative size.
  const ImVec2 area(std::max(vp->WorkSize.x - 12, 200.0f), std::max(vp->WorkSize.y - 12, 160.0f));
  ImGui::SetNextWindowPos(ImVec2(area_min.x + area.x / 2, area_min.y + area.y / 2),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The window sizes itself to its content, and this limit stops it at the free area; longer
  // content scrolls.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), area);
  ImGui::SetNextWindowContentSize(ImVec2(380, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings;
  // Clicks are only remembered while the window is being drawn and are acted on after End, so an
  // action never runs in the middle of the card's own layout.
  std::optional<SenderCardAction> action;
  std::optional<std::string> clicked_message;
  CardAction close = CardAction::None;
  if (ImGui::Begin("sender-card", nullptr, flags)) {
    // Header row: picture, identity column, close button.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The picture is placed by its centre point, so this square reserves its room in the layout. A
    // centre at 26 and a radius of 25 leave 1 px on each side.
    ImGui::Dummy(ImVec2(52, 52));
    const ImVec2 centre(at.x + 26, at.y + 26);
    if (logo)
      paint_logo_circle(centre.x, centre.y, 25, *logo);
    else
      mail::initials_avatar(ImGui::GetWindowDrawList(), centre, 25,
                            slot.name.empty() ? slot.address : slot.name);
    ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    if (auto copy = sender_identity({slot.name, slot.address}, data.contact, p.text_muted, g_fonts))
      richview::copy_and_toast(app, copy->kind, copy->text);
    ImGui::EndGroup();
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 24, 0.0f));
    card_close_button(p.text_faint, close, g_fonts);

    // Actions.
    ImGui::Dummy(ImVec2(0, 8));
    ImFont* medium = richview::font_for(Family::Medium, 13);
    if (widgets::button(with_glyph(icon::kMailPlus, "Email"), "New message to this person",
                        {.fill = p.accent, .text_colour = theme::rgb(0xFFFFFF), .font = medium}))
      action = SenderCardAction::NewMessage;
    ImGui::SameLine();
    if (widgets::button(with_glyph(icon::kTextSearch, "All mail"), "Everything from this person"))
      action = SenderCardAction::AllMail;
    if (calendar::kEventEditorShown) {
      ImGui::SameLine();
      if (widgets::button(with_glyph(icon::kCalendarPlus, "Meet"), "New meeting with this person"))
        action = SenderCardAction::NewMeeting;
    }
    // Offered only when the gathered record holds no contact for the person and something is there
    // to open the editor.
    if (!data.contact && edit_new_contact) {
      ImGui::SameLine();
      if (widgets::button(with_glyph(icon::kPeople, "Save"), "Add to your contacts"))
        action = SenderCardAction::AddContact;
    }

    // What the cache knows.
    ImGui::Dummy(ImVec2(0, 8));
    {
      richview::Frame frame(ImGui::GetContentRegionAvail().x, {10, 10, 7, 7}, p.tint, 8);
      widgets::text(std::string(icon::kMail) + " " + std::to_string(data.received) +
                        " received from them  \xc2\xb7  " + std::to_string(data.sent) +
                        " sent to them",
                    p.text_muted, nullptr, 12.5f);
      // A coming meeting wins over a past one, and with neither the line is left out.
      if (meetings.next)
        widgets::text(std::string(icon::kCalendarDays) + " Next meeting: " +
                          meetings.next->subject + ", " +
                          when::relative_label(meetings.next->start, now),
                      p.text_muted, nullptr, 12.5f);
      else if (meetings.last)
        widgets::text(std::string(icon::kCalendarDays) + " Last met: " + meetings.last->subject +
                          ", " +
                          util::format_local(util::current_zone(), meetings.last->start, "%b %-d"),
                      p.text_muted, nullptr, 12.5f);
      frame.end();
    }

    if (!data.recent.empty()) {
      ImGui::Dummy(ImVec2(0, 8));
      widgets::text("Recent from them", p.text_muted, richview::font_for(Family::Medium, 12.5f),
                    12.5f);
      // The loop goes on after a click, so the rows below it are still drawn in that frame.
      for (const auto& m : data.recent)
        if (recent_row(m, p, now)) clicked_message = m.id;
    }

    ImGui::Dummy(ImVec2(0, 6));
    if (widgets::button(std::string(icon::kBan) + " Block sender", "",
                        {.text_colour = p.text_muted}))
      action = SenderCardAction::BlockSender;
    // This string is only measured, to place the caption at the right edge; local_mail_caption
    // draws its own text, so a change of wording there must be made here too.
    const std::string caption = "From mail kept on this computer";
    const float caption_w = ImGui::CalcTextSize(caption.c_str()).x;
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - caption_w, 0.0f));
    local_mail_caption(p.text_faint);
  }
  // ImGui needs End after every Begin, even one that returned false.
  ImGui::End();

  // The close button counts only when no other action was chosen in the same frame.
  if (close == CardAction::Close && !action) action = SenderCardAction::Close;
  if (clicked_message) app.panes.pane_events.push_back(mod::pane_event::OpenMessageTab{*clicked_message});
  if (action) carry_out(app, slot, *action);
  // Opening a message closes the card just as an action does.
  if (action || clicked_message) {
    app.reading.sender_card.reset();
    if (app.sender_card_gatherer) app.sender_card_gatherer->forget_asked();
  }
}

// The hook calls this on every frame, so each callback is set only while empty; one assigned
// elsewhere beforehand stays in place.
void fill_reading_seams(mod::App& app) {
  auto& r = app.reading;
  if (!r.brand_logo)
    r.brand_logo = [](mod::App& a, const store::Message& m, float x, float y,
                      float radius) -> std::optional<std::string> {
      // An empty result tells the header that nothing was painted.
      const ShownLogoRef logo = mod::brand_logos_enabled(a, m);
      if (!logo) return std::nullopt;
      paint_logo_circle(x, y, radius, *logo);
      return bimi::logo_tooltip(*logo) + "\n\nClick for more about this sender.";
    };
  if (!r.brand_badge)
    r.brand_badge = [](mod::App& a, const store::Message& m, float x, float y, bool logo,
                       bool& on_badge) {
      // The early returns leave on_badge as the caller set it.
      if (!a.logo_cache || !mod::brand_logos_on(a) ||
          m.from_addr.find('@') == std::string::npos)
        return false;
      // For a picture at x = 100 this covers 98 to 138. The last argument turns off clipping to
      // the current clip rectangle.
      if (!ImGui::IsMouseHoveringRect(ImVec2(x - 2, y - 2), ImVec2(x + 38, y + 38), false))
        return false;
      // The badge's centre lies 3 px in from the lower right corner of a 36 px picture: one at
      // (100, 100) gives (133, 133).
      const ImVec2 c(x + 36 - 3, y + 36 - 3);
      // The badge lies over a picture already laid out, so the cursor is put back afterwards and
      // the rest of the header doesn't shift.
      const ImVec2 saved = ImGui::GetCursorScreenPos();
      // The avatar stays the last item, so its hover text still shows
      // where the pointer isn't on the badge.
      const ImGuiLastItemData avatar = GImGui->LastItemData;
      ImGui::SetCursorScreenPos(ImVec2(c.x - 7, c.y - 7));
      ImGui::PushID("bimi-refresh");
      // With the message id in the button's id, a press begun on one message's badge can't end as
      // a click on another's.
      ImGui::PushID(m.id.c_str());
      const bool clicked = ImGui::InvisibleButton("##badge", ImVec2(14, 14));
      // Read while the badge is still the last item; once LastItemData is restored, the answer
      // would be about the avatar.
      on_badge = ImGui::IsItemHovered();
      ImGui::PopID();
      ImGui::PopID();
      GImGui->LastItemData = avatar;
      ImGui::SetCursorScreenPos(saved);
      const richview::Roles p = richview::roles(a.palette);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddCircleFilled(c, 7, theme::im(p.panel));
      dl->AddCircle(c, 7, theme::im(p.border), 0, 1);
      ImFont* icons = g_fonts && g_fonts->icons_small ? g_fonts->icons_small : ImGui::GetFont();
      const char* glyph = icon::kRefresh;
      const ImVec2 size = icons->CalcTextSizeA(8.5f, FLT_MAX, 0, glyph);
      dl->AddText(icons, 8.5f, ImVec2(c.x - size.x / 2, c.y - size.y / 2),
                  theme::im(on_badge ? p.accent_strong : p.text_secondary), glyph);
      widgets::note_item(widgets::DrawnItem::Kind::Button, "bimi-refresh", "", ImVec2(c.x - 7, c.y - 7),
                         ImVec2(c.x + 7, c.y + 7));
      if (on_badge)
        ImGui::SetTooltip("%s", logo ? "Refresh the brand logo" : "Check for a brand logo (BIMI) again");
      if (clicked && a.store) {
        const auto shown = a.logo_cache->by_message.find(m.id);
        refresh_logo(*a.logo_cache, *a.store, m.from_addr,
                     shown != a.logo_cache->by_message.end() ? shown->second.logo : nullptr);
        mod::push_toast(a, "Checking the brand logo again");
      }
      // A click is reported even without a store, when nothing was refreshed, so the caller still
      // learns that the badge took it.
      return clicked;
    };
  if (!r.unsubscribe_bar) r.unsubscribe_bar = &assist::unsubscribe_bar;
}

void install_sender_card() {
  shell::sender_card_window = [](mod::App& app, theme::FontAtlas& fonts) {
    // The fonts belong to the atlas passed in, so the pointer is taken anew on each call.
    g_fonts = &fonts.fonts();
    richview::use_fonts(&fonts.fonts(), &fonts);
    fill_reading_seams(app);
    show_sender_card(app);
  };
}

}  // namespace ui::brand
