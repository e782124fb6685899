/*
 * Draws the Assistant section afresh each frame from the settings table and
 * `App::assist.connection`, and writes a choice back in the frame it is made. The parts run from
 * the switch and privacy line through the engine, connection and model to another gateway. Drawing
 * stops early when the policy turns AI off, when the switch is off, or when another engine was
 * just picked. Those returns must pop the section's ImGui ID, as the end does, or the ID stack is
 * left unbalanced. A stale model listing is also restarted from here, so drawing can start
 * background work.
 */
#include "ui/ai_ui/assistant_settings.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <array>

#include "ai/gateway.hpp"
#include "ai_engines/status.hpp"
#include "followup/auto_drafts.hpp"
#include "secrets/file.hpp"
#include "signatures/signatures.hpp"
#include "store/store.hpp"
#include "tags/autolabel.hpp"
#include "ui/ai_ui/connection.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/ai_ui/jobs.hpp"
#include "ui/ai_ui/summary.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::ai_ui {

namespace {

using ai_engines::EngineKind;

struct EngineTexts {
  const char* description;
  // Completes a sentence after "sent to", both in the privacy line and under the compose window's
  // prompt box, so it has to read as a recipient without a full stop.
  const char* destination;
};

// Indexed by the kind's numeric value, so the rows must stay in EngineKind's order. Swapping two
// would make the privacy line name the wrong recipient.
constexpr std::array<EngineTexts, 5> kTexts = {{
    {"Your organization's models, with its data protection and spending rules.",
     "your organization's Ylvan gateway"},
    {"Uses Claude Code signed in on this computer with your Claude plan.",
     "Anthropic, through Claude Code on this computer"},
    {"Uses Codex signed in on this computer with your ChatGPT plan.",
     "OpenAI, through Codex on this computer"},
    {"Your own Anthropic API key, billed by Anthropic.", "Anthropic"},
    {"Your own OpenAI API key, billed by OpenAI.", "OpenAI"},
}};

struct Group {
  const char* caption;  // none for the gateway's
  std::array<EngineKind, 2> kinds;
  // How many of `kinds` are drawn. The array has room for two, so the gateway's group repeats its
  // kind as filler and sets 1 here; counting 2 would draw the gateway twice.
  size_t count;
};

constexpr std::array<Group, 3> kGroups = {{
    {nullptr, {EngineKind::Gateway, EngineKind::Gateway}, 1},
    {"Local subscriptions", {EngineKind::ClaudeSubscription, EngineKind::CodexSubscription}, 2},
    {"API connections", {EngineKind::ClaudeApi, EngineKind::CodexApi}, 2},
}};

// The remainder keeps the index inside the table: a value of 5 would read row 0, the gateway's. A
// new kind therefore needs its own row and a larger number here, or it silently shows another
// engine's texts.
const EngineTexts& texts(EngineKind kind) { return kTexts[static_cast<size_t>(kind) % 5]; }

// Null when the settings fonts aren't there; engine_option then skips its font push and keeps the
// current font.
ImFont* medium() {
  const theme::Fonts* f = dialogs::settings_fonts();
  return f ? f->medium : nullptr;
}

void heading(const char* text) { widgets::text(text, std::nullopt, medium(), 13.5f); }

bool is_api(EngineKind kind) { return kind == EngineKind::ClaudeApi || kind == EngineKind::CodexApi; }

// One of the two features being on is enough. Without a store neither can be read, and the answer
// is no.
bool background_sending(const mod::App& app) {
  if (!app.store) return false;
  return tags::load_autolabel_settings(*app.store).enabled ||
         followup::auto_drafts_settings(*app.store).enabled;
}

void wrapped(std::string_view text, theme::Color colour) {
  // A wrap position of 0 means the right edge of the window's content, so the text follows the
  // window's width.
  ImGui::PushTextWrapPos(0);
  widgets::text(text, colour);
  ImGui::PopTextWrapPos();
}

}  // namespace

std::string_view engine_description(EngineKind kind) { return texts(kind).description; }
std::string_view privacy_destination(EngineKind kind) { return texts(kind).destination; }

std::string privacy_line(EngineKind kind, bool background) {
  return fmt::format(
      "Only when you ask: the conversation you're reading or answering is sent to {}, and the "
      "result comes back here for you to review. {}",
      privacy_destination(kind),
      background ? "Auto labels and auto drafts also send new Inbox mail in the background; "
                   "drafts are never sent for you."
                 : "Nothing is sent in the background, and drafts are never sent for you.");
}

