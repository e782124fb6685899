/*
 * Builds the HTML bodies of demo mail, with a DemoRng making the variable choices.
 * fetched_body_html seeds the generator from the message id and calls body_html, which adds
 * greeting, filler paragraphs, a section chosen by subject, signature and, for replies, a quoted
 * message. One generator runs through the whole build, so the order of draws is part of the
 * result: adding, removing or moving a draw changes what later draws yield for the same message.
 * The table helpers hold fixed figures and depend on html_table, while expand_template fills
 * placeholders from a generator its caller supplies.
 */
#include <string>

#include "demo/content.hpp"
#include "util/base64.hpp"

namespace demo {

namespace {

// Continues after the inserted text, so a replacement that contains the pattern is not expanded
// again. The pattern must not be empty, because an empty one matches at every position and the
// loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

// substr clamps to the length of s, so a string shorter than the prefix compares unequal instead
// of throwing. An empty prefix matches everything.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string co(size_t i) { return std::string(kCompanies[i]); }

// change_text and signature_block spell this number out in their own literals, so a change here
// has to be repeated there.
constexpr std::string_view kDeskPhone = "+1 (555) 201-4477";
constexpr std::string_view kAdminAddress = "admin@brightwater.example";
constexpr std::string_view kWebSite = "https://www.brightwater.example";
constexpr std::string_view kNetworkPage = "https://www.pronetwork.example/company/brightwater";
constexpr std::string_view kNetworkIcon = "https://www.brightwater.example/img/pronetwork-16.png";
constexpr std::string_view kUnsubscribe = "https://news.brightwater.example/unsubscribe";
constexpr std::string_view kPreferences = "https://news.brightwater.example/preferences";
constexpr std::string_view kAuditOwner3 = "Rebecca Stone";

// The Change column is typed in, not computed, so edit it along with the figures. Counts and times
// use relative change, (142 - 128) / 128 = +10.9%, while the SLA and patch rates use the
// difference in points, 97.2 - 94.8 = +2.4.
std::string operations_table() {
  return html_table({"Metric", "This week", "Last week", "Change"},
                    {{"Tickets opened", "142", "128", "+10.9%"},
                     {"Tickets resolved", "151", "119", "+26.9%"},
                     {"First response (median)", "18 min", "26 min", "-30.8%"},
                     {"SLA met", "97.2%", "94.8%", "+2.4 pts"},
                     {"Patch compliance", "96%", "92%", "+4 pts"}});
}

// Variance is actual minus budget, so overspending is positive: 52,310 - 48,000 = 4,310. The total
// row is literal too and must keep matching the lines above it: 4,310 - 1,630 + 0 - 2,380 = 300.
std::string variance_table() {
  return html_table({"Line", "Budget", "Actual", "Variance"},
                    {{"Hardware", "$48,000", "$52,310", "$4,310"},
                     {"Software", "$31,500", "$29,870", "-$1,630"},
                     {"Services", "$22,000", "$22,000", "$0"},
                     {"Travel", "$6,500", "$4,120", "-$2,380"},
                     {"<b>Total</b>", "<b>$108,000</b>", "<b>$108,300</b>", "<b>$300</b>"}});
}

// Each amount is quantity times unit price, such as 85 x 12.00 = 1,020.00, and the three add up to
// 4,950.00. The total row passes empty cells to keep its amount in the fourth column.
std::string invoice_table() {
  return html_table({"Item", "Qty", "Unit price", "Amount"},
                    {{"Managed endpoint licence", "85", "$12.00", "$1,020.00"},
                     {"Microsoft 365 E3", "85", "$36.00", "$3,060.00"},
                     {"After-hours support (hours)", "6", "$145.00", "$870.00"},
                     {"<b>Total due</b>", "", "", "<b>$4,950.00</b>"}});
}

// Owners are picked by position, so PEOPLE needs at least 13 entries, and reordering it changes
// who is listed.
std::string audit_table() {
  return html_table({"Control", "Evidence requested", "Owner", "Due"},
                    {{"AC-2", "Entra ID access review export", std::string(PEOPLE[0].name), "Nov 14"},
                     {"AC-6", "Privileged role assignments (PIM)", std::string(kUserName), "Nov 14"},
                     {"CM-3", "Change tickets for Q3 (CHG list)", std::string(kAuditOwner3), "Nov 18"},
                     {"IR-4", "Last incident post-mortem", std::string(PEOPLE[12].name), "Nov 21"}});
}

// Compliance is compliant / (compliant + non-compliant), for example 412 / 421 = 97.9%.
std::string compliance_table() {
  return html_table({"Platform", "Compliant", "Non-compliant", "Compliance"},
                    {{"Windows", "412", "9", "97.9%"},
                     {"macOS", "88", "4", "95.7%"},
                     {"iOS", "203", "11", "94.9%"},
                     {"Android", "57", "6", "90.5%"}});
}

std::string travel_table() {
  return html_table({"Date", "Flight", "From", "To", "Departs"},
                    {{"Mon Nov 16", "DL 1432", "ATL", "SEA", "8:05 AM"},
                     {"Thu Nov 19", "DL 2210", "SEA", "ATL", "4:40 PM"}});
}

// num is spliced between fixed digits: 4821 gives the device suffix -LT-04821 and the reference
// INC0048215. Other sections end their INC numbers in 1 or 2, so references built from the same
// num still differ.
std::string ticket_table(const std::string& num) {
  return html_table({"Field", "Value"}, {{"Requester", std::string(PEOPLE[4].name)},
                                         {"Device", std::string(kOrgInitials) + "-LT-0" + num},
                                         {"IP address", "10.40.12.87"},
                                         {"Priority", "P3"},
                                         {"Reference", "INC00" + num + "5"}});
}

std::string message_centre_table(const std::string& num) {
  return html_table({"ID", "Service", "Title", "Act by"},
                    {{"MC90" + num, "Exchange Online", "Retirement of basic auth for SMTP AUTH", "Dec 1"},
                     {"MC91" + num, "Microsoft Teams", "New meeting recap experience", "—"},
                     {"MC92" + num, "Entra ID", "MFA registration campaign changes", "Nov 30"}});
}

// The commands sit in a pre block because their line breaks are plain newlines, which HTML would
// otherwise collapse into spaces.
std::string change_text(const std::string& num) {
  return "<p>Change window: Saturday 02:00–04:00. Affected hosts 10.20.30.40 and 10.20.30.41.</p>"
         "<p>Implementation:</p><pre>Connect-ExchangeOnline -UserPrincipalName " +
         std::string(kAdminAddress) + "\nSet-Mailbox " + std::string(kHelpdeskAddress) +
         " -MessageCopyForSentAsEnabled $true\nGet-Mailbox " + std::string(kHelpdeskAddress) +
         " | fl MessageCopy*</pre>"
         "<p>Rollback: revert the setting and notify the service desk on +1 (555) 201-4477. Tracking ticket INC00" +
         num + "2.</p>";
}

std::string invoice_section(const std::string& num) {
  return "<p>Invoice INV-" + num + " summary:</p>" + invoice_table() +
         "<p>Remit to account ending 4471. Questions? Call " + std::string(kDeskPhone) + ".</p>";
}

std::string variance_section(const std::string& num) {
  return "<p>Variance summary by line:</p>" + variance_table() +
         "<p>Most of the hardware overage is timing on the laptop refresh; PO " + num + " lands next month.</p>";
}

// The section the subject asks for, or nothing. May draw (the code).
std::string subject_section(std::string_view base, const std::string& num, DemoRng& rng) {
  // The first matching prefix wins, and base arrives with its "RE: " prefixes already removed, so
  // a reply gets the same kind of section as the original.
  if (starts_with(base, "Weekly ops review"))
    return "<p>Here are this week's numbers:</p>" + operations_table() +
           "<p><b>Actions</b></p><ul><li>Close out INC00" + num +
           "1 (VPN gateway flaps) before Friday</li><li>CHG000" + num +
           " patch window approved for Saturday 02:00</li><li>Review backlog aging over 14 days</li></ul>";
  if (starts_with(base, "Budget variance")) return variance_section(num);
  // Has to come before the "Invoice INV-" test below: "Invoice INV-1234 approval" satisfies both
  // and is meant to reach the variance table here.
  if (starts_with(base, "Invoice") && base.find("approval") != std::string_view::npos) return variance_section(num);
  if (starts_with(base, co(1) + " audit evidence"))
    return "<p>Audit reference AUD-" + num + ". Please upload evidence for the controls below:</p>" + audit_table();
  if (starts_with(base, "Change request CR-")) return change_text(num);
  if (starts_with(base, "Invoice INV-") || starts_with(base, "Past due reminder") || starts_with(base, "Dispute"))
    return invoice_section(num);
  if (starts_with(base, "Intune compliance report")) return compliance_table();
  if (starts_with(base, "Travel itinerary"))
    return "<p>Confirmation number " + num + "77. Your trip:</p>" + travel_table();
  if (starts_with(base, "[Ticket #"))
    return "<p>Ticket details:</p>" + ticket_table(num) + "<p>Call back number: " + std::string(kDeskPhone) + ".</p>";
  if (starts_with(base, "Your verification code")) {
    // The remainder is 0 to 899998, so the code runs from 100000 to 999998 and has six digits
    // without padding. This is the one branch that advances rng.
    uint64_t code = rng.next() % 899999 + 100000;
    return "<p>Your verification code is <b>" + std::to_string(code) +
           "</b>.</p><p>This code expires in 10 minutes. If you didn't request it, ignore this email.</p>";
  }
  if (starts_with(base, "Weekly digest") || starts_with(base, "Action required: service update"))
    return message_centre_table(num);
  return "";
}

std::string signature_block(const std::string& full_name, std::string_view title) {
  std::string s = "<div id=\"Signature\"><table cellpadding=0 cellspacing=0 border=0 style=\"border-collapse:collapse\"><tr>\n";
  // The logo is embedded as a base64 data URI, so it displays without a fetch; the small icon in
  // the last row is a remote image.
  s += "<td valign=top style=\"padding:0 12pt 0 0\"><img src=\"data:image/png;base64," +
       util::base64_encode(logo_png()) + "\" width=\"56\" height=\"56\" alt=\"" + std::string(kOrgShortName) +
       "\"></td>\n";
  s += "<td valign=top style=\"border-left:solid #8B5CF6 1.5pt;padding:0 0 0 12pt\">\n";
  s += "<p class=MsoNormal><b><span style=\"font-size:11pt;color:#1F497D\">" + full_name +
       "</span></b><o:p></o:p></p>\n";
  s += "<p class=MsoNormal><span style=\"font-size:9pt;color:#7F7F7F\">" + std::string(title) + " | " +
       std::string(kOrgName) + "</span><o:p></o:p></p>\n";
  s += "<p class=MsoNormal><span style=\"font-size:9pt;color:#7F7F7F\">+1 (555) 201-4477 | <a href=\"" +
       std::string(kWebSite) + "\">" + std::string(kOrgDomain) + "</a></span><o:p></o:p></p>\n";
  s += "<p class=MsoNormal><a href=\"" + std::string(kNetworkPage) + "\"><img src=\"" + std::string(kNetworkIcon) +
       "\" width=\"16\" height=\"16\" alt=\"ProNetwork\"></a> <span style=\"font-size:8pt;color:#A6A6A6\">This "
       "email may contain confidential information.</span><o:p></o:p></p>\n";
  s += "</td></tr></table></div>";
  return s;
}

}  // namespace

std::string expand_template(std::string_view tmpl, DemoRng& rng) {
  std::string out(tmpl);
  // Both values are drawn even when the template has no placeholders, so each call advances rng by
  // two. A draw of 12345 gives 12345 % 9000 + 1000 = 4345, and every {n} in the template receives
  // that same number.
  std::string n = std::to_string(rng.next() % 9000 + 1000);
  replace_all(out, "{n}", n);
  std::string_view month = MONTHS[rng.next() % 12];
  replace_all(out, "{month}", month);
  return out;
}

// Cells go in as markup, unescaped, which the bold total rows rely on; text with a literal < or &
// must be escaped by the caller. Row lengths are not checked against the header, and no rows gives
// a table with only its heading.
std::string html_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::string s = "<table border=\"1\" cellpadding=\"4\" style=\"border-collapse:collapse\"><thead><tr>";
  for (const auto& h : header) s += "<th>" + h + "</th>";
  s += "</tr></thead><tbody>";
  for (const auto& row : rows) {
    s += "<tr>";
    for (const auto& c : row) s += "<td>" + c + "</td>";
    s += "</tr>";
  }
  s += "</tbody></table>";
  return s;
}

