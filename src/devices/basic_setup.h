#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/page_id.h"
#include "products/product_list.h"

namespace zk {

// What the basic setup page needs of the product it sets up over the radio:
// its configuration items, its store procedure and its picture list. The part
// that controls the product implements it, and its reply handler keeps what
// the reads and writes return.
class ProductSettingsLink {
 public:
  virtual ~ProductSettingsLink() = default;

  // Configuration items 0 (name), 1 (picture file), 2 (password) and 10
  // (master sound volume). A text item is sent as the target holds it.
  virtual void ReadSetting(std::uint8_t item) = 0;
  virtual void WriteSetting(std::uint8_t item) = 0;
  virtual void WriteVolume(std::uint8_t percent) = 0;
  // The volume the product last gave.
  virtual std::uint8_t SettingsVolume() const = 0;
  // 1 once a written item was acknowledged; cleared by the page.
  virtual std::uint8_t& SettingsWritten() = 0;
  // The product's last store status.
  virtual std::uint8_t SettingsStoreStatus() const = 0;

  // `busy` is held until EndSave, which a "Control taken away!" also runs,
  // so a rename, picture choice or save it interrupts never leaves it set.
  virtual void HoldBusy(std::uint8_t& busy) = 0;
  // The store procedure, holding `busy` as HoldBusy does.
  virtual void StartSave(std::uint8_t& busy) = 0;
  virtual void StopSaveStatus() = 0;
  virtual void EndSave() = 0;

  // The product's setup pages are left for elsewhere: its status request
  // and any store status asking end.
  virtual void LeaveSettings() = 0;

  // The picture files on the product: the list, then each one's name.
  virtual void RequestPictureList() = 0;
  virtual void RequestFileName(std::uint8_t fileIndex) = 0;
  // [count][file indexes] once the list arrived, else empty; the mark is
  // cleared by the call.
  virtual std::span<const std::uint8_t> TakePictureList() = 0;
  // The file name asked for, once it arrived, else null; the mark is cleared
  // by the call.
  virtual const char* TakeFileName() = 0;
};

// Flags of the basic setup target.
inline constexpr std::uint8_t kSetupVolumeOffered = 0x04;
inline constexpr std::uint8_t kSetupPictureChoice = 0x08;

// The product the basic setup page works on, filled by the page that opens
// it. The texts are the controlling part's own fields (a DCC locomotive's are
// copies of its product record); `link` is null for a DCC locomotive, which
// has no radio settings of its own.
struct BasicSetupTarget {
  std::uint8_t kind = 0;  // 4 accessory module, 6 DCC command station, 7 DCC locomotive
  std::uint8_t flags = 0;
  ProductAddress address = 0;
  std::span<char> name;
  std::span<char> picture;
  std::span<char> password;
  const std::uint8_t* responding = nullptr;
  ProductSettingsLink* link = nullptr;
  PageId returnPage = kPageMain;
  std::uint8_t volumeMinimum = 20;
  std::uint8_t volumeMaximum = 100;
};

}  // namespace zk
