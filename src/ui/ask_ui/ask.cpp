/*
 * Answers a question about the user's mail from messages found in the local store. start_ask turns
 * the question into search terms, numbers the messages found, sends them as an assistant job and
 * keeps the same list in `app.assist.ask.sources`. While the job runs, the window redraws its text
 * each frame: answer_lines splits it into lines, split_citations finds markers such as [3], and
 * these become buttons that open the message with that number. The numbers in the prompt and the
 * order of `sources` must therefore agree. Clicks are collected in a Requests while drawing and
 * applied after the window has ended.
 */
#include "ui/ask_ui/ask.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <set>

#include "store/bodies.hpp"
#include "store/messages.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/format.hpp"
#include "ui/richview/view.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/time.hpp"
#include "util/unicode.hpp"

namespace ui::ask_ui {

namespace {

// Terms beyond the twelfth are dropped, so a long question is searched by its first words.
constexpr size_t kMaxTerms = 12;
constexpr int64_t kSources = 30;
// The first 8 messages may carry 1,800 characters of text each and the rest 500. With 30 sources
// that is at most 8 × 1,800 + 22 × 500 = 25,400 characters, besides the header lines.
constexpr size_t kLongSources = 8, kLongChars = 1'800, kShortChars = 500;

// Words that say little about which mail is meant. They are compared with lower-cased words, so
// entries must be lower case, and the array's size must be changed along with the list.
constexpr std::array<std::string_view, 82> kStopWords{
    "a",       "an",     "and",      "any",     "are",    "about",   "did",      "do",
    "does",    "for",    "from",     "has",     "have",   "how",     "i",        "in",
    "is",      "it",     "me",       "my",      "of",     "on",      "or",       "the",
    "to",      "was",    "what",     "when",    "where",  "which",   "who",      "why",
    "with",    "you",    "your",     "we",      "our",    "us",      "can",      "could",
    "should",  "would",  "tell",     "show",    "find",   "email",   "emails",   "mail",
    "message", "messages", "last",   "latest",  "recent", "this",    "that",     "there",
    "their",   "them",   "they",     "be",      "been",   "at",      "by",       "get",
    "got",     "sent",   "send",     "said",    "say",    "says",    "anything", "all",
    "so",      "if",     "not",      "no",      "yes",    "please",  "week",     "today",
    "yesterday", "month"};

bool is_stop_word(std::string_view w) {
  return std::find(kStopWords.begin(), kStopWords.end(), w) != kStopWords.end();
}

// The punctuation allowed here keeps names such as O'Neil, hyphenated words, decimals and mail
// addresses in one piece. question_terms trims the marks that end up at a word's edges.
bool word_char(char32_t c) {
  return util::is_alphabetic(c) || util::is_numeric(c) || c == '\'' || c == '-' || c == '.' ||
         c == '@';
}

// Joins the pieces between white space with single spaces, so line breaks and runs of blanks in a
// mail don't use up its share of characters.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (auto piece : util::split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::string recipients_text(const std::vector<model::Recipient>& to) {
  std::string out;
  for (const auto& r : to) {
    if (!out.empty()) out += ", ";
    out += r.name.empty() ? r.address : r.name;
  }
  return out;
}

std::string sender_of(const store::Message& m) {
  return m.from_name.empty() ? m.from_addr : m.from_name;
}

// A trimmed decimal number with an optional leading "+".
std::optional<size_t> citation_number(std::string_view inner) {
  inner = util::trim_white_space(inner);
  if (!inner.empty() && inner.front() == '+') inner.remove_prefix(1);
  // At most nine characters, so the sum below can't overflow even a 32-bit size. Zero gets through
  // here; split_citations turns it down by range.
  if (inner.empty() || inner.size() > 9) return std::nullopt;
  size_t n = 0;
  for (char c : inner) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

// What was clicked or entered this frame. `open` holds a copy of the message's id, so it stays
// good even if the sources are replaced before it is used.
struct Requests {
  bool send = false;
  std::optional<std::string> open;
};

void open_source(const mod::App& app, size_t n, Requests& requests) {
  const auto& sources = app.assist.ask.sources;
  // Citations count from 1 and the vector from 0. The lower bound matters as much as the upper
  // one: 0 - 1 would wrap to a huge index.
  if (n >= 1 && n <= sources.size()) requests.open = sources[n - 1].id;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// One answer line as running text: text and citations go on where the
// last ended and wrap at the pane's right edge back to its left, the way a
// paragraph does, with a citation moved down whole when it doesn't fit.
void answer_line(const mod::App& app, const std::string& line, std::set<size_t>& cited,
                 Requests& requests) {
  const auto& p = app.palette;
  const auto pieces = split_citations(line, app.assist.ask.sources.size());
  if (pieces.empty()) return;
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  // The wrap function takes a scale relative to the font's base size, while the width function
  // takes the size itself; both have to describe the same text.
  const float scale = size / font->FontSize;
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const auto width = [&](const char* b, const char* e) {
    return std::ceil(font->CalcTextSizeA(size, FLT_MAX, 0, b, e).x);
  };
  // The rows of one answer line lie as close as a wrapped text's.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  bool on_line = false;  // something is drawn on the current row
  // Goes on the current row when `w` fits after what is there.
  const auto place = [&](float w) {
    // Nothing to do at the start of a row, where even a piece that is too wide has to go.
    // Otherwise SameLine moves the cursor behind the last item to see what is left: on a row
    // ending at 300 with 280 used, a piece of 35 would reach 315, so it starts a new row.
    if (!on_line) return;
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + w <= right) return;
    ImGui::NewLine();
    on_line = false;
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& piece = pieces[i];
    if (!piece.source) {
      const char* at = piece.text.data();
      const char* end = at + piece.text.size();
      while (at < end) {
        // The first word with its blanks before it: it goes whole on the
        // current row or starts the next.
        const char* word = at;
        while (word < end && blank(*word)) ++word;
        while (word < end && !blank(*word)) ++word;
        place(width(at, word));
        // Blanks at the start of a row are skipped so that wrapped rows line up at the left; a
        // piece with nothing but blanks left ends here.
        if (!on_line) {
          while (at < end && blank(*at)) ++at;
          if (at == end) break;
        }
        const float room = right - ImGui::GetCursorScreenPos().x;
        // Takes as much text as fits in the rest of the row in one item, breaking between words
        // where it can.
        const char* cut = font->CalcWordWrapPositionA(scale, at, end, room);
        // Nothing fitted. Each way out makes progress: a row already in use is ended and the same
        // text tried on a fresh one, and on a fresh row one whole code point is taken. Without the
        // second the loop would never end in a very narrow pane.
        if (cut == at) {
          if (on_line) {
            ImGui::NewLine();
            on_line = false;
            continue;
          }
          // Not one character fits a whole row: it goes there anyway.
          size_t one = 0;
          util::next_code_point(std::string_view(at, static_cast<size_t>(end - at)), one);
          cut = at + std::max<size_t>(one, 1);
        }
        widgets::text(std::string_view(at, static_cast<size_t>(cut - at)), p.text);
        at = cut;
        // The rest, if any, starts the next row, where the cursor now is.
        on_line = at == end;
      }
      continue;
    }
    // The same citation can occur twice in a line with the same label, so the piece's index sets
    // the buttons apart.
    ImGui::PushID(static_cast<int>(i));
    widgets::ButtonLook look;
    look.text_colour = p.accent_text;
    look.fill = theme::Color{0, 0, 0, 0};
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1, 0));
    // The extra 2 is the button's own padding of 1 on each side, pushed just above; without it a
    // citation could pass the fit test and still stick out.
    place(width(piece.text.data(), piece.text.data() + piece.text.size()) + 2);
    if (widgets::button(piece.text, "Open this message", look))
      open_source(app, *piece.source, requests);
    on_line = true;
    ImGui::PopStyleVar();
    ImGui::PopID();
    // Noted for the list of sources under the answer. split_citations has already checked the
    // number against the number of sources.
    cited.insert(*piece.source);
  }
  ImGui::PopStyleVar();
  // The usual space before the next line.
  ImGui::Spacing();
}

