/*
 * Reads the simulator's owner-only settings file of `Name = value` lines into a HostSettings.
 * LoadHostSettings reads the file through the owner-file helpers and writes a default file when
 * none exists. Otherwise it hands the text to ParseHostSettings, which goes line by line with Trim
 * and Number16. Each of the three setting names may appear at most once, and settings not given
 * keep their defaults. Errors name the line and the setting, never the value.
 */
#include "shell/host_settings.h"

#include <charconv>
#include <tuple>

#include "platform/owner_file.h"
#include "platform/utf8_path.h"

namespace zk {

namespace {

// The names left of '=' must equal one of these exactly, after trimming; case matters.
constexpr std::string_view kConfirmationName = "PasswordResetConfirmation";
constexpr std::string_view kUpdateUserName = "UpdateUser";
constexpr std::string_view kUpdatePasswordName = "UpdatePassword";

// Strips spaces, tabs and carriage returns at both ends, so CRLF files parse like LF ones;
// all-blank text gives an empty view.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A whole number, decimal or 0x hex, from 0 to 65535.
std::optional<std::uint16_t> Number16(std::string_view text) {
  // "0x1F" is read in base 16 as 31, and "31" in base 10 as 31. "0x" alone leaves nothing and is
  // refused, as are a sign, trailing characters and anything above 65535, which from_chars reports
  // as out of range.
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Only the confirmation is written, at its default; the update account stays empty until it is
// added by hand.
std::string DefaultText() {
  return "# Settings of the simulator on this machine.\n" + std::string(kConfirmationName) + " = " +
         std::to_string(TransferEngine::kDefaultPasswordResetConfirmation) + "\n";
}

}  // namespace

std::filesystem::path HostSettingsFile(const Paths& paths) {
  return paths.DataFolder() / "ZK Simulator Settings";
}

std::optional<HostSettings> ParseHostSettings(std::string_view text, std::string& error) {
  HostSettings settings;
  bool confirmationSeen = false;
  bool userSeen = false;
  bool passwordSeen = false;
  // Blank lines and remarks are counted too, so the number in an error matches the line in the
  // file.
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // Consumes the line and its newline; a last line without a newline empties the text and ends
    // the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::size_t equals = line.find('=');
    const std::string_view name = Trim(line.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : Trim(line.substr(equals + 1));
    // seen stays null for a line without '=' or with an unknown name, and both are refused.
    bool* seen = nullptr;
    if (equals != std::string_view::npos) {
      if (name == kConfirmationName) seen = &confirmationSeen;
      if (name == kUpdateUserName) seen = &userSeen;
      if (name == kUpdatePasswordName) seen = &passwordSeen;
    }
    if (seen == nullptr) {
      error = where + "not a setting of the simulator (" + std::string(kConfirmationName) +
              " = a number, " + std::string(kUpdateUserName) + " = a name, " +
              std::string(kUpdatePasswordName) + " = a password)";
      return std::nullopt;
    }
    // A second occurrence is refused rather than overriding the first.
    if (*seen) {
      error = where + std::string(name) + " is given twice";
      return std::nullopt;
    }
    *seen = true;
    if (name == kConfirmationName) {
      const std::optional<std::uint16_t> number16 = Number16(value);
      if (!number16) {
        error = where + std::string(name) + " must be a whole number from 0 to 65535";
        return std::nullopt;
      }
      settings.passwordResetConfirmation = *number16;
    } else {
      const bool user = name == kUpdateUserName;
      // Room for the text and its terminator in the engine's field.
      const std::size_t room = user ? std::tuple_size_v<decltype(TransferEngine::UpdateUserName)>
                                    : std::tuple_size_v<decltype(TransferEngine::UpdatePassword)>;
      // The value must leave room for the terminator: a field of N elements takes at most N - 1
      // characters.
      if (value.size() >= room) {
        error = where + std::string(name) + " is longer than " + std::to_string(room - 1) +
                " characters";
        return std::nullopt;
      }
      (user ? settings.updateUser : settings.updatePassword) = value;
    }
  }
  // Settings absent from the text keep the defaults from HostSettings.
  return settings;
}

std::optional<HostSettings> LoadHostSettings(const std::filesystem::path& file,
                                             std::string& error) {
  const std::string name = Utf8FromPath(file);
  bool missing = false;
  const std::optional<std::string> text = ReadOwnerFile(file, missing);
  // The write's result is not checked: the defaults are returned whether or not the file was
  // created.
  if (missing) {
    // Without a file the defaults hold all the same; one that cannot be
    // written is written at the next start.
    WriteOwnerFile(file, DefaultText());
    return HostSettings{};
  }
  if (!text) {
    error = name + ": cannot be read or made readable by its owner alone";
    return std::nullopt;
  }
  std::optional<HostSettings> settings = ParseHostSettings(*text, error);
  if (!settings) error = name + ": " + error;
  return settings;
}

}  // namespace zk