bool assistant_switch_on(const std::optional<std::string>& stored) {
  // Absent, "1" and even an empty value count as on; "0" alone turns the assistant off.
  return !stored || *stored != "0";
}

std::string model_count_line(EngineKind kind, size_t count) {
  // Holds the noun's ending together with the verb: a count of 1 gives "1 model is available",
  // while 0 and 3 give "0 models are" and "3 models are". The subscriptions' sentence uses no
  // count.
  const char* plural = count == 1 ? " is" : "s are";
  switch (kind) {
    case EngineKind::Gateway:
      return fmt::format(
          "{} model{} available to you. The list comes from your organization and team; ask "
          "your administrator if one is missing.",
          count, plural);
    case EngineKind::ClaudeSubscription:
    case EngineKind::CodexSubscription:
      return "Which of these you can use depends on your plan.";
    default:
      return fmt::format("{} model{} available to this key.", count, plural);
  }
}

bool connection_stale(const std::optional<std::chrono::steady_clock::time_point>& started,
                      std::chrono::steady_clock::time_point now) {
  // Measured from the start of the last check, and strictly: at exactly 300 seconds it is still
  // fresh, at 301 it is stale.
  return !started || now - *started > std::chrono::seconds(300);
}

void engine_option(const theme::Palette& p, EngineKind kind, EngineKind effective,
                   const std::optional<std::string>& refusal,
                   std::optional<EngineKind>& picked) {
  const bool selected = kind == effective;
  // Scopes the row's widget IDs by kind, so that rows can't clash even if two labels were alike.
  ImGui::PushID(static_cast<int>(kind));
  {
    widgets::Disabled off(refusal.has_value());
    const char* title = ai_engines::label(kind).data();
    ImFont* font = selected ? medium() : nullptr;
    // The pop below tests the same pointer, so pushes and pops stay paired when there is no medium
    // font.
    if (font) ImGui::PushFont(font);
    const bool clicked = widgets::radio(title, selected);
    if (font) ImGui::PopFont();
    // The row's three states meet here: a refused or already selected option leaves `picked`
    // alone, so the caller can treat any value in it as a real change.
    if (clicked && !selected && !refusal) picked = kind;
  }
  ImGui::SameLine();
  if (refusal)
    widgets::text(*refusal, p.text_faint);
  else
    widgets::text(engine_description(kind), p.text_muted);
  ImGui::PopID();
}

void model_menu(const std::vector<ai::ModelEntry>& models,
                const std::optional<std::string>& current, std::optional<std::string>& picked) {
  for (size_t i = 0; i < models.size(); ++i) {
    const auto& m = models[i];
    // ImGui derives an entry's ID from its label, and two models may share a name; the index keeps
    // them apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::Selectable(m.name.c_str(), current && *current == m.id);
    const std::string_view hover =
        m.id.empty() ? std::string_view("Whatever your plan uses by default") : m.id;
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, m.name, hover);
    widgets::hover_text(hover);
    // The ID may be empty, which stands for the plan's default, so callers must test whether
    // `picked` has a value and not whether its text is empty.
    if (clicked) picked = m.id;
    ImGui::PopID();
  }
}

void fix_connection(mod::App& app) {
  const auto& p = app.palette;
  // After a failed check the button is filled with the accent colour and reworded; both forms lead
  // to the same guided set-up.
  const bool failed = app.assist.connection.error.has_value();
  bool clicked = false;
  if (failed) {
    clicked = widgets::button("Fix the connection\xe2\x80\xa6", {},
                              {.fill = p.accent, .text_colour = theme::rgb(0xffffff)});
  } else {
    clicked = widgets::button("Guided setup\xe2\x80\xa6", {}, {.text_colour = p.text});
  }
  ImGui::SameLine();
  widgets::text(
      "Walks through signing in to the gateway or a subscription, checks each step and tests it.",
      p.text_muted);
  // Acted on after the row is drawn, so the button and its explanation are complete in the frame
  // of the click.
  if (clicked) open_setup_for_effective_engine(app);
}