void answer_sources(const mod::App& app, const mod::AiJob& job, Requests& requests) {
  const auto& p = app.palette;
  // An error is shown alone, in place of any part of the answer that had arrived.
  if (job.error) {
    ImGui::PushTextWrapPos(0);
    widgets::text(*job.error, p.red);
    ImGui::PopTextWrapPos();
    return;
  }
  if (job.text.empty() && !job.done) {
    widgets::spinner(14, p.text_muted);
    ImGui::SameLine();
    widgets::text("Reading your mail\xe2\x80\xa6", p.text_muted);
  }
  // A set, so that a message cited several times is listed once, in number order: an answer citing
  // [5], [2] and [5] again lists 2, then 5.
  std::set<size_t> cited;
  const auto lines = answer_lines(job.text);
  for (size_t i = 0; i < lines.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    answer_line(app, lines[i], cited, requests);
    ImGui::PopID();
  }
  // The list waits for the end of the job, since citations may still arrive while the text is
  // growing.
  if (!job.done || cited.empty()) return;
  ImGui::Dummy(ImVec2(1, 8));
  widgets::text("Sources", p.text_muted);
  const auto& sources = app.assist.ask.sources;
  for (size_t n : cited) {
    const auto& m = sources[n - 1];
    const std::string label = fmt::format("[{}]  {} \xc2\xb7 {} \xc2\xb7 {}", n, sender_of(m),
                                          m.subject, mod::full_date_text(m.received));
    ImGui::PushID(static_cast<int>(n));
    widgets::ButtonLook look;
    look.text_colour = p.accent_text;
    look.fill = theme::Color{0, 0, 0, 0};
    if (widgets::button(label, "Open this message", look)) requests.open = m.id;
    ImGui::PopID();
  }
}