std::string body_html(DemoRng& rng, std::string_view greeting, std::string_view signer, std::string_view subject) {
  // r is 0 to 2 and the paragraph loop includes its upper bound, so a body gets one to three
  // paragraphs.
  const uint64_t r = rng.next() % 3;
  std::string s = "<html><body><div class=WordSection1><p class=MsoNormal>Hi " + std::string(greeting) +
                  ",<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>";
  // Strips repeated prefixes, so "RE: RE: Travel itinerary" becomes "Travel itinerary". The match
  // is case-sensitive, and base is a view into subject, not a copy.
  std::string_view base = subject;
  while (starts_with(base, "RE: ")) base.remove_prefix(4);
  // Stays within 1000 to 9998, so references built from it keep a constant width.
  const std::string num = std::to_string(rng.next() % 8999 + 1000);
  // Built before the paragraphs though appended after them, so a verification code takes its draw
  // ahead of theirs.
  std::string section = subject_section(base, num, rng);
  // Tests the full subject, not base: a code mail skips the filler, while a "RE: " reply to one
  // has both filler and code.
  if (!starts_with(subject, "Your verification code")) {
    for (uint64_t p = 0; p <= r; ++p)
      s += "<p class=MsoNormal>" + PARAGRAPHS[rng.next() % 10] +
           "<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>";
  }
  s += section;
  // The draw happens whether or not the list is added; 25 of the 100 remainders pass, so about a
  // quarter of bodies get it.
  if (rng.next() % 100 < 25)
    s += "<ul><li>Confirm owners for each workstream</li><li>Update the tracker</li><li>Circulate notes by "
         "Friday</li></ul>";

  // Expands a signer given as a first name to the first PEOPLE entry that begins with it, so list
  // order settles ties. With no match, such as a bare address, the signer is used as it stands.
  std::string full_name(signer);
  for (const auto& p : PEOPLE) {
    if (starts_with(p.name, signer)) {
      full_name = std::string(p.name);
      break;
    }
  }
  // Choosing by name length costs no draw and gives a person the same title in every mail: a
  // 13-character name takes index 13 % 5 = 3.
  std::string_view title = SIGNATURE_TITLES[full_name.size() % 5];
  s += "<p class=MsoNormal>Thanks,<o:p></o:p></p><p class=MsoNormal>" + std::string(signer) +
       "<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>" + signature_block(full_name, title);

  if (starts_with(subject, "Weekly digest"))
    s += "<p style=\"color:#888;font-size:9pt\">You get this because you subscribed to " + std::string(kOrgShortName) +
         " updates. <a href=\"" + std::string(kUnsubscribe) + "?u=demo\">Unsubscribe</a> or <a href=\"" +
         std::string(kPreferences) + "\">manage preferences</a>.</p>";

  if (starts_with(subject, "RE: ")) {
    // Drawn in separate statements because the operands of + have no fixed evaluation order;
    // inlined below, the two paragraphs could swap between compilers.
    const std::string& a = PARAGRAPHS[rng.next() % 10];
    const std::string& b = PARAGRAPHS[rng.next() % 10];
    // From and To are reversed relative to this mail, since the quoted message went from the
    // person greeted to the signer.
    s += "<div id=\"appendonsend\"></div><hr style=\"display:inline-block;width:98%\"><div id=\"divRplyFwdMsg\">"
         "<b>From:</b> " + std::string(greeting) +
         "<br><b>Sent:</b> Monday, November 9, 2026 4:12 PM<br><b>To:</b> " + std::string(signer) +
         "<br><b>Subject:</b> " + std::string(base) + "</div><div><p>" + a + "</p><p>" + b + "</p></div>";
  }
  s += "</body></html>";
  return s;
}

// Seeding from the id lets the same message produce the same body each time it is generated. Only
// the first recipient is greeted, by name, then by address if the name is empty, or as "there"
// when the list is empty; the signer likewise falls back from name to address.
std::string fetched_body_html(const store::Message& message) {
  DemoRng rng(message_seed(message.id));
  std::string greeting = "there";
  if (!message.to.empty())
    greeting = message.to[0].name.empty() ? message.to[0].address : message.to[0].name;
  const std::string signer = message.from_name.empty() ? message.from_addr : message.from_name;
  return body_html(rng, greeting, signer, message.subject);
}

}  // namespace demo
