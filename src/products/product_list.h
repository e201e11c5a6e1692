#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/file_system.h"

namespace zk {

// A product's radio address, or for a DCC locomotive its DCC address. 0 is no
// product in every address list.
using ProductAddress = std::uint32_t;

enum ProductKind : std::uint8_t {
  PRODUCT_LOCOMOTIVE = 1,
  PRODUCT_POWER_SUPPLY = 2,
  PRODUCT_CONTROLLER = 3,
  PRODUCT_ACCESSORY_MODULE = 4,
  PRODUCT_DCC_COMMAND_STATION = 6,
  PRODUCT_DCC_LOCOMOTIVE = 7,
};

inline constexpr std::uint8_t CAPABILITY_REPEATER = 0x01;
inline constexpr std::uint8_t CAPABILITY_ACCESSORY_PROGRAM = 0x02;

// One product as the list file stores it (116 bytes). Bytes 0..114 of a radio
// product are exactly what it reports about itself.
struct ProductRecord {
  static constexpr std::size_t kSize = 116;
  static constexpr std::size_t kAddressAt = 0;
  static constexpr std::size_t kKindAt = 4;
  static constexpr std::size_t kModelAt = 5;
  static constexpr std::size_t kNameAt = 37;
  static constexpr std::size_t kPictureNameAt = 69;
  static constexpr std::size_t kPasswordAt = 101;
  static constexpr std::size_t kCapabilitiesAt = 114;
  static constexpr std::size_t kSpareAt = 115;

  ProductAddress Address = 0;
  std::uint8_t Kind = 0;
  std::array<char, 32> Model{};
  std::array<char, 32> Name{};
  std::array<char, 32> PictureName{};
  std::array<char, 13> Password{};
  std::uint8_t Capabilities = 0;
  std::uint8_t Spare = 0;

  // Texts that fill their whole field are cut by one character, so every text
  // in memory is terminated whatever the stored bytes hold.
  static ProductRecord FromBytes(std::span<const std::uint8_t, kSize> bytes);
  void ToBytes(std::span<std::uint8_t, kSize> out) const;

  std::string_view ModelText() const;
  std::string_view NameText() const;
};

// The record the DCC pages add for a new DCC locomotive.
ProductRecord DccLocomotiveRecord(ProductAddress dccAddress);

// Numeric value of a name for the sort: the leading run of digits, spaces,
// tabs, '.' and '-' read from its end; only the part before the last '.'
// counts, '-' flips the sign, saturating at +-32767. 0 without such a run.
int ProductNameValue(std::span<const char> name);

// Signed byte order of two names, at most 32 bytes, the NUL taking part as 0.
int CompareProductNames(std::span<const char> a, std::span<const char> b);

// Flag word of the pending change; bit 0 is ProductListBusy.
inline constexpr std::uint16_t PRODUCT_LIST_BUSY = 0x01;
inline constexpr std::uint16_t PENDING_PASSWORD = 0x02;
inline constexpr std::uint16_t PENDING_PICTURE = 0x04;
inline constexpr std::uint16_t PENDING_NAME = 0x08;
inline constexpr std::uint16_t PENDING_CAPABILITIES = 0x10;

using RepeaterAddresses = std::array<ProductAddress, 4>;

// What a change of the list asks of the rest of the controller.
class ProductListHooks {
 public:
  virtual ~ProductListHooks() = default;
  // A product was removed: the locomotive slot holding it, if any, is freed.
  virtual void FreeLocomotiveSlot(ProductAddress address) = 0;
  // The repeater places changed: the radio engine rebuilds its routes.
  virtual void RebuildRepeaterRoutes(const RepeaterAddresses& repeaters) = 0;
};

// Result of one step of an append or a removal.
enum class ProductListStepResult : std::uint8_t {
  Running,
  Done,
  // The new copy could not be made (no room); the old copy is untouched.
  Failed,
};

// The file "Product List" and the two address lists beside it. The list is
// never held in memory: lookups read records from the file one at a time,
// and every change writes a new copy one record per main-loop pass.
class ProductList {
 public:
  static constexpr const char* kFileName = "Product List";
  static constexpr const char* kFileVersion = "1";
  // The sort keeps one bit per record written; longer lists stay unsorted.
  static constexpr int kMaxSortedRecords = 256;

  ProductList(FileSystem& fs, ProductListHooks& hooks);

  // Creates an empty list when there is none, spinning the file system; of
  // several copies left by an interrupted rewrite it keeps the newest.
  // False when the list could not be created.
  bool ProductListEnsureFile();

  bool ProductListFind(ProductAddress address, ProductRecord& out) const;
  bool ProductListContains(ProductAddress address) const;
  // False for an index at or beyond the number of records.
  bool ProductListReadRecord(int index, ProductRecord& out) const;
  // Records the file really holds: the count field, bounded by the data.
  int ProductListCount() const;
  int ProductListCountKind(std::uint8_t kind) const;
  bool ProductListFindOfKind(std::uint8_t kind, ProductAddress address, ProductRecord& out) const;
  bool ProductListFindNthOfKind(std::uint8_t kind, int n, ProductRecord& out) const;

