#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "radio/rf_commands.h"
#include "radio/rf_types.h"

namespace zk {

// How the command set lays out a packet's payload and a command's data.
// Senders build data here and queue it with RfQueueCommand; reply handlers
// read what came back here. Every multi-byte number is least significant
// byte first; a byte a reply did not carry reads as 0, never as what an
// earlier packet left behind.

inline constexpr std::size_t kPasswordField = 13;  // at most 12 characters and the NUL
inline constexpr std::size_t kNameField = 32;      // at most 31 characters and the NUL

// ---- Payloads --------------------------------------------------------------

// A payload read as what it is: a command [code][data...] or a reply
// [1 ACK or 0 NAK][code answered][data...].
struct RfPayload {
  bool reply = false;
  std::uint8_t marker = 0;  // COMMAND_ACKNOWLEDGE_OK or _FAIL, for a reply
  std::uint8_t command = 0;
  std::span<const std::uint8_t> data;
};
// Nothing for a payload too short to hold its marker and code.
std::optional<RfPayload> ReadRfPayload(std::span<const std::uint8_t> payload);

// The data of COMMAND_REPEATER_FORWARD_DATA: [0][final address][command][data...]
// through one repeater, [1][second repeater][final address][command][data...]
// through two.
struct RfForwarded {
  std::uint32_t secondRepeater = 0;  // 0: one repeater
  std::uint32_t finalAddress = 0;
  std::uint8_t command = 0;
  std::span<const std::uint8_t> data;
};
// Nothing when the wrapper is cut short or names no known hop count.
std::optional<RfForwarded> ReadForwarded(std::span<const std::uint8_t> forwardData);

// Reads a received data part by position; bytes past its end read as 0.
class RfDataReader {
 public:
  explicit RfDataReader(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t U8(std::size_t at) const { return at < data_.size() ? data_[at] : 0; }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(U8(at) | (U8(at + 1) << 8));
  }
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(U16(at)) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
  }
  // Whether the bytes at..at + n - 1 all arrived.
  bool Has(std::size_t at, std::size_t n) const { return at + n <= data_.size(); }
  // The text at `at` up to its terminator or the end of the data, cut to
  // field.size() - 1 characters and terminated.
  void Text(std::size_t at, std::span<char> field) const;
  std::size_t Size() const { return data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
};

// ---- Building command data ---------------------------------------------------

// A command's data, built field by field. It holds one byte more than a
// queued command may carry: data that grew past the limit is too long for
// RfQueueCommand, which refuses it, rather than sent cut short.
class RfCommandData {
 public:
  RfCommandData& U8(std::uint8_t value);
  RfCommandData& U16(std::uint16_t value);
  RfCommandData& U32(std::uint32_t value);
  // A text in a fixed field: at most field - 1 characters, NUL-padded.
  RfCommandData& Field(const char* text, std::size_t field);
  // A text item's value: the text, cut to maxChars, and its NUL.
  RfCommandData& Text(const char* text, std::size_t maxChars);

  std::span<const std::uint8_t> Bytes() const { return std::span(bytes_).first(length_); }
  std::size_t Size() const { return length_; }