void assistant_settings(mod::App& app) {
  const auto& p = app.palette;
  ImGui::PushID("assistant-settings");
  // Comes before the store is read or a listing started: under this policy the notice is all the
  // section does.
  if (signatures::policy_disables_ai()) {
    widgets::text("The assistant is turned off by your IT department.", p.text_muted);
    ImGui::PopID();
    return;
  }
  // Read from the store every frame. Without a store the assistant shows as on, and unticking the
  // box lasts for this frame alone because nothing can be saved.
  bool on = assistant_switch_on(app.store ? store::get_setting(*app.store, "ai_enabled")
                                          : std::nullopt);
  if (widgets::check_box("Summarize threads and draft replies with AI", on) && app.store)
    (void)store::set_setting(*app.store, "ai_enabled", on ? "1" : "0");
  const EngineKind kind = effective_engine(app);
  // Drawn before the return for a switched-off assistant, so the user can read where mail would go
  // before turning it on.
  wrapped(privacy_line(kind, background_sending(app)), p.text_muted);
  if (auto unsealed = secrets::unsealed_notice(ai::kKeyFileName))
    wrapped(std::string(theme::icon::kAttention) + " " + *unsealed, p.amber);
  if (!on) {
    ImGui::PopID();
    return;
  }
  auto& c = app.assist.connection;
  const auto now = app.host ? app.host->now() : std::chrono::steady_clock::now();
  // Placed after that return, so opening this section with the assistant off starts no listing.
  // While the section stays open, the listing is renewed once it is more than five minutes old.
  if (connection_stale(c.started, now)) start_model_listing(app);

  ImGui::Dummy(ImVec2(0, 6));
  fix_connection(app);

  ImGui::Dummy(ImVec2(0, 12));
  heading("Run with");
  ImGui::Dummy(ImVec2(0, 2));
  std::optional<EngineKind> picked;
  for (const auto& g : kGroups) {
    if (g.caption) {
      ImGui::Dummy(ImVec2(0, 4));
      widgets::text(g.caption, p.text_faint);
    }
    for (size_t i = 0; i < g.count; ++i)
      engine_option(p, g.kinds[i], kind, ai_engines::check_policy(g.kinds[i]), picked);
  }
  // `kind` was read before the click and names the previous engine. Going on would draw that
  // engine's connection, key and models, so the rest waits for the next frame, which reads the new
  // choice.
  if (picked) {
    set_engine(app, *picked);
    ImGui::PopID();
    return;
  }
  if (kind != EngineKind::Gateway)
    wrapped("These go straight to the vendor, so your organization's gateway protections and "
            "spending limits don't apply.",
            p.amber);

  ImGui::Dummy(ImVec2(0, 12));
  heading("Connection");
  ImGui::Dummy(ImVec2(0, 2));
  connection_status(app, kind);
  if (is_api(kind)) {
    std::optional<ai_engines::ApiKeySource> source;
    // Only where the key was found is passed on to the entry field; the key itself goes out of
    // scope with this `if`.
    if (auto key = ai_engines::find_api_key(kind, app.data_dir)) source = key->source;
    bool changed = false;
    api_key_entry(app, source, kind, changed);
    widgets::text(
        "Kept on this computer in a file only your account can read. It is sent to the vendor "
        "and nowhere else.",
        p.text_faint);
  }

  ImGui::Dummy(ImVec2(0, 12));
  heading("Model");
  ImGui::Dummy(ImVec2(0, 2));
  if (!c.models.empty()) {
    const auto current = selected_model(app);
    ImGui::SetNextItemWidth(280);
    // The "##" hides the label while still giving an ID. With the engine's identifier in it, each
    // engine has a drop-down of its own and ImGui's state for one isn't taken over by another.
    const std::string id = fmt::format("##ai-model-{}", ai_engines::identifier(kind));
    std::optional<std::string> chosen;
    // ImGui wants EndCombo only when BeginCombo returned true, so it stays inside this branch.
    if (ImGui::BeginCombo(id.c_str(), current ? current->name.c_str() : "")) {
      model_menu(c.models, current ? std::optional<std::string>(current->id) : std::nullopt,
                 chosen);
      ImGui::EndCombo();
    }
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, current ? current->name : "",
                            "ai-model");
    // Saved under a key that depends on the kind, so switching engines and back finds the earlier
    // model again. An empty ID is saved too, as the choice of the plan's default.
    if (chosen && app.store)
      (void)store::set_setting(*app.store, ai_engines::model_setting_key(kind), *chosen);
    widgets::text(model_count_line(kind, c.models.size()), p.text_muted);
  } else {
    widgets::text(c.running ? "Loading the models you can use\xe2\x80\xa6"
                            : "The list appears once the connection works.",
                  p.text_faint);
  }

  if (kind == EngineKind::Gateway) {
    ImGui::Dummy(ImVec2(0, 12));
    // ImGui takes the ID from the part after "###", so the visible title can be reworded without
    // changing the header's identity.
    const bool open = ImGui::CollapsingHeader("Use another gateway###ai-manual");
    widgets::note_last_item(widgets::DrawnItem::Kind::Button, "Use another gateway");
    if (open) manual_gateway(app, p.text_muted);
  }
  ImGui::PopID();
}

}  // namespace ui::ai_ui