void ask_box(mod::App& app, Requests& requests) {
  auto& ask = app.assist.ask;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 60, 60.0f));
  // Focus goes to the item drawn next, so this has to come right before the input. The flag is
  // cleared at once; leaving it set would pull the focus back each frame.
  if (app.actions.ask_focus_pending) {
    ImGui::SetKeyboardFocusHere();
    app.actions.ask_focus_pending = false;
  }
  if (ImGui::InputTextWithHint("##ask-question",
                               "When does Priya need the Q3 budget review from Northwind?",
                               &ask.question, ImGuiInputTextFlags_EnterReturnsTrue))
    requests.send = true;
  widgets::note_last_item(widgets::DrawnItem::Kind::Text, "ask-question");
  ImGui::SameLine();
  if (widgets::button("Ask", {})) requests.send = true;
}

void ask_panel(mod::App& app, Requests& requests) {
  const auto& p = app.palette;
  ask_box(app, requests);
  ImGui::PushTextWrapPos(0);
  widgets::text(fmt::format("Searches the mail on this computer, then sends the best matches "
                            "(sender, date, subject and first lines) to {}.",
                            destination(ai_ui::effective_engine(app))),
                p.text_faint);
  ImGui::PopTextWrapPos();
  const auto& ask = app.assist.ask;
  // Before the first question there is no job, and an id that is no longer in `ai_jobs` is treated
  // the same way: just the box and the note are drawn.
  if (!ask.job) return;
  auto found = app.assist.ai_jobs.find(*ask.job);
  if (found == app.assist.ai_jobs.end()) return;
  ImGui::Dummy(ImVec2(1, 8));
  ImGui::Separator();
  widgets::text(ask.asked, p.text_muted, richview::font_for(reading::Family::Medium, 13), 13);
  const float window_height = ImGui::GetIO().DisplaySize.y;
  // Leaves 214 of the window's height for what is around the answer, within 80 and 420: a height
  // of 600 allows 386, one of 700 is held to 420.
  const float most = std::clamp(window_height - 214, 80.0f, 420.0f);
  // As tall as the answer was last frame, within its bounds.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The key and the storage are taken before BeginChild, so reading and writing the height use the
  // same window's storage. A first answer has no stored height and starts at 24 for one frame.
  const ImGuiID height_key = ImGui::GetID("ask-answer-height");
  const float height = std::clamp(storage->GetFloat(height_key, 0), 24.0f, most);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  ImGui::BeginChild("ask-answer", ImVec2(0, height), false);
  answer_sources(app, found->second, requests);
  // The cursor's position after the last item is the height of the whole content, including what
  // is scrolled out of view. It is read before EndChild, while the child is still the current
  // window.
  const float content = ImGui::GetCursorPosY();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  storage->SetFloat(height_key, content);
}

}  // namespace

