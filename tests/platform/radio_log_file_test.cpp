/*
 * Tests RadioLogFile. Open empties an existing log and narrows its mode to 0600, creates a missing
 * file with that same mode, and fails when the parent folder is missing. Each RadioPacket call is
 * on disk as one line as soon as the call returns.
 */
#include "platform/radio_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "support/fakes.h"

namespace zk {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RadioLogFile, OwnerOnlyAndEmptiedAtOpenOneLinePerPacket) {
  test::TempFolder temp;
  const std::filesystem::path path = temp.path() / "radio.log";
  {
    std::ofstream old(path);
    old << "an earlier run\n";
  }
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

  RadioLogFile log;
  ASSERT_TRUE(log.Open(path));
  EXPECT_EQ(test::ModeOf(path), 0600u);
  EXPECT_EQ(ReadAll(path), "");

  const std::vector<std::uint8_t> ping = {3};
  // The line reads 1250, then TX for Sent, then the two 32-bit values as eight lowercase hex
  // digits each, then 9, then 1 for the one-byte payload, then that byte as 03.
  log.RadioPacket({1250, RadioDirection::Sent, 0x12345678, 0x00AB0001, 9, ping});
  // On disk at once, for whoever follows the log.
  EXPECT_EQ(ReadAll(path), "1250 TX 12345678 00ab0001 9 1 03\n");

  const std::filesystem::path fresh = temp.path() / "fresh.log";
  RadioLogFile other;
  ASSERT_TRUE(other.Open(fresh));
  EXPECT_EQ(test::ModeOf(fresh), 0600u);
  EXPECT_FALSE(other.Open(temp.path() / "missing" / "radio.log"));
}

}  // namespace
}  // namespace zk
