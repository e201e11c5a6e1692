/*
 * Keeps the product list as one file of fixed-size records that follow a file-system header and a
 * record count, and answers every query by reading that file directly. Each change (field update,
 * append, removal or sort) writes a complete new copy through the shared rewrite_ state.
 * BeginRewrite creates the file and writes the header and count, records are written one per step,
 * and FinishRewrite deletes the old copy only once the announced number of records is in place.
 * The update, sort and edit state machines advance one step per call and wait while the file
 * system is busy or the rewrite belongs to another owner. Until the deletion settles, Open returns
 * the old copy, so reads stay consistent during a rewrite.
 */
#include "products/product_list.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace zk {
namespace {

// Bytes of the record count that sits between the header and the first record; every record offset
// is dataAt + kCountSize + i * kSize.
constexpr std::uint32_t kCountSize = 2;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

template <std::size_t N>
void CopyField(std::span<const std::uint8_t> from, std::size_t at, std::array<char, N>& to) {
  // The size comes from the array type, so each field is copied at its full declared width.
  std::memcpy(to.data(), from.data() + at, N);
  // The last byte is always forced to zero, so the in-memory text holds at most N-1 characters,
  // and ToBytes writes that zero back.
  to[N - 1] = '\0';
}

template <std::size_t N>
void PutField(std::span<std::uint8_t> to, std::size_t at, const std::array<char, N>& from) {
  std::memcpy(to.data() + at, from.data(), N);
}

// The view points into the record's own array, so it is valid only while that record lives.
std::string_view TextOf(std::span<const char> field) {
  return {field.data(), BoundedLength(field)};
}

}  // namespace

// The span's fixed extent makes a buffer of the wrong size a compile error, and each field is read
// at its fixed offset.
ProductRecord ProductRecord::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  ProductRecord r;
  r.Address = GetU32(bytes, kAddressAt);
  r.Kind = bytes[kKindAt];
  CopyField(bytes, kModelAt, r.Model);
  CopyField(bytes, kNameAt, r.Name);
  CopyField(bytes, kPictureNameAt, r.PictureName);
  CopyField(bytes, kPasswordAt, r.Password);
  r.Capabilities = bytes[kCapabilitiesAt];
  r.Spare = bytes[kSpareAt];
  return r;
}

// Writes each field at the same offset FromBytes reads it from, so decoding and re-encoding a
// record keeps its fields, except that the last byte of a text field becomes zero.
void ProductRecord::ToBytes(std::span<std::uint8_t, kSize> out) const {
  PutU32(out, kAddressAt, Address);
  out[kKindAt] = Kind;
  PutField(out, kModelAt, Model);
  PutField(out, kNameAt, Name);
  PutField(out, kPictureNameAt, PictureName);
  PutField(out, kPasswordAt, Password);
  out[kCapabilitiesAt] = Capabilities;
  out[kSpareAt] = Spare;
}

std::string_view ProductRecord::ModelText() const {
  return TextOf(Model);
}
std::string_view ProductRecord::NameText() const {
  return TextOf(Name);
}

// Model and Password keep whatever a default ProductRecord holds.
ProductRecord DccLocomotiveRecord(ProductAddress dccAddress) {
  ProductRecord r;
  r.Address = dccAddress;
  r.Kind = PRODUCT_DCC_LOCOMOTIVE;
  CopyText(r.Name, "No Name");
  CopyText(r.PictureName, "KE Loco");
  return r;
}