// Collects word characters and closes a word at anything else. "What did Priya say about the Q3
// review?" gives priya, q3 and review. The result can be empty, as for "What did they say?", where
// each word is a stop word.
std::vector<std::string> question_terms(std::string_view question) {
  std::vector<std::string> words;
  std::string current;
  const auto finish = [&] {
    std::string_view w = current;
    while (!w.empty() && (w.front() == '\'' || w.front() == '-' || w.front() == '.'))
      w.remove_prefix(1);
    while (!w.empty() && (w.back() == '\'' || w.back() == '-' || w.back() == '.'))
      w.remove_suffix(1);
    std::string lower = util::to_lower(w);
    current.clear();
    // Counted in characters, not bytes, so a single accented letter is dropped like a single plain
    // one.
    if (util::char_count(lower) < 2 || is_stop_word(lower)) return;
    // Compares with the last kept term alone: "budget of the budget" gives budget once, while
    // "budget review budget" keeps all three.
    if (!words.empty() && words.back() == lower) return;
    if (words.size() < kMaxTerms) words.push_back(std::move(lower));
  };
  size_t pos = 0;
  while (pos < question.size()) {
    const size_t start = pos;
    const char32_t c = util::next_code_point(question, pos);
    if (word_char(c))
      current.append(question.substr(start, pos - start));
    else
      finish();
  }
  // A question ending in a letter has no separator to close its last word.
  finish();
  return words;
}

// Names the receiver in the note under the question box, so the user can read where the mail goes
// before asking. A new engine kind needs its own case, or it gets the gateway's wording from the
// last line.
std::string_view destination(ai_engines::EngineKind kind) {
  using K = ai_engines::EngineKind;
  switch (kind) {
    case K::Gateway:
      return "your organization's YLVAN gateway";
    case K::ClaudeSubscription:
      return "Anthropic, through Claude Code on this computer";
    case K::CodexSubscription:
      return "OpenAI, through Codex on this computer";
    case K::ClaudeApi:
      return "Anthropic";
    case K::CodexApi:
      return "OpenAI";
  }
  return "your organization's YLVAN gateway";
}

// `texts` runs parallel to `messages`; where it is shorter, the preview stands in. The number
// printed is the index plus one, which is how an answer's [n] finds its way back to `sources[n -
// 1]`.
std::string numbered_messages(const std::vector<store::Message>& messages,
                              const std::vector<std::string>& texts) {
  const util::Zone zone = util::current_zone();
  std::string out;
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    // White space is collapsed before the text is cut, so the limit is spent on words.
    const std::string text = collapse_white_space(i < texts.size() ? texts[i] : m.preview);
    const size_t cut = i < kLongSources ? kLongChars : kShortChars;
    out += fmt::format("[{}] From: {} <{}> | To: {} | {} | Subject: {}\n{}\n\n", i + 1,
                       sender_of(m), m.from_addr, recipients_text(m.to),
                       util::source_date_text(zone, m.received), m.subject,
                       util::first_chars(text, cut));
  }
  return out;
}

