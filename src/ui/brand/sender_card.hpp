// The sender card: a floating window about the person in the App's
// sender-card slot, with what the cache knows about them and one-click
// actions. It opens when the slot is filled and empties the slot to close.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/event.hpp"
#include "store/records.hpp"
#include "ui/mod/app.hpp"
#include "ui/richview/view.hpp"

namespace ui::brand {

enum class SenderCardAction { NewMessage, AllMail, NewMeeting, AddContact, BlockSender, Close };

// One frame of the card and the action chosen in it; nothing while the
// slot is empty.
void show_sender_card(mod::App& app);

// Carries out an action for the person of the slot (the slot stays).
void carry_out(mod::App& app, const reading::SenderCardRequest& person, SenderCardAction action);

// Opens the contact editor on a new contact. The card's "Save" is drawn
// only while a window fills this.
extern std::function<void(mod::App&, model::Contact)> edit_new_contact;

// The mailing-list bar's content row.
void mailing_list_row(const richview::Roles& colours, mod::App& app, const store::Message& message);

// The reading header's brand logo, refresh badge and mailing-list bar.
void fill_reading_seams(mod::App& app);

// Draws the card over the main window and fills the header's seams.
void install_sender_card();

}  // namespace ui::brand

namespace ui::assist {

// The mailing-list bar under the reading pane's header: drawn only when the
// message has an unsubscribe target.
void unsubscribe_bar(mod::App& app, const store::Message& message,
                     const store::MessageBody* body);

}  // namespace ui::assist
