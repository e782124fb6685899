// Draws the Settings window's "Auto labels" tab from the stored auto-label
// configuration ("auto_labels", src/tags/autolabel.hpp); the worker that acts
// on it is src/autolabel/worker.*. The page keeps no state: each frame works
// on a copy read at its start, saves it at its end when a field differs and
// then wakes the worker when that gives it new work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai_engines/engines.hpp"
#include "settings/autolabel.hpp"
#include "ui/mod/app.hpp"

namespace ui::autolabel_ui {

// Where the privacy line says the mail goes, by engine.
const char* destination(ai_engines::EngineKind kind);

// The stored "auto_labels_error" to show: its message while the failure is
// at most 1,799 seconds old, without a full stop at its end; none without a
// separator or once older.
std::optional<std::string> recent_failure(const std::optional<std::string>& stored, int64_t now);

// Appends each standard label that no label matches by id (exactly) or by
// name (ASCII letters in any case), in the standard order.
void restore_standard_labels(std::vector<settings::Label>& labels);
// Appends an unnamed custom label: enabled, Cranberry, "Label only".
void add_label(std::vector<settings::Label>& labels);

// Whether a saved change gives the worker new work: on now, and off before
// or reaching further back.
bool wakes_worker(const settings::AutoLabelConfig& before, const settings::AutoLabelConfig& after);

void show_auto_labels_page(mod::App& app);

// Puts the page in the Settings window's ninth tab; once at start.
void install_auto_labels_page();

}  // namespace ui::autolabel_ui
