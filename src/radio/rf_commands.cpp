/*
 * Turns radio command codes and NAK reason bytes into text for trace lines and error messages.
 * RfCommandName looks a code up in a fixed table of code and name pairs. If the code is not in the
 * table, it writes the code's decimal digits into the caller's four-byte buffer.
 * RfFileTransferErrorText picks a fixed text from the reason byte of a refusal. Every text
 * returned is a string literal, except the digits.
 */
#include "radio/rf_commands.h"

#include <array>

namespace zk {

namespace {

// Names are string literals, so a name returned from the table stays valid for the whole run.
struct NamedCode {
  std::uint8_t code;
  const char* name;
};

// Code 36 and the DCC locomotive codes have no diagnostic name.
constexpr std::array<NamedCode, 35> kNames{{
    {COMMAND_ACKNOWLEDGE_FAIL, "COMMAND_ACKNOWLEDGE_FAIL"},
    {COMMAND_ACKNOWLEDGE_OK, "COMMAND_ACKNOWLEDGE_OK"},
    {COMMAND_TO_CONTROLLING_DEVICE, "COMMAND_TO_CONTROLLING_DEVICE"},
    {COMMAND_PING, "COMMAND_PING"},
    {COMMAND_SET_RF_CHANNEL, "COMMAND_SET_RF_CHANNEL"},
    {COMMAND_TAKE_CONTROL, "COMMAND_TAKE_CONTROL"},
    {COMMAND_RELEASE_CONTROL, "COMMAND_RELEASE_CONTROL"},
    {COMMAND_REPEATER_FORWARD_DATA, "COMMAND_REPEATER_FORWARD_DATA"},
    {COMMAND_FILE_IO_GET_CAPACITY, "COMMAND_FILE_IO_GET_CAPACITY"},
    {COMMAND_FILE_IO_GET_FILE_ID, "COMMAND_FILE_IO_GET_FILE_ID"},
    {COMMAND_FILE_IO_GET_NUMBER_OF_FILES, "COMMAND_FILE_IO_GET_NUMBER_OF_FILES"},
    {COMMAND_FILE_IO_GET_FILE_SIZE, "COMMAND_FILE_IO_GET_FILE_SIZE"},
    {COMMAND_FILE_IO_READ_FILE, "COMMAND_FILE_IO_READ_FILE"},
    {COMMAND_FILE_IO_WRITE_FILE_START, "COMMAND_FILE_IO_WRITE_FILE_START"},
    {COMMAND_FILE_IO_WRITE_FILE_PARTIAL, "COMMAND_FILE_IO_WRITE_FILE_PARTIAL"},
    {COMMAND_FILE_IO_DELETE_FILE, "COMMAND_FILE_IO_DELETE_FILE"},
    {COMMAND_FILE_IO_DELETE_FILE_PROGRESS, "COMMAND_FILE_IO_DELETE_FILE_PROGRESS"},
    {COMMAND_FILE_IO_GET_FILE_NAME, "COMMAND_FILE_IO_GET_FILE_NAME"},
    {COMMAND_INSTALL_SOFTWARE_UPDATE_PROGRAMMER, "COMMAND_INSTALL_SOFTWARE_UPDATE_PROGRAMMER"},
    {COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER, "COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER"},
    {COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT,
     "COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT"},
    {COMMAND_SEARCH_FOR_NEW_PRODUCT, "COMMAND_SEARCH_FOR_NEW_PRODUCT"},
    {COMMAND_GET_PRODUCT_INFORMATION, "COMMAND_GET_PRODUCT_INFORMATION"},
    {COMMAND_FILE_IO_CHECK_IF_BUSY, "COMMAND_FILE_IO_CHECK_IF_BUSY"},
    {COMMAND_UNLINK, "COMMAND_UNLINK"},
    {COMMAND_GET_CONFIGURATION, "COMMAND_GET_CONFIGURATION"},
    {COMMAND_SET_CONFIGURATION, "COMMAND_SET_CONFIGURATION"},
    {COMMAND_RESET_PASSWORD, "COMMAND_RESET_PASSWORD"},
    {COMMAND_STOP_ALL, "COMMAND_STOP_ALL"},
    {COMMAND_SET_DATA, "COMMAND_SET_DATA"},
    {COMMAND_GET_DATA, "COMMAND_GET_DATA"},
    {INTERNET_GET_FILES, "INTERNET_GET_FILES"},
    {INTERNET_GET_STATUS, "INTERNET_GET_STATUS"},
    {COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, "COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE"},
    {COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE, "COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE"},
}};

// Reasons without a text of their own read "Unknown Error".
constexpr std::array<const char*, 15> kNakTexts{
    "Not Controling Dev.",
    "Fail Reset",
    "Fail Bad Data",
    "Fail Faulted",
    "Could Not Read File",
    "Could Not Write File",
    "Could Not Delete File",
    "Storage Busy",
    "Bad Checksum",
    "Not Proper State",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "File In Use",
};

}  // namespace

// Searches all 35 entries in order. The fallback text lives in scratch, so it is valid only while
// that buffer lives, and the next call given the same buffer overwrites it. Four bytes always
// suffice: a uint8 needs at most three digits plus the terminator.
const char* RfCommandName(std::uint8_t code, std::span<char, 4> scratch) {
  for (const NamedCode& named : kNames) {
    if (named.code == code) return named.name;
  }
  std::size_t n = 0;
  // A digit is written only when the code reaches it, so there are no leading zeros: 46 gives
  // '4','6', and 105 gives '1', then 105/10%10 = 0 gives '0', then '5'.
  if (code >= 100) scratch[n++] = static_cast<char>('0' + code / 100);
  if (code >= 10) scratch[n++] = static_cast<char>('0' + code / 10 % 10);
  scratch[n++] = static_cast<char>('0' + code % 10);
  scratch[n] = '\0';
  return scratch.data();
}

// Any reply type other than COMMAND_ACKNOWLEDGE_OK is read as a refusal.
const char* RfFileTransferErrorText(std::uint8_t replyType, std::span<const std::uint8_t> data) {
  if (replyType == COMMAND_ACKNOWLEDGE_OK) return "Bad Data";
  const std::uint8_t reason = data.empty() ? std::uint8_t{kNakNotControllingDevice} : data[0];
  // Reasons 10 to 13 have null texts and reasons from 15 up fall past the table, so both give
  // Unknown Error; reason 14 gives File In Use.
  const char* text = reason < kNakTexts.size() ? kNakTexts[reason] : nullptr;
  return text != nullptr ? text : "Unknown Error";
}

}  // namespace zk