// Returns the number formed by the leading run of digits, blanks, dots and minus signs. Digits to
// the right of the leftmost dot are dropped, a minus negates the digits to its right, blanks are
// skipped, and the result is clamped to ±32767. For example, "12.5 Loco" gives 12, "-3" gives -3,
// "1 2" gives 12 and "123456" gives 32767.
int ProductNameValue(std::span<const char> name) {
  const std::size_t length = BoundedLength(name);
  std::size_t run = 0;
  while (run < length) {
    const char c = name[run];
    if (!IsDigit(c) && c != ' ' && c != '\t' && c != '.' && c != '-') break;
    ++run;
  }
  constexpr std::int64_t kLimit = 32767;
  std::int64_t value = 0;
  std::int64_t place = 1;
  // Walks the run from its last character back to its first, so each digit's place value is known
  // when it is added. The loop body never runs when the run is empty.
  for (std::size_t i = run; i-- > 0;) {
    const char c = name[i];
    if (IsDigit(c)) {
      value = std::clamp<std::int64_t>(value + (c - '0') * place, -kLimit, kLimit);
      // Beyond five digits every further non-zero digit saturates anyway.
      place = std::min<std::int64_t>(place * 10, 100000);
    } else if (c == '.') {
      // Reading from the right, everything gathered so far lies to the right of this dot and is
      // discarded.
      value = 0;
      place = 1;
    } else if (c == '-') {
      // Negates only what has been gathered to the right, so in "0-5" the result is -5.
      value = -value;
    }
  }
  return static_cast<int>(value);
}

// Compares at most 32 bytes as signed values and treats bytes past a span's end as zero. A byte
// above 0x7F is negative, so it sorts below plain ASCII and below the end of the text.
int CompareProductNames(std::span<const char> a, std::span<const char> b) {
  for (std::size_t i = 0; i < 32; ++i) {
    const auto ca = static_cast<std::int8_t>(i < a.size() ? a[i] : 0);
    const auto cb = static_cast<std::int8_t>(i < b.size() ? b[i] : 0);
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both names end here, so they are equal.
    if (ca == 0) return 0;
  }
  // The first 32 bytes match with no terminator, and such names count as equal.
  return 0;
}

// Only references are kept, so fs and hooks must outlive the list.
ProductList::ProductList(FileSystem& fs, ProductListHooks& hooks) : fs_(fs), hooks_(hooks) {}

// ---------------------------------------------------------------------------
// Reading

ProductList::Source ProductList::Open() const {
  // During a rewrite, readers keep seeing the old copy until its deletion has been requested.
  if (rewrite_.owner != Owner::None && !rewrite_.deleting) return rewrite_.source;
  Source s;
  s.index = fs_.FsFindFile(kFileName);
  if (s.index < 0) return s;
  s.dataAt = static_cast<std::uint32_t>(fs_.FsHeaderLength(s.index));
  const std::uint32_t length = fs_.FsFileLength(s.index);
  // A file too short to hold the count returns the index and offset it found, without reading a
  // count.
  if (length < s.dataAt + kCountSize) return s;
  std::array<std::uint8_t, kCountSize> count{};
  fs_.FsReadFile(s.index, s.dataAt, count);
  // A count larger than the file holds is damage: only whole records count.
  const std::uint32_t fits = (length - s.dataAt - kCountSize) / ProductRecord::kSize;
  // For example, if a file holds 2.5 records past the count field, fits is 2, so a stored count of
  // 7 is read as 2.
  s.count = static_cast<std::uint16_t>(std::min<std::uint32_t>(GetU16(count, 0), fits));
  return s;
}

void ProductList::ReadRecord(const Source& source, int i,
                             std::span<std::uint8_t, ProductRecord::kSize> out) const {
  // The offset is the data start, plus the count field, plus i whole records.
  fs_.FsReadFile(source.index,
                 source.dataAt + kCountSize + static_cast<std::uint32_t>(i) * ProductRecord::kSize,
                 out);
}

// Reads only the 32-byte name field of record i, not the whole record.
void ProductList::ReadName(const Source& source, int i, std::span<char, 32> out) const {
  std::array<std::uint8_t, 32> bytes{};
  fs_.FsReadFile(source.index,
                 source.dataAt + kCountSize + static_cast<std::uint32_t>(i) * ProductRecord::kSize +
                     ProductRecord::kNameAt,
                 bytes);
  std::memcpy(out.data(), bytes.data(), out.size());
}

// Reads the four bytes at the start of record i, without the rest of the record.
ProductAddress ProductList::ReadAddress(const Source& source, int i) const {
  std::array<std::uint8_t, 4> bytes{};
  fs_.FsReadFile(source.index,
                 source.dataAt + kCountSize + static_cast<std::uint32_t>(i) * ProductRecord::kSize,
                 bytes);
  return GetU32(bytes, 0);
}

