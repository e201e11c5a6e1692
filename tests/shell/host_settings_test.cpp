/*
 * Checks the settings text parser case by case, then the file loader. The parser cases cover the
 * password-reset confirmation number with its default, range and duplicate checks, the update user
 * and password, and the refusal of any other line with its line number. The loader writes a
 * missing file with the defaults, applies an edited file to a simulator, and prefixes its errors
 * with the file path.
 */
#include "shell/host_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/program_folder.h"
#include "platform/utf8_path.h"
#include "shell/simulator.h"
#include "support/fakes.h"

namespace zk {
namespace {

// Reads the whole file as text; a file that does not open gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostSettings, EachSettingIsReadInItsRangeAndAnythingElseIsRefusedByLine) {
  // This is the full message for a line that is neither a setting nor a remark, and it names the
  // three accepted settings.
  constexpr const char* kNotASetting =
      "line 1: not a setting of the simulator (PasswordResetConfirmation = a number, UpdateUser "
      "= a name, UpdatePassword = a password)";
  struct Case {
    const char* text;
    std::optional<std::uint16_t> confirmation;
    const char* error;
  };
  const Case kCases[] = {
      {"", 0x5A3C, ""},
      {"# remark only\n\n", 0x5A3C, ""},
      {"PasswordResetConfirmation = 4660\n", 4660, ""},
      {"  PasswordResetConfirmation=0x1234\r\n", 0x1234, ""},
      {"PasswordResetConfirmation = 65535", 65535, ""},
      {"PasswordResetConfirmation = 65536\n", std::nullopt,
       "line 1: PasswordResetConfirmation must be a whole number from 0 to 65535"},
      {"# a remark\nPasswordResetConfirmation = -1\n", std::nullopt,
       "line 2: PasswordResetConfirmation must be a whole number from 0 to 65535"},
      {"PasswordResetConfirmation =\n", std::nullopt,
       "line 1: PasswordResetConfirmation must be a whole number from 0 to 65535"},
      {"PasswordResetConfirmation = 12 34\n", std::nullopt,
       "line 1: PasswordResetConfirmation must be a whole number from 0 to 65535"},
      {"PasswordResetConfirmation = 1\nPasswordResetConfirmation = 1\n", std::nullopt,
       "line 2: PasswordResetConfirmation is given twice"},
      {"UpdateUser = Yard Crew\nUpdatePassword = s3cret\n", 0x5A3C, ""},
      {"UpdateUser = a\nUpdateUser = b\n", std::nullopt, "line 2: UpdateUser is given twice"},
      {"UpdatePassword = 1234567890123\n", std::nullopt,
       "line 1: UpdatePassword is longer than 12 characters"},
      {"ResetKey = 1\n", std::nullopt, kNotASetting},
      {"PasswordResetConfirmation 1\n", std::nullopt, kNotASetting},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<HostSettings> settings = ParseHostSettings(c.text, error);
    // A case without a confirmation value expects a refusal, so a value comes back exactly when
    // the case gives one.
    ASSERT_EQ(settings.has_value(), c.confirmation.has_value());
    if (settings) {
      EXPECT_EQ(settings->passwordResetConfirmation, *c.confirmation);
    }
    // Only the case that starts with "UpdateUser = Yard" checks the names; the user name keeps its
    // inner space.
    if (settings && std::string_view(c.text).starts_with("UpdateUser = Yard")) {
      EXPECT_EQ(settings->updateUser, "Yard Crew");
      EXPECT_EQ(settings->updatePassword, "s3cret");
    }
    // A success case expects an empty error, so the parser must leave the string empty when it
    // accepts the text.
    EXPECT_EQ(error, c.error);
  }
}

TEST(HostSettings, AMissingFileIsWrittenWithTheDefaultsAndAnEditedOneIsUsed) {
  test::TempFolder folder;
  const std::filesystem::path file = HostSettingsFile(Paths{folder.path()});
  std::string error;
  // The fresh folder has no settings file yet, so this load takes the path that writes the
  // defaults.
  const std::optional<HostSettings> first = LoadHostSettings(file, error);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->passwordResetConfirmation, TransferEngine::kDefaultPasswordResetConfirmation);
  // The file written holds the default, so it reads back the same.
  const std::optional<HostSettings> again = ParseHostSettings(ReadAll(file), error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->passwordResetConfirmation, TransferEngine::kDefaultPasswordResetConfirmation);

  // The edited file sets two of the three settings and leaves UpdatePassword out.
  std::ofstream(file) << "PasswordResetConfirmation = 0x1357\nUpdateUser = Yard Crew\n";
  const std::optional<HostSettings> edited = LoadHostSettings(file, error);
  ASSERT_TRUE(edited);
  test::FakeHost host;
  Simulator simulator(host, Paths{folder.path()}, ProgramFolder(), nullptr);
  // The edited values reach the controller's transfer settings; the password that was left out
  // gives an empty password buffer.
  simulator.UseSettings(*edited);
  EXPECT_EQ(simulator.controller().Transfers.PasswordResetConfirmation, 0x1357);
  EXPECT_STREQ(simulator.controller().Transfers.UpdateUserName.data(), "Yard Crew");
  EXPECT_EQ(simulator.controller().Transfers.UpdatePassword[0], '\0');

  // A refusal names the file and the line, never the value.
  std::ofstream(file) << "PasswordResetConfirmation = 99999\n";
  EXPECT_FALSE(LoadHostSettings(file, error));
  // The message is the file path in UTF-8 followed by the parser's own line message.
  EXPECT_EQ(error,
            Utf8FromPath(file) +
                ": line 1: PasswordResetConfirmation must be a whole number from 0 to 65535");
}

}  // namespace
}  // namespace zk
