/*
 * Holds the fixed tables that the generators pick from, by random index or by position. Tables
 * that contain a company or a first name are joined from kCompanies and PEOPLE when the program
 * starts, from top to bottom, so PEOPLE has to stay above the tables that read it. Static
 * initialisers in other source files must not read the std::string tables, since they may run
 * first. Many draws in the generators use a table's length as a plain number, so a change of
 * length has to be made there as well as in the header. A row left out still compiles and leaves
 * an empty entry at the end.
 */
#include <string>

#include "demo/content.hpp"

namespace demo {

namespace {
// Returns a std::string so that a literal can be joined to it with +. The index is not checked and
// must be 0 to 4.
std::string co(size_t i) { return std::string(kCompanies[i]); }
}  // namespace

// Co-workers are at the organisation; the others at the five companies.
const std::array<Person, 20> PEOPLE = {{
    {"Priya Raman", "priya.raman", "aldercrest.example", "Director of Operations"},
    {"Tomas Lindqvist", "tomas.lindqvist", "quillon.example", "IT Manager"},
    {"Grace Okafor", "grace.okafor", "brightwater.example", "Finance Lead"},
    {"Daniel Kim", "daniel.kim", "brightwater.example", "Systems Engineer"},
    {"Sofia Marin", "sofia.marin", "oakmere.example", "Account Executive"},
    {"Ethan Brooks", "ethan.brooks", "veridian.example", "Security Analyst"},
    {"Hannah Weiss", "hannah.weiss", "brightwater.example", "HR Business Partner"},
    {"Marcus Bell", "marcus.bell", "blue-harbor.example", "CFO"},
    {"Lena Fischer", "lena.fischer", "aldercrest.example", "Project Manager"},
    {"Omar Haddad", "omar.haddad", "brightwater.example", "Service Desk Lead"},
    {"Chloe Martin", "chloe.martin", "quillon.example", "Procurement"},
    {"Ravi Patel", "ravi.patel", "veridian.example", "Solutions Architect"},
    {"Julia Novak", "julia.novak", "brightwater.example", "Executive Assistant"},
    {"Samuel Ortiz", "samuel.ortiz", "oakmere.example", "Operations Manager"},
    {"Nina Kowalski", "nina.kowalski", "blue-harbor.example", "Controller"},
    {"Lucas Moreau", "lucas.moreau", "aldercrest.example", "Network Engineer"},
    {"Aisha Bello", "aisha.bello", "brightwater.example", "Marketing Manager"},
    {"Peter James Walsh", "peter.walsh", "quillon.example", "Facilities"},
    {"Mei Chen", "mei.chen", "veridian.example", "Compliance Officer"},
    {"Jonas Berg", "jonas.berg", "brightwater.example", "Developer"},
}};

// An address here must not also belong to someone in PEOPLE: generate_folder recognises notices by
// address alone and would give that person's mail notice subjects. The sender is drawn with % 6.
const std::array<NoticeSender, 6> NOTICE_SENDERS = {{
    {"Cloud Message Center", "message-center@cloudservice.example"},
    {"Build Service", "builds@buildservice.example"},
    {"Expense Receipts", "receipts@expensify.example"},
    {"ProNetwork", "no-reply@pronetwork.example"},
    {"CodeHost", "notifications@codehost.example"},
    {"Skyline Airways", "itinerary@skyline-airways.example"},
}};

// The {n} and {month} marks stay in the table and are handed to expand_template for each message,
// so one row can serve many messages. Subjects are drawn modulo the vector's size, so a longer
// table needs a new length here and in the header but no change to the draw.
const std::array<std::string, 20> PRIMARY_SUBJECTS = {
    "Q{n} planning – draft agenda",
    co(0) + " rollout: phase {n} status",
    co(1) + " audit evidence request #{n}",
    "Can we move our 1:1?",
    "Budget variance for {month}",
    "Updated SOW attached",
    "Weekly ops review – notes",
    "Vendor renewal: " + co(2) + " licensing",
    "Security awareness training due {month}",
    "Board deck feedback",
    "Lunch Thursday?",
    "Offsite logistics",
    "Change request CR-{n} approved",
    "Intune compliance report – {month}",
    "Interview loop for Systems Engineer",
    "Travel itinerary: Seattle",
    "Customer escalation – " + co(3),
    "Invoice {n} for approval",
    "Headcount plan FY{n}",
    "Re-org announcement draft",
};

// Plain literals with nothing joined in, so string_view is enough; seed_mailbox copies them into
// strings before use.
const std::array<std::string_view, 10> HELPDESK_SUBJECTS = {
    "[Ticket #{n}] Outlook keeps asking for password", "[Ticket #{n}] Printer on 3rd floor offline",
    "[Ticket #{n}] New starter laptop request",        "[Ticket #{n}] VPN disconnects every 10 minutes",
    "[Ticket #{n}] Shared mailbox not showing",        "[Ticket #{n}] MFA reset needed",
    "[Ticket #{n}] Teams camera not detected",         "[Ticket #{n}] Access to Finance SharePoint",
    "[Ticket #{n}] Phishing report: suspicious invoice", "[Ticket #{n}] Monitor flickering",
};

// The W-9 row has no mark to fill in, so apart from a possible "RE: " it reads the same each time
// it is drawn.
const std::array<std::string, 8> BILLING_SUBJECTS = {
    "Invoice INV-{n} from " + co(1),
    "Remittance advice – payment {n}",
    "Dispute: invoice INV-{n}",
    "Statement of account – {month}",
    "Credit memo CM-{n}",
    "Past due reminder: INV-{n}",
    "W-9 request",
    "PO {n} confirmation",
};

// Used in two ways: for mail whose sender is in NOTICE_SENDERS, drawn with % 6, and as the subject
// table of the junk folder, where the senders may be ordinary people.
const std::array<std::string_view, 6> NOTICE_SUBJECTS = {
    "Weekly digest: {n} updates",         "Your receipt from {month}", "Build {n} succeeded",
    "Action required: service update MC{n}", "You appeared in {n} searches this week",
    "Your verification code",
};

// Shared by messages and events, so that both carry the same category names; both draw with % 6.
const std::array<std::string_view, 6> CATEGORIES = {"Red category",   "Orange category", "Yellow category",
                                                    "Green category", "Blue category",   "Purple category"};

// Just names: the generator gives each attachment the same general content type, whatever the
// ending, and draws the size separately.
const std::array<std::string_view, 5> ATTACHMENT_NAMES = {"Q3-Report.pdf", "SOW_v4.docx", "budget.xlsx",
                                                          "screenshot.png", "invoice.pdf"};

// Used for meetings that are not online. The last name is not plain ASCII, so the file has to stay
// in UTF-8.
const std::array<std::string_view, 3> ROOMS = {"Conf Room 4A", "Board Room", "Café"};

// generate_events copies these without calling expand_template, so a {n} or {month} added here
// would be shown as it stands.
const std::array<std::string, 10> EVENT_SUBJECTS = {
    "Weekly ops review",
    "1:1 with " + PEOPLE[0].first_name(),
    co(0) + " steering committee",
    "Budget review",
    "Interview: Systems Engineer",
    "Vendor call – " + co(2),
    "Lunch with " + PEOPLE[1].first_name(),
    "Board prep",
    "Security standup",
    "Project " + co(1) + " sync",
};

// Serves billing mailboxes as well as help desks, because generate_events asks only whether a
// mailbox is primary.
const std::array<std::string_view, 4> DESK_EVENT_SUBJECTS = {"Help desk triage", "Shift handover",
                                                             "Vendor escalation call", "Month-end close"};

// Drawn for about 4 in 100 weekdays in each kind of mailbox, so the titles should suit them all.
const std::array<std::string_view, 4> ALL_DAY_SUBJECTS = {"Company holiday", "Out of office", "Quarter end",
                                                          "Training day"};

// Read by position, not at random, so the order carries meaning: the fourth task is of high
// importance, the sixth is completed, and the third and sixth have no due date. Moving a row moves
// it into another state.
const std::array<std::string, 8> TASK_TITLES = {
    "Submit expense report",
    "Review " + co(0) + " SOW",
    "Book Seattle travel",
    "Prepare board deck",
    "Renew " + co(2) + " licences",
    "Write performance reviews",
    "Approve PO 4471",
    "Update DR runbook",
};

// Counted from 0, so a month number from 1 to 12 needs 1 taken off before the lookup.
const std::array<std::string_view, 12> MONTHS = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

// Neighbouring literals are joined by the compiler before + is applied, so a paragraph over
// several lines is one entry; a comma between its lines would split it. One paragraph takes a
// first name from PEOPLE[12], so reordering PEOPLE changes its text. Event bodies use these
// paragraphs unchanged.
const std::array<std::string, 10> PARAGRAPHS = {
    "Thanks for pulling this together so quickly. I've gone through the draft and left a few comments inline; "
    "the main thing is that the timeline in section 3 assumes procurement signs off by the 15th, which feels "
    "optimistic.",
    "Following up on our conversation yesterday — attached is the revised version. I've incorporated the "
    "feedback from finance and legal. Let me know if anything looks off before I send it wider.",
    "Quick heads up: the vendor confirmed the maintenance window for Saturday 02:00–06:00. Users may see "
    "intermittent disconnects during that period. No action needed on your side.",
    "Can you take a look when you have a minute? I'd like to get this closed out before the end of the week so "
    "it doesn't slip into next sprint.",
    "We reviewed the numbers with the team and they look good overall. There's a small variance on the hardware "
    "line that I think is timing rather than overspend, but I'll confirm with accounts payable.",
    "Per the policy, all staff need to complete the module by the end of the month. Completion is tracked "
    "automatically and reminders will go out weekly until it's done.",
    "I'm out of office Thursday and Friday but will check email intermittently. For anything urgent please reach "
    "out to " + PEOPLE[12].first_name() + ".",
    "The user reports that the issue started after the latest update. I've asked them to restart and clear the "
    "credential cache; if that doesn't resolve it we'll need a remote session.",
    "Please find the invoice attached. Payment terms are net 30. Let us know if you need the remittance details "
    "re-sent.",
    "Agreed on all points. Let's lock the scope as it stands and capture the remaining items as a phase two "
    "backlog.",
};

const std::array<std::string_view, 5> SIGNATURE_TITLES = {"Director of IT Operations", "Senior Systems Engineer",
                                                          "Finance Manager", "Service Desk Lead",
                                                          "Account Executive"};

// Both parts are turned into strings first, as the "@" cannot be joined to a string_view with +.
std::string Person::address() const { return std::string(local) + "@" + std::string(domain); }

// Follows the same rule as before_space in the seeding code, so a name reads the same in a table
// and in a greeting. Of a three-word name the first word is taken, and a name without a space is
// returned whole.
std::string Person::first_name() const {
  auto sp = name.find(' ');
  return std::string(sp == std::string_view::npos ? name : name.substr(0, sp));
}

}  // namespace demo
