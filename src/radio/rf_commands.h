#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// Payload byte 0 of a packet: 0 and 1 mark replies, 2 and above are commands.
enum RfCommandCode : std::uint8_t {
  COMMAND_ACKNOWLEDGE_FAIL = 0,
  COMMAND_ACKNOWLEDGE_OK = 1,
  COMMAND_TO_CONTROLLING_DEVICE = 2,
  COMMAND_PING = 3,
  COMMAND_SET_RF_CHANNEL = 13,
  COMMAND_TAKE_CONTROL = 14,
  COMMAND_RELEASE_CONTROL = 15,
  COMMAND_REPEATER_FORWARD_DATA = 16,
  COMMAND_FILE_IO_GET_CAPACITY = 17,
  COMMAND_FILE_IO_GET_FILE_ID = 18,
  COMMAND_FILE_IO_GET_NUMBER_OF_FILES = 19,
  COMMAND_FILE_IO_GET_FILE_SIZE = 20,
  COMMAND_FILE_IO_READ_FILE = 21,
  COMMAND_FILE_IO_WRITE_FILE_START = 22,
  COMMAND_FILE_IO_WRITE_FILE_PARTIAL = 23,
  COMMAND_FILE_IO_DELETE_FILE = 24,
  COMMAND_FILE_IO_DELETE_FILE_PROGRESS = 25,
  COMMAND_FILE_IO_GET_FILE_NAME = 26,
  COMMAND_INSTALL_SOFTWARE_UPDATE_PROGRAMMER = 27,
  COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER = 28,
  COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT = 29,
  COMMAND_SEARCH_FOR_NEW_PRODUCT = 30,
  COMMAND_GET_PRODUCT_INFORMATION = 31,
  COMMAND_FILE_IO_CHECK_IF_BUSY = 32,
  COMMAND_UNLINK = 33,
  COMMAND_GET_CONFIGURATION = 34,
  COMMAND_SET_CONFIGURATION = 35,
  COMMAND_SAVE_CONFIGURATION = 36,
  COMMAND_RESET_PASSWORD = 37,
  COMMAND_STOP_ALL = 38,
  COMMAND_SET_DATA = 39,
  COMMAND_GET_DATA = 40,
  INTERNET_GET_FILES = 41,
  INTERNET_GET_STATUS = 42,
  COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE = 43,
  COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE = 44,
  // Sent to the DCC command station on behalf of a DCC locomotive; like 36
  // they have no diagnostic name.
  COMMAND_DCC_READ_LINK = 46,
  COMMAND_DCC_TAKE_CONTROL = 47,
  COMMAND_DCC_DISSOLVE_LINK = 48,
  COMMAND_DCC_FULL_STATE = 50,
  COMMAND_DCC_SPEED = 51,
  COMMAND_DCC_DIRECTION = 52,
  COMMAND_DCC_FUNCTIONS = 53,
};

// Why a product refused a command: data[0] of a NAK.
enum RfNakCode : std::uint8_t {
  kNakNotControllingDevice = 0,
  kNakFailReset = 1,  // to a PING: the product lost its controller
  kNakBadData = 2,
  kNakFaulted = 3,
  kNakCouldNotReadFile = 4,
  kNakCouldNotWriteFile = 5,
  kNakCouldNotDeleteFile = 6,
  kNakStorageBusy = 7,
  kNakBadChecksum = 8,
  kNakNotProperState = 9,
  kNakBadPassword = 10,
  kNakBadLink = 11,
  kNakBusy = 12,  // a transfer or programming operation is running
  kNakLocomotiveBusy = 13,
  kNakFileInUse = 14,
};

// The diagnostic name of a code, or its decimal number when it has none.
// `scratch` holds the number text; the result points into it or to a constant.
const char* RfCommandName(std::uint8_t code, std::span<char, 4> scratch);

// The text of a failed file-transfer step: "Bad Data" when the product
// acknowledged what it should have refused, else the text of the NAK's
// reason (data[0]; a NAK without data counts as reason 0).
const char* RfFileTransferErrorText(std::uint8_t replyType, std::span<const std::uint8_t> data);

}  // namespace zk
