#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "radio/rf_types.h"
#include "virtual/product_description.h"
#include "virtual/product_file_store.h"

namespace zk {

class SimulatedProduct;
struct ProductCommand;
class ProductReply;

// What every product on a layout does besides its kind's own commands: it
// tells who it is (information pages), keeps its files and lets a
// controller read, write and delete them under software-update control,
// moves to the programming channel and comes home on its own, installs a
// new program, answers the search for new products, and resets its password
// in the window its reset button opens.
//
// Slow work runs on the product's clock: a write first erases room (busy
// polls are refused meanwhile), a delete erases sector by sector and
// reports what is left, and the programmer keeps the product off the air
// while it reprograms itself.
class ProductMaintenance {
 public:
  // The controller's home channel, where a product starts and returns to.
  static constexpr std::uint8_t kHomeChannel = ControllerChannel;
  // Sent away from home, a product goes back after this long with nothing
  // addressed to it: the controller does not tell it when a transfer fails.
  static constexpr std::uint64_t kChannelReturnMs = 2000;
  // A suppressed product does not answer the next search within this time.
  static constexpr std::uint64_t kSuppressMs = 5000;
  // A search answer waits 0..this long, so that two new products do not
  // always answer at once.
  static constexpr std::uint64_t kSearchDelayMaxMs = 150;
  static constexpr std::uint64_t kResetWindowMs = 60'000;
  static constexpr std::uint64_t kProgrammingMs = 30'000;
  // Flash work: erasing one sector, and committing a written file.
  static constexpr std::uint32_t kSectorBytes = 4096;
  static constexpr std::uint64_t kEraseSectorMs = 25;
  static constexpr std::uint64_t kCommitMs = 40;
  // The largest READ_FILE chunk: a direct-mode reply holds 98 data bytes.
  static constexpr std::uint16_t kMaxReadChunk = kRfDirectReplyData;
  static constexpr std::string_view kFirstRevision = "1.00";

  // Registers its commands with `product`, which outlives it.
  ProductMaintenance(SimulatedProduct& product, const ProductDescription& spec);

  // Runs what falls due by `now`: a delayed search answer, the end of a
  // program installation, the way home from another channel.
  void Advance(std::uint64_t now);
  // Power off and on: the update control, a file half written, the search
  // state and the reset window are gone; the files stay.
  void Restart();
  // After a restart with the reset button held: the reset window opens.
  void OpenResetWindow(std::uint64_t now) { resetWindowEnd_ = now + kResetWindowMs; }
  // The programmer runs: nothing is heard or answered.
  bool Silent() const { return programmingEnd_ != 0; }
  // A packet reached the product (before it is handled).
  void Heard(std::uint32_t destination, std::uint64_t now);

  const ProductFileStore& Files() const { return files_; }
  std::uint8_t Capabilities() const { return capabilities_; }
  const std::string& Revision() const { return revision_; }
  bool ResetWindowOpen(std::uint64_t now) const { return now < resetWindowEnd_; }

  // channel, capacity, free, files, revision, programming, resetWindow.
  void Describe(nlohmann::json& state, std::uint64_t now) const;

 private:
  struct Write {
    bool open = false;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct SearchAnswer {
    bool due = false;
    std::uint32_t to = 0;
    std::uint8_t sequence = 0;
    std::uint64_t at = 0;
  };

  void ChangeChannel(const ProductCommand& command, ProductReply& reply);
  void Information(const ProductCommand& command, ProductReply& reply);
  void Capacity(const ProductCommand& command, ProductReply& reply);
  void FileId(const ProductCommand& command, ProductReply& reply);
  void FileCount(const ProductCommand& command, ProductReply& reply);
  void FileSize(const ProductCommand& command, ProductReply& reply);
  void FileName(const ProductCommand& command, ProductReply& reply);
  void ReadFile(const ProductCommand& command, ProductReply& reply);
  void WriteStart(const ProductCommand& command, ProductReply& reply);
  void WritePart(const ProductCommand& command, ProductReply& reply);
  void CheckBusy(const ProductCommand& command, ProductReply& reply);
  void DeleteFile(const ProductCommand& command, ProductReply& reply);
  void DeleteProgress(const ProductCommand& command, ProductReply& reply);
  void TakeForUpdate(const ProductCommand& command, ProductReply& reply);
  void ReleaseForUpdate(const ProductCommand& command, ProductReply& reply);
  void RunProgrammer(const ProductCommand& command, ProductReply& reply);
  void Suppress(const ProductCommand& command, ProductReply& reply);
  void Search(const ProductCommand& command, ProductReply& reply);
  void ResetPassword(const ProductCommand& command, ProductReply& reply);

  // A file command's update handle at data[0]: false, with NAK [0], unless
  // the sender holds the update control with it.
  bool UpdateHandleValid(const ProductCommand& command, ProductReply& reply) const;
  bool Busy() const;
  std::uint16_t SectorsLeftToErase() const;
  // The program part numbers of the model: standard, accessory (null when none).
  const char* ProgramName(bool accessory) const;
  void Install();
  std::uint64_t Now() const;

  SimulatedProduct& product_;
  ProductDescription spec_;
  ProductFileStore files_;
  std::string revision_{kFirstRevision};
  std::uint8_t capabilities_ = 0;

  bool updateHeld_ = false;
  std::uint32_t updater_ = 0;
  std::uint8_t updateHandle_ = 0;
  std::uint8_t updateHandles_ = 0;  // counter, survives restarts
  Write write_;
  std::uint64_t busyUntil_ = 0;
  std::uint16_t eraseSectors_ = 0;
  std::uint64_t eraseStart_ = 0;

  std::uint64_t programmingEnd_ = 0;
  std::string newRevision_;
  bool newAccessory_ = false;

  // Moved off the home channel by a controller, so due to come back; a
  // product the layout places elsewhere stays there.
  bool sentAway_ = false;
  std::uint64_t lastAddressed_ = 0;
  bool suppressed_ = false;
  std::uint64_t suppressedAt_ = 0;
  SearchAnswer searchAnswer_;
  std::uint64_t random_;
  std::uint64_t resetWindowEnd_ = 0;
};

}  // namespace zk
