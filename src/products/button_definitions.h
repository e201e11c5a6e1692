#pragma once

#include <cstddef>
#include <cstdint>

#include "products/product_list.h"
#include "radio/locomotive_replies.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"

namespace zk {

// What a function button does.
enum ButtonTypeValue : std::uint8_t {
  kButtonNone = 0,
  kButtonLight = 1,
  kButtonSound = 2,
  kButtonAction = 3,
};
// The action of an action button (its third parameter).
enum ButtonActionValue : std::uint8_t {
  kActionNotchUp = 0,
  kActionNotchDown = 1,
  kActionSetLoad = 2,
  kActionBrake = 3,
};
// Light buttons with these pictures are the lights that follow the direction.
inline constexpr std::uint16_t kFrontLightIcon = 3;
inline constexpr std::uint16_t kBackLightIcon = 4;

// The buttons a locomotive gets when nobody defined its own.
const ButtonDefinitions& DefaultButtonDefinitions();

// The file that keeps each locomotive's buttons, so that they need not be
// read over the air at every take control: [count] then per locomotive
// [address u32][version u16][16 definitions].
struct UserButtonsFile {
  static constexpr const char* kFileName = "User Defined Buttons";
  static constexpr const char* kFileVersion = "1";
  static constexpr std::size_t kRecordSize = 4 + 2 + kButtonDefinitions * ButtonDefinition::kBytes;
  // A store never makes the count byte say more than this.
  static constexpr std::uint32_t kMaxRecords = 254;

  // The table stored for `address`, when its version is `version`; false
  // (and the table unchanged) when the file, the record or that version is
  // missing. Records that would run past the file's end count as missing.
  static bool Load(const FileSystem& fs, ProductAddress address, std::uint16_t version,
                   ButtonDefinitions& table);
};

// Rewrites "User Defined Buttons" one record per step, as the radio engine's
// local jobs: a new copy sized for the records it will really hold, then the
// old copy deleted. A copy the file system refuses, or one cut short, leaves
// the old file as it was.
class UserButtonsWriter {
 public:
  explicit UserButtonsWriter(FileSystem& fs) : fs_(fs) {}

  // The record of `address` replaced by this table (further records of the
  // same address dropped), or appended; a missing file is made with it.
  TransferJobResult StoreStep(ProductAddress address, std::uint16_t version,
                              const ButtonDefinitions& table);
  // Every record of `address` taken out; no rewrite when there is none.
  TransferJobResult RemoveStep(ProductAddress address);

 private:
  using Record = std::array<std::uint8_t, UserButtonsFile::kRecordSize>;
  struct Source {
    int index = -1;
    std::uint32_t dataAt = 0;
    std::uint32_t count = 0;  // as far as the file holds them
  };
  enum class State : std::uint8_t { Idle, Copy, Settling };

  Source Open() const;
  std::uint32_t Matches(const Source& source, ProductAddress address) const;
  ProductAddress ReadAddress(const Source& source, std::uint32_t i) const;
  bool FileSystemFree();
  bool Begin(const Source& source, std::uint32_t outCount);
  bool Write(std::span<const std::uint8_t> bytes);
  TransferJobResult CopyStep();
  TransferJobResult Fail();

  FileSystem& fs_;
  State state_ = State::Idle;
  Source source_;
  ProductAddress address_ = 0;
  bool storing_ = false;
  bool placed_ = false;
  Record record_{};
  std::uint32_t next_ = 0;
  std::uint32_t outCount_ = 0;
  std::uint32_t written_ = 0;
};

}  // namespace zk