AskPrompt ask_prompt(const std::string& name, const std::string& today,
                     const std::string& question, const std::string& numbered) {
  AskPrompt p;
  // The name, day and guard text are passed as arguments, so braces inside them are not read as
  // format fields. {0} is used twice, for the same name.
  p.system = fmt::format(
      "You answer {0}'s questions about their own email inside their mail app. Today is {1}. "
      "{2}\nAnswer only from the numbered messages given; they are the best matches from {0}'s "
      "mailbox, not all of it. Cite the messages you rely on with their numbers in square "
      "brackets, like [3] or [2][5]. Be brief and specific (names, dates, amounts). If the "
      "messages don't contain the answer, say so plainly and suggest what to search for. Plain "
      "text, no Markdown headings.",
      name, today, ai_ui::kInjectionGuard);
  p.user = fmt::format("Question: {}\n\n<messages>\n{}</messages>", question, numbered);
  return p;
}

std::vector<std::string> answer_lines(std::string_view answer) {
  std::string text;
  for (size_t i = 0; i < answer.size(); ++i) {
    // Drops the marks of bold text but leaves a single star alone. "**Due:** Friday" becomes "Due:
    // Friday".
    if (answer[i] == '*' && i + 1 < answer.size() && answer[i + 1] == '*') {
      ++i;
      continue;
    }
    text += answer[i];
  }
  std::vector<std::string> lines;
  size_t start = 0;
  // Runs up to and including the end of the text, where the last line may be empty. Blank lines at
  // the start are dropped and a run of them becomes one, so "A\n\n\nB" gives "A", "" and "B".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const bool blank = util::trim_white_space(line).empty();
    if (!blank)
      lines.push_back(std::move(line));
    else if (!lines.empty() && !util::trim_white_space(lines.back()).empty())
      lines.push_back("");
    start = end + 1;
  }
  return lines;
}

// Cuts a line into plain text and citations within 1 to `sources`. With 5 sources, "Due Friday
// [3][12]." gives "Due Friday ", the citation [3], and "[12]." as plain text, because 12 names no
// message.
std::vector<AnswerPiece> split_citations(std::string_view line, size_t sources) {
  std::vector<AnswerPiece> pieces;
  std::string text;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t open = line.find('[', pos);
    const size_t close = open == std::string_view::npos ? open : line.find(']', open + 1);
    // Without another complete pair of brackets the rest is plain text. That includes a citation
    // whose closing bracket hasn't arrived yet; it becomes a button in a later frame.
    if (close == std::string_view::npos) break;
    const auto n = citation_number(line.substr(open + 1, close - open - 1));
    if (n && *n >= 1 && *n <= sources) {
      text.append(line.substr(pos, open - pos));
      if (!text.empty()) pieces.push_back({std::move(text), std::nullopt});
      // A moved-from string has no promised content, so it is cleared before it collects the next
      // text.
      text.clear();
      pieces.push_back({fmt::format("[{}]", *n), *n});
      pos = close + 1;
    } else {
      // Steps past the opening bracket alone, so a citation inside other brackets is still found:
      // "[see [2]]" gives "[see ", the citation [2] and "]".
      text.append(line.substr(pos, open + 1 - pos));
      pos = open + 1;
    }
  }
  text.append(line.substr(std::min(pos, line.size())));
  if (!text.empty()) pieces.push_back({std::move(text), std::nullopt});
  return pieces;
}

