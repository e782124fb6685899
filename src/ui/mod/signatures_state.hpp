// The Signatures page's state in the App: which signature the editor shows,
// what the last import from sent mail said, and the import while it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/message.hpp"
#include "ui/doc/document.hpp"

namespace ui::mod {

// The signature an import found, with what its pictures are fetched from.
struct ImportedSignature {
  std::string message_id;
  std::vector<doc::Block> blocks;
  std::vector<model::Attachment> attachments;
};

// Learning the signature from the recent sent mail, across frames.
struct SignatureImport {
  std::vector<std::string> message_ids;     // newest first
  std::optional<ImportedSignature> chosen;  // none while detecting
  std::chrono::steady_clock::time_point started;
};

struct ImportStatus {
  std::string text;
  bool success = false;
};

struct SignaturesPageState {
  size_t selected = 0;  // into the stored list; clamped where drawn
  std::optional<ImportStatus> status;
  std::optional<SignatureImport> import;
};

}  // namespace ui::mod