  void ProductListSetPendingName(ProductAddress address, const char* text);
  void ProductListSetPendingPicture(ProductAddress address, const char* text);
  void ProductListSetPendingPassword(ProductAddress address, const char* text);
  void ProductListSetPendingCapabilities(ProductAddress address, std::uint8_t capabilities);
  // False while an update is still running; it is not restarted.
  bool ProductListStartUpdate();
  // Called by the main loop on every pass while ProductListBusy is set.
  void ProductListUpdateStep();
  bool ProductListBusy() const { return (flags_ & PRODUCT_LIST_BUSY) != 0; }
  std::uint16_t PendingFlags() const { return flags_; }

  // A sort already running is continued, not restarted.
  void ProductListStartSort();
  // True when the sort has finished (or had nothing to do).
  bool ProductListSortStep();

  // Called by the radio engine on every pass until it reports Done or Failed
  // with the same argument. An append ends by placing a repeater-capable
  // product in a free repeater place and sorting the list; a removal ends by
  // freeing the product's locomotive slot and purging the repeater list.
  ProductListStepResult ProductListAppendStep(const ProductRecord& record);
  ProductListStepResult ProductListRemoveStep(ProductAddress address);

  // Starts deleting the whole list; the caller follows the file system's
  // remaining work and then calls ProductListEnsureFile. False when the file
  // system is busy.
  bool ProductListRemoveAll();

  void LastSelectedProductsAdd(ProductAddress address);
  void LastSelectedProductsClear();
  void RepeaterListPurge();
  // The repeater places were changed by hand: the radio routes follow them.
  void RebuildRepeaterRoutes() { hooks_.RebuildRepeaterRoutes(RepeaterList); }

  // Most recent first, 0 for an empty place; not kept in flash.
  std::array<ProductAddress, 6> LastSelectedProducts{};
  // Stored with the configuration, which loads it at start-up.
  RepeaterAddresses RepeaterList{};

 private:
  using RecordBytes = std::array<std::uint8_t, ProductRecord::kSize>;

  // Where the list's data is read from.
  struct Source {
    int index = -1;
    std::uint32_t dataAt = 0;
    std::uint16_t count = 0;
  };

  enum class Owner : std::uint8_t { None, Update, Sort, Append, Remove };

  // One rewrite of the file: a new copy sized for the records it will hold,
  // filled one record per step, then the old copy deleted.
  struct Rewrite {
    Owner owner = Owner::None;
    bool deleting = false;
    Source source;
    std::uint16_t outCount = 0;
    std::uint16_t written = 0;
  };

  enum class UpdateState : std::uint8_t { Idle, Begin, Copy, AfterCopy, Sorting };
  enum class SortState : std::uint8_t { Idle, Begin, Numeric, Text, Finishing };
  enum class EditState : std::uint8_t { Idle, Copy, Settling, Sorting };

  // The old copy while a rewrite of ours is copying (the file system finds
  // nothing while it is being written), otherwise the file found by name.
  Source Open() const;
  void ReadRecord(const Source& source, int i,
                  std::span<std::uint8_t, ProductRecord::kSize> out) const;
  void ReadName(const Source& source, int i, std::span<char, 32> out) const;
  ProductAddress ReadAddress(const Source& source, int i) const;
  int FindIndex(const Source& source, ProductAddress address) const;

  bool FileSystemFree();
  bool RewriteFree(Owner owner) const;
  bool BeginRewrite(Owner owner, const Source& source, std::uint16_t outCount);
  bool WriteChunk(std::span<const std::uint8_t> data);
  bool WriteRecord(std::span<const std::uint8_t, ProductRecord::kSize> record);
  void FinishRewrite();
  bool RewriteSettled();

  void EndUpdate();
  int ChooseNumeric(const Source& source, int& lastValue) const;
  int ChooseText(const Source& source, std::array<char, 32>& lastName) const;
  bool WriteSorted(int index);
  bool AbandonSort();
  bool HasLaterCopy(int index) const;
  void DropStaleCopies();
  void PlaceRepeater(const ProductRecord& record);
  void AfterRemove(ProductAddress address);
  ProductListStepResult EndEdit(ProductListStepResult result);

  FileSystem& fs_;
  ProductListHooks& hooks_;
  Rewrite rewrite_;

  std::uint16_t flags_ = 0;
  ProductAddress pendingAddress_ = 0;
  std::array<char, 32> pendingName_{};
  std::array<char, 32> pendingPicture_{};
  std::array<char, 13> pendingPassword_{};
  std::uint8_t pendingCapabilities_ = 0;
  UpdateState update_ = UpdateState::Idle;

  SortState sort_ = SortState::Idle;
  std::bitset<kMaxSortedRecords> sortWritten_;
  int sortLeft_ = 0;
  int sortLastValue_ = 0;
  bool sortHasLastName_ = false;
  std::array<char, 32> sortLastName_{};

  EditState edit_ = EditState::Idle;
  Owner editOwner_ = Owner::None;
  int editNext_ = 0;
  ProductRecord editRecord_;
  ProductAddress editAddress_ = 0;
};

}  // namespace zk