void start_ask(mod::App& app) {
  auto& ask = app.assist.ask;
  const std::string question(util::trim_white_space(ask.question));
  // An empty question leaves the running job and its answer as they are.
  if (question.empty()) return;
  // One question at a time: the previous job is stopped and its id let go before the new one
  // starts.
  if (ask.job) {
    ai_ui::stop_ai_job(app, *ask.job);
    ask.job.reset();
  }
  std::vector<store::Message> found;
  std::vector<std::string> texts;
  if (app.store) {
    auto searched = store::relevant_messages(*app.store, question_terms(question), kSources);
    // If the search fails or there is no store, `found` stays empty and the question is still
    // sent, with no messages to go by.
    if (searched.ok()) found = std::move(searched).value();
    for (const auto& m : found) {
      auto body = store::get_body(*app.store, m.id);
      // A body that can't be read, isn't cached or is blank is replaced by the preview. One text
      // is added per message either way, which keeps the two vectors in step.
      const bool cached = body.ok() && *body && !util::trim_white_space((*body)->text).empty();
      texts.push_back(cached ? (*body)->text : m.preview);
    }
  }
  std::string name = "the user";
  const store::Mailbox* chosen = nullptr;
  for (const auto& m : app.mailboxes)
    if (!chosen && m.kind == store::MailboxKind::Primary) chosen = &m;
  // The first primary mailbox gives the name, otherwise the first mailbox of any kind; with no
  // mailboxes the prompt says "the user".
  if (!chosen && !app.mailboxes.empty()) chosen = &app.mailboxes.front();
  if (chosen) name = chosen->display_name;
  const std::string today = util::prompt_day_text(util::current_zone(), ai_ui::wall_now(app));
  // Has to come before `found` is moved into `ask.sources` below, as the numbering is made from
  // it. `sources` then holds the messages in the order they were numbered.
  auto prompt = ask_prompt(name, today, question, numbered_messages(found, texts));
  ask.job = ai_ui::start_ai_job(app, std::move(prompt.system), std::move(prompt.user));
  ask.sources = std::move(found);
  ask.asked = question;
}

void ask_window(mod::App& app) {
  if (!app.actions.ask_open) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 largest(std::max(display.x - 12, 200.0f), std::max(display.y - 12, 160.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(200, 160), largest);
  // 560 wide, as tall as its contents.
  ImGui::SetNextWindowSize(ImVec2(std::min(560.0f, largest.x), 0), ImGuiCond_Always);
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, 90), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0));
  // The part after ### alone makes the window's id, so the visible title can change without ImGui
  // taking it for a new window.
  const std::string title = std::string(theme::icon::kSparkles) + "  Ask AI###ask-ai";
  bool open = true;
  Requests requests;
  ImFont* title_font = richview::font_for(reading::Family::Medium, 14);
  // The title takes the font pushed before Begin; the contents their own.
  ImGui::PushFont(title_font);
  // Begin is paired with End even when it returns false. The fonts come off in reverse order
  // around End: the contents' font before it, the title's after.
  const bool shown = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings);
  ImGui::PushFont(richview::font_for(reading::Family::Proportional, 13.5f));
  if (shown) {
    // Kept inside the main window, 6 points from every edge.
    ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // The inner max keeps the upper bound from falling below 6, which std::clamp doesn't allow. A
    // window 560 wide on a display of 1000 may have its left edge between 6 and 434.
    const ImVec2 clamped(std::clamp(pos.x, 6.0f, std::max(display.x - 6 - size.x, 6.0f)),
                         std::clamp(pos.y, 6.0f, std::max(display.y - 6 - size.y, 6.0f)));
    if (clamped.x != pos.x || clamped.y != pos.y) ImGui::SetWindowPos(clamped);
    ask_panel(app, requests);
  }
  ImGui::PopFont();
  ImGui::End();
  ImGui::PopFont();
  // Closing just hides the window; the job, its answer and the sources stay in `app.assist.ask`
  // and are there when it opens again.
  if (!open) app.actions.ask_open = false;
  // Held back until the window has ended, because start_ask replaces the job and the sources that
  // drawing was still reading.
  if (requests.send) {
    start_ask(app);
    // Enter (or the click on Ask) let go of the box; the next question is
    // typed there too, and no key falls through to the list behind.
    app.actions.ask_focus_pending = true;
  }
  if (requests.open) app.panes.pane_events.push_back(mod::pane_event::OpenMessageTab{*requests.open});
}

}  // namespace ui::ask_ui