// A linear scan that returns the first record with the address; later records with the same
// address are never returned.
int ProductList::FindIndex(const Source& source, ProductAddress address) const {
  if (source.index < 0) return -1;
  for (int i = 0; i < source.count; ++i) {
    if (ReadAddress(source, i) == address) return i;
  }
  return -1;
}

bool ProductList::ProductListFind(ProductAddress address, ProductRecord& out) const {
  const Source s = Open();
  const int i = FindIndex(s, address);
  if (i < 0) return false;
  RecordBytes bytes{};
  ReadRecord(s, i, bytes);
  out = ProductRecord::FromBytes(bytes);
  return true;
}

bool ProductList::ProductListContains(ProductAddress address) const {
  return FindIndex(Open(), address) >= 0;
}

// Index is a position in file order, which follows the last sort.
bool ProductList::ProductListReadRecord(int index, ProductRecord& out) const {
  const Source s = Open();
  if (s.index < 0 || index < 0 || index >= s.count) return false;
  RecordBytes bytes{};
  ReadRecord(s, index, bytes);
  out = ProductRecord::FromBytes(bytes);
  return true;
}

int ProductList::ProductListCount() const {
  const Source s = Open();
  return s.index < 0 ? 0 : s.count;
}

// Reads a single kind byte per record instead of whole records.
int ProductList::ProductListCountKind(std::uint8_t kind) const {
  const Source s = Open();
  if (s.index < 0) return 0;
  int n = 0;
  for (int i = 0; i < s.count; ++i) {
    std::array<std::uint8_t, 1> k{};
    fs_.FsReadFile(s.index,
                   s.dataAt + kCountSize + static_cast<std::uint32_t>(i) * ProductRecord::kSize +
                       ProductRecord::kKindAt,
                   k);
    if (k[0] == kind) ++n;
  }
  return n;
}

bool ProductList::ProductListFindOfKind(std::uint8_t kind, ProductAddress address,
                                        ProductRecord& out) const {
  const Source s = Open();
  if (s.index < 0) return false;
  for (int i = 0; i < s.count; ++i) {
    RecordBytes bytes{};
    ReadRecord(s, i, bytes);
    if (bytes[ProductRecord::kKindAt] == kind && GetU32(bytes, 0) == address) {
      out = ProductRecord::FromBytes(bytes);
      return true;
    }
  }
  return false;
}