 private:
  std::array<std::uint8_t, kRfMaxData + 1> bytes_{};
  std::uint8_t length_ = 0;
};

// ---- Control ---------------------------------------------------------------

// COMMAND_TAKE_CONTROL: [ControllerAddress][the product's password, 13-byte
// field]. Locomotives add their link (below).
inline constexpr std::size_t kTakeControlLength = 17;
RfCommandData TakeControlData(std::uint32_t controllerAddress, const char* password);

// A locomotive's TAKE_CONTROL adds the member count and, lead first, each
// member's address and control handle; with the unlink request the count is 1
// and one spare byte follows (19 bytes), asking the locomotive to leave its
// link.
struct LinkMember {
  std::uint32_t address = 0;
  std::uint8_t controlHandle = 0;
};
RfCommandData LocomotiveTakeControlData(std::uint32_t controllerAddress, const char* password,
                                        std::span<const LinkMember> members);
RfCommandData LocomotiveUnlinkTakeControlData(std::uint32_t controllerAddress,
                                              const char* password);

// A TAKE_CONTROL acknowledgement, as every kind sends it: [the device that
// controlled the product until now][control handle][the product's state...].
struct TakeControlAck {
  // kRfBroadcastAddress when nobody did, or the reply did not say.
  std::uint32_t previousController = kRfBroadcastAddress;
  std::uint8_t controlHandle = 0;
  std::span<const std::uint8_t> state;
};
TakeControlAck ReadTakeControlAck(std::span<const std::uint8_t> data);

// The device that controlled the product until now is told it lost it with
// COMMAND_RELEASE_CONTROL [product address] (kind 3, route 0, not
// replaceable), unless that was this controller or nobody.
bool TellPreviousController(const TakeControlAck& ack, std::uint32_t controllerAddress);
RfCommandData ReleaseControlData(std::uint32_t productAddress);

// ---- Data and configuration items -----------------------------------------

// COMMAND_SET_DATA and COMMAND_SET_CONFIGURATION: [handle][item], then the value.
RfCommandData ItemWrite(std::uint8_t controlHandle, std::uint8_t item);
// COMMAND_GET_DATA and COMMAND_GET_CONFIGURATION: [item]; the answer is
// [item][value...].
RfCommandData ItemRead(std::uint8_t item);

struct ItemReply {
  std::uint8_t item = 0;
  std::span<const std::uint8_t> value;
};
std::optional<ItemReply> ReadItemReply(std::span<const std::uint8_t> data);

// COMMAND_SAVE_CONFIGURATION: [handle][0] makes the product store its
// settings; [handle][1] asks how the store goes, answered by ACK [1][status].
enum class SaveRequest : std::uint8_t { Store = 0, Status = 1 };
RfCommandData SaveConfigurationData(std::uint8_t controlHandle, SaveRequest request);
std::optional<std::uint8_t> ReadStoreStatus(std::span<const std::uint8_t> ackData);

// Locomotive run-time items written with COMMAND_SET_DATA.
enum LocomotiveSetItem : std::uint8_t {
  kLocoSetState = 0,      // [speed u16][direction][functions u16][user load]
  kLocoSetFunction = 1,   // [function][1 on, 0 off]
  kLocoSetDirection = 2,  // [0][direction bit 0]
  kLocoSetSpeed = 3,      // [speed u16]
  kLocoSetMotorTest = 4,  // starts the motor measurement
  kLocoSetUserLoad = 5,   // [load]
  // The accessory program's output word, bit n for screen button n.
  kLocoSetAccessoryOutputs = 100,  // [word low][0]
};
// Locomotive run-time items read with COMMAND_GET_DATA.
enum LocomotiveGetItem : std::uint8_t {
  kLocoGetSoundFiles = 0,
  kLocoGetLightFiles = 1,
  kLocoGetPictureFiles = 2,
  kLocoGetMotorTest = 3,
  kLocoGetLink = 4,
  kLocoGetAccessoryOutputs = 100,  // [word u16]
};
// The full state a locomotive gets when it holds none of its own (8 bytes).
RfCommandData LocomotiveStateData(std::uint8_t controlHandle, std::int32_t speed,
                                  std::uint8_t direction, std::uint16_t functions,
                                  std::uint8_t userLoad);

// ---- DCC locomotives, driven through the command station ------------------

// Command 47: [DCC address u16][ControllerAddress][count][count x (DCC address
// u16, handle)], lead first; no password. The unlink request is count 1 with
// no member following (7 bytes).
RfCommandData DccTakeControlData(std::uint16_t dccAddress, std::uint32_t controllerAddress,
                                 std::span<const LinkMember> members);
RfCommandData DccUnlinkTakeControlData(std::uint16_t dccAddress, std::uint32_t controllerAddress);
// Commands 48, 51, 52 and 53 start [handle][DCC address u16], the value follows.
RfCommandData DccLocomotiveData(std::uint8_t controlHandle, std::uint16_t dccAddress);
// Command 50, the state of a locomotive the station holds none of (8 bytes):
// [DCC address u16][handle][speed u16][direction][functions u16].
RfCommandData DccStateData(std::uint16_t dccAddress, std::uint8_t controlHandle, std::int32_t speed,
                           std::uint8_t direction, std::uint16_t functions);

// ---- Product information -------------------------------------------------

// COMMAND_GET_PRODUCT_INFORMATION [page]: the identity pages every product
// answers, by their length.
inline constexpr std::array<std::uint8_t, 3> kInformationPageLength{69, 46, 39};

// Page 2 as the information pages show it: each text cut so that its
// terminator fits its field. `arrived` is set by every reply and cleared by
// the page that shows it.
struct ProductInfo {
  std::array<char, 13> programName{};
  std::array<char, 6> programRevision{};
  std::array<char, 15> hardwareName{};
  std::array<char, 5> hardwareRevision{};
  bool arrived = false;
};
void ReadProductInfo(std::span<const std::uint8_t> page2, ProductInfo& info);

}  // namespace zk
