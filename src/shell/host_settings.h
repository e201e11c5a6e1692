#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "radio/transfer_engine.h"

namespace zk {

// The simulator's own settings, kept on this machine beside the controller's
// storage in a file only its owner may read: lines of `Name = value`, `#`
// starting a remark.
struct HostSettings {
  // What the products check before a password reset. Never shown or logged.
  std::uint16_t passwordResetConfirmation = TransferEngine::kDefaultPasswordResetConfirmation;
  // The account the companion asks for with the controller's own update;
  // empty for none. Never shown or logged.
  std::string updateUser;
  std::string updatePassword;
};

std::filesystem::path HostSettingsFile(const Paths& paths);

// The settings in `text`; nothing when a line is not a known setting with a
// value in its range, `error` then saying which line and why (never the
// value).
std::optional<HostSettings> ParseHostSettings(std::string_view text, std::string& error);

// The settings in `file`, kept owner-only. A missing file is written with
// the defaults, so there is one to edit. Nothing when the file cannot be
// read or is refused; `error` names the file and the fault.
std::optional<HostSettings> LoadHostSettings(const std::filesystem::path& file, std::string& error);

}  // namespace zk