// n counts from zero among records of that kind, in file order.
bool ProductList::ProductListFindNthOfKind(std::uint8_t kind, int n, ProductRecord& out) const {
  const Source s = Open();
  if (s.index < 0 || n < 0) return false;
  for (int i = 0; i < s.count; ++i) {
    RecordBytes bytes{};
    ReadRecord(s, i, bytes);
    if (bytes[ProductRecord::kKindAt] != kind) continue;
    if (n-- == 0) {
      out = ProductRecord::FromBytes(bytes);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Rewriting

// An idle state with a request not yet taken up is not idle: one service
// step, the one the main loop would run next, takes it up.
bool ProductList::FileSystemFree() {
  return fs_.State() == FsState::Idle && fs_.FsService() == 0;
}

// Lets an owner continue its own rewrite while keeping every other owner out.
bool ProductList::RewriteFree(Owner owner) const {
  return rewrite_.owner == Owner::None || rewrite_.owner == owner;
}

bool ProductList::BeginRewrite(Owner owner, const Source& source, std::uint16_t outCount) {
  // For example, a 40-byte header and 3 records give 40 + 2 + 3 * kSize.
  const std::uint32_t size =
      source.dataAt + kCountSize + static_cast<std::uint32_t>(outCount) * ProductRecord::kSize;
  // A refused copy must leave the old one alone: it is the only copy.
  if (fs_.FsCreateFile(size) != kFsOk) return false;
  // Writes may not start until the file system has finished creating the file.
  fs_.FsServiceUntilIdle();
  // Set before the first write, so a failure in WriteChunk can reset it.
  rewrite_ = Rewrite{owner, false, source, outCount, 0};
  std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
  // The header is copied unchanged from the old copy, so the new copy keeps the same name and
  // version.
  const auto headerBytes = std::span(header).first(source.dataAt);
  fs_.FsReadFile(source.index, 0, headerBytes);
  std::array<std::uint8_t, kCountSize> count{};
  PutU16(count, 0, outCount);
  // If either write fails, WriteChunk has already remounted the file system and cleared rewrite_.
  return WriteChunk(headerBytes) && WriteChunk(count);
}

bool ProductList::WriteChunk(std::span<const std::uint8_t> data) {
  if (fs_.FsWriteFile(data) != kFsOk) {
    // Nothing else may leave the file system stuck half way through a file.
    fs_.FsRemount();
    rewrite_ = Rewrite{};
    return false;
  }
  // Each chunk is completed before returning, so one step writes one whole record.
  fs_.FsServiceUntilIdle();
  return true;
}

bool ProductList::WriteRecord(std::span<const std::uint8_t, ProductRecord::kSize> record) {
  if (!WriteChunk(record)) return false;
  ++rewrite_.written;
  return true;
}

void ProductList::FinishRewrite() {
  // A copy short of the records it announced is never committed.
  if (rewrite_.written != rewrite_.outCount) {
    fs_.FsRemount();
    rewrite_ = Rewrite{};
    return;
  }
  // The deletion is only requested here. Ownership stays with the rewrite until RewriteSettled
  // sees the file system idle.
  fs_.FsDeleteFile(rewrite_.source.index);
  // Makes Open look the file up by name again instead of returning the old copy.
  rewrite_.deleting = true;
}

// The old copy's deletion is done when the file system is idle again; until
// then nothing can be found by name.
bool ProductList::RewriteSettled() {
  if (!FileSystemFree()) return false;
  rewrite_ = Rewrite{};
  return true;
}

// ---------------------------------------------------------------------------
// Pending change and update writer

void ProductList::ProductListSetPendingName(ProductAddress address, const char* text) {
  // Every pending change shares one address, so setting a change for another address moves the
  // earlier pending changes to that address too.
  pendingAddress_ = address;
  // Clearing the field first means that copying its full width into the record carries no leftover
  // bytes from an earlier text.
  pendingName_.fill('\0');
  CopyText(pendingName_, text);
  flags_ |= PENDING_NAME;
}

void ProductList::ProductListSetPendingPicture(ProductAddress address, const char* text) {
  pendingAddress_ = address;
  pendingPicture_.fill('\0');
  CopyText(pendingPicture_, text);
  flags_ |= PENDING_PICTURE;
}

void ProductList::ProductListSetPendingPassword(ProductAddress address, const char* text) {
  pendingAddress_ = address;
  pendingPassword_.fill('\0');
  CopyText(pendingPassword_, text);
  flags_ |= PENDING_PASSWORD;
}

void ProductList::ProductListSetPendingCapabilities(ProductAddress address,
                                                    std::uint8_t capabilities) {
  pendingAddress_ = address;
  pendingCapabilities_ = capabilities;
  flags_ |= PENDING_CAPABILITIES;
}

bool ProductList::ProductListStartUpdate() {
  // Restarting would abandon a copy half written.
  if (ProductListBusy()) return false;
  // The update runs only through later calls to ProductListUpdateStep.
  flags_ |= PRODUCT_LIST_BUSY;
  update_ = UpdateState::Begin;
  return true;
}

// Changes not applied (no record had the address) end with the update, so
// they can never reach the product of a later update.
void ProductList::EndUpdate() {
  // Clears every flag, both busy and pending, so leftover changes are dropped.
  flags_ = 0;
  update_ = UpdateState::Idle;
}

void ProductList::ProductListUpdateStep() {
  switch (update_) {
    case UpdateState::Idle:
      return;
    case UpdateState::Begin: {
      // Waits while another owner or a busy file system holds the file.
      if (!FileSystemFree() || !RewriteFree(Owner::Update)) return;
      const Source s = Open();
      // With no file, or a copy that cannot start, the update ends and its pending changes are
      // dropped.
      if (s.index < 0 || !BeginRewrite(Owner::Update, s, s.count)) {
        EndUpdate();
        return;
      }
      update_ = UpdateState::Copy;
      return;
    }
    case UpdateState::Copy: {
      // Checked before reading, so a list with no records finishes on its first Copy step.
      if (rewrite_.written == rewrite_.outCount) {
        FinishRewrite();
        update_ = UpdateState::AfterCopy;
        return;
      }
      RecordBytes r{};
      ReadRecord(rewrite_.source, rewrite_.written, r);
      // Password, picture and capabilities reach only the first matching record, because their
      // flags are cleared below. The name reaches every matching record.
      if (GetU32(r, ProductRecord::kAddressAt) == pendingAddress_) {
        if ((flags_ & PENDING_PASSWORD) != 0) {
          std::memcpy(&r[ProductRecord::kPasswordAt], pendingPassword_.data(),
                      pendingPassword_.size());
        }
        if ((flags_ & PENDING_PICTURE) != 0) {
          std::memcpy(&r[ProductRecord::kPictureNameAt], pendingPicture_.data(),
                      pendingPicture_.size());
        }
        if ((flags_ & PENDING_NAME) != 0) {
          std::memcpy(&r[ProductRecord::kNameAt], pendingName_.data(), pendingName_.size());
        }
        if ((flags_ & PENDING_CAPABILITIES) != 0)
          r[ProductRecord::kCapabilitiesAt] = pendingCapabilities_;
        // The name stays pending: it asks for the sort that follows.
        flags_ &= static_cast<std::uint16_t>(
            ~(PENDING_PASSWORD | PENDING_PICTURE | PENDING_CAPABILITIES));
      }
      // A failed write leaves the old copy as the list and ends the update.
      if (!WriteRecord(r)) EndUpdate();
      return;
    }
    case UpdateState::AfterCopy:
      // Waits for the old copy's deletion before a sort can find the file by name.
      if (!RewriteSettled()) return;
      if ((flags_ & PENDING_NAME) != 0) {
        flags_ &= static_cast<std::uint16_t>(~PENDING_NAME);
        ProductListStartSort();
        update_ = UpdateState::Sorting;
      } else {
        EndUpdate();
      }
      return;
    case UpdateState::Sorting:
      // ProductListSortStep returns true once the sort has finished or given up.
      if (ProductListSortStep()) EndUpdate();
      return;
  }
}

// ---------------------------------------------------------------------------
// Sort: names beginning with a digit first, by numeric value, then the others
// in signed byte order; each pass writes the smallest record not yet written.

void ProductList::ProductListStartSort() {
  // Does nothing while a sort is running, so several requests result in one sort.
  if (sort_ == SortState::Idle) sort_ = SortState::Begin;
}

// The pick's value becomes the new lower bound.
int ProductList::ChooseNumeric(const Source& source, int& lastValue) const {
  // Scans every unwritten record for each pick, so a full sort reads each name about count times.
  int best = -1;
  int bestValue = 0;
  for (int i = 0; i < source.count; ++i) {
    if (sortWritten_[static_cast<std::size_t>(i)]) continue;
    std::array<char, 32> name{};
    ReadName(source, i, name);
    if (!IsDigit(name[0])) continue;
    // Negative values, as from "0-5", sort as zero.
    const int value = std::max(0, ProductNameValue(name));
    // Values may equal the bound, so every record with the same value is still written.
    if (value < lastValue) continue;
    // On equal values the record later in the file goes first.
    if (best < 0 || value <= bestValue) {
      best = i;
      bestValue = value;
    }
  }
  if (best >= 0) lastValue = bestValue;
  return best;
}

// The pick's name becomes the new lower bound.
int ProductList::ChooseText(const Source& source, std::array<char, 32>& lastName) const {
  int best = -1;
  std::array<char, 32> bestName{};
  for (int i = 0; i < source.count; ++i) {
    // The bitset holds every record already written, so no record is picked twice.
    if (sortWritten_[static_cast<std::size_t>(i)]) continue;
    std::array<char, 32> name{};
    ReadName(source, i, name);
    if (IsDigit(name[0])) continue;
    // The first pass has no lower bound: a name with a byte above 0x7F sorts
    // below the empty name and would otherwise never be written.
    if (sortHasLastName_ && CompareProductNames(name, lastName) < 0) continue;
    // Equal names are allowed, and the later record in the file wins, as in the numeric pass.
    if (best < 0 || CompareProductNames(name, bestName) <= 0) {
      best = i;
      bestName = name;
    }
  }
  if (best >= 0) lastName = bestName;
  return best;
}

// Copies record index unchanged from the old copy and marks it written.
bool ProductList::WriteSorted(int index) {
  RecordBytes r{};
  ReadRecord(rewrite_.source, index, r);
  if (!WriteRecord(r)) return false;
  sortWritten_.set(static_cast<std::size_t>(index));
  --sortLeft_;
  return true;
}

// A failed write has remounted the file system and dropped the new copy.
bool ProductList::AbandonSort() {
  // Returns true so callers treat the sort as over and do not step it again.
  sort_ = SortState::Idle;
  return true;
}

// Returns false while more steps are needed, and true once the sort has finished or been dropped.
bool ProductList::ProductListSortStep() {
  switch (sort_) {
    case SortState::Idle:
      return true;
    case SortState::Begin: {
      if (!FileSystemFree() || !RewriteFree(Owner::Sort)) return false;
      const Source s = Open();
      // More records than the written-bitset can mark cannot be sorted, so the sort is skipped and
      // reported as done.
      if (s.index < 0 || s.count > kMaxSortedRecords || !BeginRewrite(Owner::Sort, s, s.count)) {
        sort_ = SortState::Idle;
        return true;
      }
      sortWritten_.reset();
      sortLeft_ = s.count;
      // Zero is the lowest value ChooseNumeric can return, so the first numeric pass has no real
      // bound.
      sortLastValue_ = 0;
      sortHasLastName_ = false;
      sort_ = SortState::Numeric;
      return false;
    }
    case SortState::Numeric: {
      // The pick is always the smallest left, so a pass that finds none ends
      // the phase: every record of the phase has been written.
      const int pick = sortLeft_ > 0 ? ChooseNumeric(rewrite_.source, sortLastValue_) : -1;
      if (pick < 0) {
        sort_ = SortState::Text;
        return false;
      }
      return WriteSorted(pick) ? false : AbandonSort();
    }
    case SortState::Text: {
      // Once sortLeft_ reaches zero, no scan is needed and the copy is committed.
      const int pick = sortLeft_ > 0 ? ChooseText(rewrite_.source, sortLastName_) : -1;
      if (pick < 0) {
        FinishRewrite();
        sort_ = SortState::Finishing;
        return false;
      }
      // Set before the write, so every pass after the first is bounded by the last name written.
      sortHasLastName_ = true;
      return WriteSorted(pick) ? false : AbandonSort();
    }
    case SortState::Finishing:
      // The sort is reported done only once the old copy's deletion has settled.
      if (!RewriteSettled()) return false;
      sort_ = SortState::Idle;
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Append and removal, run by the radio engine

ProductListStepResult ProductList::EndEdit(ProductListStepResult result) {
  // Append and removal share edit_, so clearing it lets either run next.
  edit_ = EditState::Idle;
  editOwner_ = Owner::None;
  return result;
}

void ProductList::PlaceRepeater(const ProductRecord& record) {
  // Only repeater-capable products with a non-zero address are placed.
  if ((record.Capabilities & CAPABILITY_REPEATER) == 0 || record.Address == 0) return;
  // An address already in the list is left where it is.
  if (std::find(RepeaterList.begin(), RepeaterList.end(), record.Address) != RepeaterList.end()) {
    return;
  }
  // The third and fourth places are chosen on the repeater page only.
  if (RepeaterList[0] == 0) {
    RepeaterList[0] = record.Address;
  } else if (RepeaterList[1] == 0) {
    RepeaterList[1] = record.Address;
  } else {
    return;
  }
  // Routes are rebuilt only when a place has actually changed.
  hooks_.RebuildRepeaterRoutes(RepeaterList);
}

void ProductList::AfterRemove(ProductAddress address) {
  hooks_.FreeLocomotiveSlot(address);
  // Drops any repeater whose address is no longer in the file, then rebuilds routes from what
  // remains.
  RepeaterListPurge();
  hooks_.RebuildRepeaterRoutes(RepeaterList);
}

ProductListStepResult ProductList::ProductListAppendStep(const ProductRecord& record) {
  // While a removal is in progress, an append just waits, and the caller keeps calling.
  if (edit_ != EditState::Idle && editOwner_ != Owner::Append)
    return ProductListStepResult::Running;
  switch (edit_) {
    case EditState::Idle: {
      if (!FileSystemFree() || !RewriteFree(Owner::Append)) return ProductListStepResult::Running;
      const Source s = Open();
      if (s.index < 0) {
        // With no file, an empty one is created and Running is returned, so the next call starts
        // the append.
        return ProductListEnsureFile() ? ProductListStepResult::Running
                                       : ProductListStepResult::Failed;
      }
      // A count of UINT16_MAX cannot grow inside the 16-bit count field.
      if (s.count == UINT16_MAX || !BeginRewrite(Owner::Append, s, s.count + 1)) {
        return ProductListStepResult::Failed;
      }
      // Keeps a copy of the record, so later calls need not pass the same one.
      editRecord_ = record;
      editNext_ = 0;
      editOwner_ = Owner::Append;
      edit_ = EditState::Copy;
      return ProductListStepResult::Running;
    }
    case EditState::Copy: {
      RecordBytes r{};
      // The new record is written after every old record, and the sort that follows moves it into
      // place.
      const bool last = editNext_ == rewrite_.source.count;
      if (last) {
        editRecord_.ToBytes(r);
      } else {
        ReadRecord(rewrite_.source, editNext_++, r);
      }
      if (!WriteRecord(r)) return EndEdit(ProductListStepResult::Failed);
      if (last) {
        FinishRewrite();
        edit_ = EditState::Settling;
      }
      return ProductListStepResult::Running;
    }
    case EditState::Settling:
      if (!RewriteSettled()) return ProductListStepResult::Running;
      // Repeater placement happens only after the new copy is committed.
      PlaceRepeater(editRecord_);
      ProductListStartSort();
      edit_ = EditState::Sorting;
      return ProductListStepResult::Running;
    case EditState::Sorting:
      if (!ProductListSortStep()) return ProductListStepResult::Running;
      return EndEdit(ProductListStepResult::Done);
  }
  return ProductListStepResult::Running;
}

ProductListStepResult ProductList::ProductListRemoveStep(ProductAddress address) {
  // While an append is in progress, a removal just waits.
  if (edit_ != EditState::Idle && editOwner_ != Owner::Remove)
    return ProductListStepResult::Running;
  switch (edit_) {
    case EditState::Idle: {
      if (!FileSystemFree() || !RewriteFree(Owner::Remove)) return ProductListStepResult::Running;
      const Source s = Open();
      int matches = 0;
      // With no file the loop never runs, so removal ends as a no-op that still frees the slot and
      // purges the repeaters.
      for (int i = 0; s.index >= 0 && i < s.count; ++i) {
        if (ReadAddress(s, i) == address) ++matches;
      }
      // Nothing to take out: the file stays as it is.
      if (matches == 0) {
        AfterRemove(address);
        return ProductListStepResult::Done;
      }
      // Every record with the address is dropped, so the new count subtracts all matches.
      if (!BeginRewrite(Owner::Remove, s, static_cast<std::uint16_t>(s.count - matches))) {
        return ProductListStepResult::Failed;
      }
      editAddress_ = address;
      editNext_ = 0;
      editOwner_ = Owner::Remove;
      edit_ = EditState::Copy;
      return ProductListStepResult::Running;
    }
    case EditState::Copy: {
      const Source& s = rewrite_.source;
      while (editNext_ < s.count && ReadAddress(s, editNext_) == editAddress_) ++editNext_;
      if (editNext_ == s.count) {
        FinishRewrite();
        edit_ = EditState::Settling;
        return ProductListStepResult::Running;
      }
      RecordBytes r{};
      ReadRecord(s, editNext_++, r);
      if (!WriteRecord(r)) return EndEdit(ProductListStepResult::Failed);
      return ProductListStepResult::Running;
    }
    case EditState::Settling:
      if (!RewriteSettled()) return ProductListStepResult::Running;
      AfterRemove(editAddress_);
      return EndEdit(ProductListStepResult::Done);
    case EditState::Sorting:
      break;
  }
  return ProductListStepResult::Running;
}

// ---------------------------------------------------------------------------
// The whole file

bool ProductList::HasLaterCopy(int index) const {
  // Compares header field 0 of each later file in the table with the list's file name.
  for (int i = index + 1; i < fs_.FsFileCount(); ++i) {
    std::array<char, 32> name{};
    fs_.FsGetHeaderField(i, 0, name);
    if (std::string_view(name.data()) == kFileName) return true;
  }
  return false;
}

// A stop after a rewrite committed its new copy but before the old copy's
// deletion was committed leaves the old copy in front, where lookups find it
// and the next rewrites would alternate between the two. The copy furthest
// back in the table is the newest: deleting the others finishes the rewrite.
void ProductList::DropStaleCopies() {
  // Deletes the earliest copy again and again until no later copy exists, which leaves only the
  // last one. It stops at the first deletion that fails.
  for (int first = fs_.FsFindFile(kFileName); first >= 0 && HasLaterCopy(first);
       first = fs_.FsFindFile(kFileName)) {
    if (fs_.FsDeleteFile(first) != kFsOk) return;
    fs_.FsServiceUntilIdle();
  }
}

bool ProductList::ProductListEnsureFile() {
  // While a rewrite runs, the old copy exists and belongs to that rewrite, so nothing here may
  // touch it.
  if (rewrite_.owner != Owner::None) return true;
  fs_.FsServiceUntilIdle();
  if (!FileSystemFree()) return false;
  DropStaleCopies();
  if (fs_.FsFindFile(kFileName) >= 0) return true;
  // The buffer starts zeroed, so the new file's count is zero.
  std::array<std::uint8_t, FileSystem::kHeaderWindow + kCountSize> file{};
  const int headerLength = FileSystem::FsBuildHeader(
      std::span(file).first(FileSystem::kHeaderWindow), kFileName, kFileName, kFileVersion);
  if (headerLength < 0) return false;
  const auto size = static_cast<std::uint32_t>(headerLength) + kCountSize;
  if (fs_.FsCreateFile(size) != kFsOk) return false;
  fs_.FsServiceUntilIdle();
  // A failed write is remounted, so the file system is not left stuck with a half-written file.
  if (fs_.FsWriteFile(std::span(file).first(size)) != kFsOk) {
    fs_.FsRemount();
    return false;
  }
  fs_.FsServiceUntilIdle();
  return true;
}

bool ProductList::ProductListRemoveAll() {
  // Refused during a rewrite, because its old copy is still in use.
  if (!FileSystemFree() || rewrite_.owner != Owner::None) return false;
  const int index = fs_.FsFindFile(kFileName);
  if (index < 0) return true;
  // Requests the deletion only. The address lists keep their entries.
  return fs_.FsDeleteFile(index) == kFsOk;
}

// ---------------------------------------------------------------------------
// Address lists

void ProductList::LastSelectedProductsAdd(ProductAddress address) {
  // Zero is never stored, because it marks an empty slot.
  if (address == 0) return;
  auto& list = LastSelectedProducts;
  // An address already in the list keeps its place and is not moved to the front.
  if (std::find(list.begin(), list.end(), address) != list.end()) return;
  // Shifts every entry one place back and drops the last one. For example, [a, b, c] with d added
  // becomes [d, a, b].
  std::copy_backward(list.begin(), list.end() - 1, list.end());
  list[0] = address;
}

void ProductList::LastSelectedProductsClear() {
  LastSelectedProducts.fill(0);
}

void ProductList::RepeaterListPurge() {
  RepeaterAddresses kept{};
  std::size_t n = 0;
  for (const ProductAddress a : RepeaterList) {
    // Kept addresses are moved to the front in their old order, and the remaining slots stay zero.
    if (a != 0 && ProductListContains(a)) kept[n++] = a;
  }
  RepeaterList = kept;
}

}  // namespace zk
