#include "virtual/product_maintenance.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "products/product_list.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"
#include "virtual/simulated_product.h"

namespace zk {

namespace {

constexpr std::size_t kMaxPassword = kPasswordField - 1;
// COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE: [controller u32][password, 13].
constexpr std::size_t kUpdatePasswordAt = 4;
constexpr std::size_t kUpdateTakeData = kUpdatePasswordAt + kPasswordField;
// COMMAND_RESET_PASSWORD: [1] asks who is ready, [1][confirmation u16] resets.
constexpr std::uint8_t kResetSelector = 1;
constexpr std::size_t kResetData = 3;
constexpr std::size_t kResetTextField = 32;

// The text at data[at], up to its terminator, the end of the data or `limit`.
std::string TextAt(std::span<const std::uint8_t> data, std::size_t at, std::size_t limit) {
  std::string text;
  for (std::size_t i = at; i < data.size() && text.size() < limit && data[i] != 0; ++i) {
    text.push_back(static_cast<char>(data[i]));
  }
  return text;
}

void PutText(std::span<std::uint8_t> out, std::size_t at, std::size_t field,
             std::string_view text) {
  const std::size_t n = std::min(text.size(), field - 1);
  std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

ProductMaintenance::ProductMaintenance(SimulatedProduct& product, const ProductDescription& spec)
    : product_(product),
      spec_(spec),
      files_(spec.capacity),
      capabilities_(spec.capabilities),
      // Each product draws its own search delays, the same in every run.
      random_(0x9E3779B97F4A7C15ull ^ spec.address) {
  for (const ProductFileDescription& file : spec.files) {
    if (auto stored = ProductFileStore::Parse(ProductFileStore::FileBytes(file))) {
      files_.Put(std::move(*stored));
    }
  }
  using Answer = void (ProductMaintenance::*)(const ProductCommand&, ProductReply&);
  const auto handle = [this](std::uint8_t code, std::size_t minimum, Answer answer) {
    product_.Handle(code, minimum,
                    [this, answer](const ProductCommand& command, ProductReply& reply) {
                      (this->*answer)(command, reply);
                    });
  };
  handle(COMMAND_SET_RF_CHANNEL, 1, &ProductMaintenance::ChangeChannel);
  handle(COMMAND_GET_PRODUCT_INFORMATION, 1, &ProductMaintenance::Information);
  handle(COMMAND_FILE_IO_GET_CAPACITY, 0, &ProductMaintenance::Capacity);
  handle(COMMAND_FILE_IO_GET_FILE_ID, 0, &ProductMaintenance::FileId);
  handle(COMMAND_FILE_IO_GET_NUMBER_OF_FILES, 0, &ProductMaintenance::FileCount);
  handle(COMMAND_FILE_IO_GET_FILE_SIZE, 2, &ProductMaintenance::FileSize);
  handle(COMMAND_FILE_IO_GET_FILE_NAME, 2, &ProductMaintenance::FileName);
  handle(COMMAND_FILE_IO_READ_FILE, 8, &ProductMaintenance::ReadFile);
  handle(COMMAND_FILE_IO_WRITE_FILE_START, 5, &ProductMaintenance::WriteStart);
  handle(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, 2, &ProductMaintenance::WritePart);
  handle(COMMAND_FILE_IO_CHECK_IF_BUSY, 0, &ProductMaintenance::CheckBusy);
  handle(COMMAND_FILE_IO_DELETE_FILE, 3, &ProductMaintenance::DeleteFile);
  handle(COMMAND_FILE_IO_DELETE_FILE_PROGRESS, 0, &ProductMaintenance::DeleteProgress);
  handle(COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, kUpdateTakeData,
         &ProductMaintenance::TakeForUpdate);
  handle(COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE, 1, &ProductMaintenance::ReleaseForUpdate);
  handle(COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER, 0, &ProductMaintenance::RunProgrammer);
  handle(COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT, 0, &ProductMaintenance::Suppress);
  handle(COMMAND_SEARCH_FOR_NEW_PRODUCT, 0, &ProductMaintenance::Search);
  handle(COMMAND_RESET_PASSWORD, 1, &ProductMaintenance::ResetPassword);
}

std::uint64_t ProductMaintenance::Now() const {
  return product_.Now();
}

void ProductMaintenance::Advance(std::uint64_t now) {
  if (programmingEnd_ != 0 && now >= programmingEnd_) Install();
  if (searchAnswer_.due && now >= searchAnswer_.at) {
    searchAnswer_.due = false;
    std::array<std::uint8_t, 6> answer{COMMAND_ACKNOWLEDGE_OK, COMMAND_SEARCH_FOR_NEW_PRODUCT};
    PutU32(answer, 2, product_.Address());
    product_.Transmit(searchAnswer_.to, searchAnswer_.sequence, answer);
  }
  if (sentAway_ && now - lastAddressed_ >= kChannelReturnMs) {
    sentAway_ = false;
    product_.SetChannel(kHomeChannel);
  }
}

void ProductMaintenance::Restart() {
  sentAway_ = false;
  updateHeld_ = false;
  write_ = {};
  busyUntil_ = 0;
  eraseSectors_ = 0;
  programmingEnd_ = 0;
  suppressed_ = false;
  searchAnswer_ = {};
  resetWindowEnd_ = 0;
}

void ProductMaintenance::Heard(std::uint32_t destination, std::uint64_t now) {
  if (destination == product_.Address()) lastAddressed_ = now;
}

// The answer goes out on the old channel; the move follows it.
void ProductMaintenance::ChangeChannel(const ProductCommand& command, ProductReply& reply) {
  product_.SetChannel(command.data[0]);
  sentAway_ = command.data[0] != kHomeChannel;
  lastAddressed_ = Now();
  reply.Ack();
}

// Page 0: address, kind, model, name; page 1: picture, password,
// capabilities; page 2: program, revision, hardware. NAK [2] above.
void ProductMaintenance::Information(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t page = command.data[0];
  if (page >= kInformationPageLength.size()) {
    reply.Nak(kNakBadData);
    return;
  }
  std::array<std::uint8_t, 69> bytes{};
  switch (page) {
    case 0:
      PutU32(bytes, 0, product_.Address());
      bytes[4] = spec_.kind;
      PutText(bytes, 5, kNameField, spec_.model);
      PutText(bytes, 37, kNameField, product_.CurrentName());
      break;
    case 1:
      PutText(bytes, 0, kNameField, spec_.picture);
      PutText(bytes, 32, kPasswordField, product_.CurrentPassword());
      bytes[45] = capabilities_;
      break;
    default: {
      const bool accessory = (capabilities_ & CAPABILITY_ACCESSORY_PROGRAM) != 0;
      const char* program = ProgramName(accessory);
      if (program == nullptr) program = ProgramName(!accessory);
      // A model the controller has no program file for still runs a
      // program: it goes by the model's name.
      PutText(bytes, 0, 13,
              program != nullptr ? std::string_view(program) : std::string_view(spec_.model));
      PutText(bytes, 13, 6, revision_);
      PutText(bytes, 19, 15, spec_.model);
      PutText(bytes, 34, 5, "A");
      break;
    }
  }
  reply.Ack(std::span(bytes).first(kInformationPageLength[page]));
}

const char* ProductMaintenance::ProgramName(bool accessory) const {
  const auto row = std::ranges::find(ProductProgramTable, std::string_view(spec_.model),
                                     &ProductProgramRow::Model);
  if (row == ProductProgramTable.end()) return nullptr;
  return accessory ? row->Accessory : row->Standard;
}

// [total bytes u32][free bytes u32]
void ProductMaintenance::Capacity(const ProductCommand& /*command*/, ProductReply& reply) {
  RfCommandData data;
  data.U32(files_.Capacity()).U32(files_.Free());
  reply.Ack(data.Bytes());
}

// Always an id: -1 for a name the product does not have.
void ProductMaintenance::FileId(const ProductCommand& command, ProductReply& reply) {
  const int id = files_.Find(TextAt(command.data, 0, kNameField));
  RfCommandData data;
  data.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(id)));
  reply.Ack(data.Bytes());
}

void ProductMaintenance::FileCount(const ProductCommand& /*command*/, ProductReply& reply) {
  RfCommandData data;
  data.U16(static_cast<std::uint16_t>(files_.Count()));
  reply.Ack(data.Bytes());
}

// NAK [4] for an id the product does not have: a size of 0 would pass for
// an empty file.
void ProductMaintenance::FileSize(const ProductCommand& command, ProductReply& reply) {
  const StoredFile* file = files_.At(GetU16(command.data, 0));
  if (file == nullptr) {
    reply.Nak(kNakCouldNotReadFile);
    return;
  }
  RfCommandData data;
  data.U32(file->Size());
  reply.Ack(data.Bytes());
}

// Its name, or an empty one for an id the product does not have.
void ProductMaintenance::FileName(const ProductCommand& command, ProductReply& reply) {
  const StoredFile* file = files_.At(GetU16(command.data, 0));
  RfCommandData data;
  data.Text(file != nullptr ? file->name.c_str() : "", kNameField - 1);
  reply.Ack(data.Bytes());
}

// [id u16][offset u32][n u16]: exactly the n bytes at the offset.
void ProductMaintenance::ReadFile(const ProductCommand& command, ProductReply& reply) {
  const StoredFile* file = files_.At(GetU16(command.data, 0));
  const std::uint32_t offset = GetU32(command.data, 2);
  const std::uint16_t n = GetU16(command.data, 6);
  if (n > kMaxReadChunk) {
    reply.Nak(kNakBadData);
    return;
  }
  if (file == nullptr || offset > file->Size() || n > file->Size() - offset) {
    reply.Nak(kNakCouldNotReadFile);
    return;
  }
  reply.Ack(std::span(file->bytes).subspan(offset, n));
}

// [uh][size u32]: room is erased for the file, busy until done.
void ProductMaintenance::WriteStart(const ProductCommand& command, ProductReply& reply) {
  if (!UpdateHandleValid(command, reply)) return;
  if (Busy()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  const std::uint32_t size = GetU32(command.data, 1);
  if (size == 0 || size > files_.Free() || files_.Count() >= ProductFileStore::kMaxFiles) {
    reply.Nak(kNakCouldNotWriteFile);
    return;
  }
  write_ = {true, size, {}};
  write_.bytes.reserve(size);
  busyUntil_ = Now() + kEraseSectorMs * ((size + kSectorBytes - 1) / kSectorBytes);
  reply.Ack();
}

// [uh][n][n bytes][one byte more, not significant]. The last part commits
// the file under the name its header gives, replacing one of that name.
void ProductMaintenance::WritePart(const ProductCommand& command, ProductReply& reply) {
  if (!UpdateHandleValid(command, reply)) return;
  const std::uint8_t n = command.data[1];
  if (command.data.size() < 2u + n) {
    reply.Nak(kNakBadData);
    return;
  }
  if (Busy()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  if (!write_.open || n > write_.size - write_.bytes.size()) {
    reply.Nak(kNakCouldNotWriteFile);
    return;
  }
  const auto part = command.data.subspan(2, n);
  write_.bytes.insert(write_.bytes.end(), part.begin(), part.end());
  if (write_.bytes.size() < write_.size) {
    reply.Ack();
    return;
  }
  std::optional<StoredFile> file = ProductFileStore::Parse(std::move(write_.bytes));
  write_ = {};
  if (!file || !files_.Put(std::move(*file))) {
    reply.Nak(kNakCouldNotWriteFile);
    return;
  }
  busyUntil_ = Now() + kCommitMs;
  reply.Ack();
}

// ACK when ready, NAK [7] while erasing or committing.
void ProductMaintenance::CheckBusy(const ProductCommand& /*command*/, ProductReply& reply) {
  if (Busy()) {
    reply.Nak(kNakStorageBusy);
  } else {
    reply.Ack();
  }
}

// [uh][id u16]: the file leaves the table at once; its sectors are erased
// one after another.
void ProductMaintenance::DeleteFile(const ProductCommand& command, ProductReply& reply) {
  if (!UpdateHandleValid(command, reply)) return;
  if (Busy()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  const std::uint16_t id = GetU16(command.data, 1);
  const StoredFile* file = files_.At(id);
  if (file == nullptr) {
    reply.Nak(kNakCouldNotDeleteFile);
    return;
  }
  eraseSectors_ = static_cast<std::uint16_t>((file->Size() + kSectorBytes - 1) / kSectorBytes);
  eraseStart_ = Now();
  busyUntil_ = eraseStart_ + kEraseSectorMs * eraseSectors_;
  files_.Remove(id);
  reply.Ack();
}

// Sectors still to erase; 0 when the delete is done.
void ProductMaintenance::DeleteProgress(const ProductCommand& /*command*/, ProductReply& reply) {
  RfCommandData data;
  data.U16(SectorsLeftToErase());
  reply.Ack(data.Bytes());
}

std::uint16_t ProductMaintenance::SectorsLeftToErase() const {
  const std::uint64_t erased = (Now() - eraseStart_) / kEraseSectorMs;
  return erased >= eraseSectors_ ? 0 : static_cast<std::uint16_t>(eraseSectors_ - erased);
}

bool ProductMaintenance::Busy() const {
  return Now() < busyUntil_;
}

// [controller u32][password, 13]: ACK [own address][uh]. A wrong password is
// refused as busy [7], the one refusal besides [12] that ends the
// controller's wait; the kind refuses while it runs or stores.
void ProductMaintenance::TakeForUpdate(const ProductCommand& command, ProductReply& reply) {
  if (TextAt(command.data, kUpdatePasswordAt, kMaxPassword) != product_.CurrentPassword()) {
    reply.Nak(kNakStorageBusy);
    return;
  }
  if (const std::optional<std::uint8_t> refusal = product_.UpdateRefusal()) {
    reply.Nak(*refusal);
    return;
  }
  if (++updateHandles_ == 0) ++updateHandles_;
  updateHeld_ = true;
  updater_ = command.source;
  updateHandle_ = updateHandles_;
  write_ = {};
  RfCommandData data;
  data.U32(product_.Address()).U8(updateHandle_);
  reply.Ack(data.Bytes());
}

// [uh]: always ACK; the control ends when the handle is the one in force.
void ProductMaintenance::ReleaseForUpdate(const ProductCommand& command, ProductReply& reply) {
  if (updateHeld_ && command.source == updater_ && command.data[0] == updateHandle_) {
    updateHeld_ = false;
    write_ = {};
  }
  reply.Ack();
}

bool ProductMaintenance::UpdateHandleValid(const ProductCommand& command,
                                           ProductReply& reply) const {
  if (updateHeld_ && command.source == updater_ && command.data[0] == updateHandle_) return true;
  reply.Nak(kNakNotControllingDevice);
  return false;
}

// Under update control only. The program file the model takes (the one
// written last when it holds both) is installed while the product is off
// the air; then it restarts with the file's version as its revision.
void ProductMaintenance::RunProgrammer(const ProductCommand& command, ProductReply& reply) {
  if (!updateHeld_ || command.source != updater_) {
    reply.Nak(kNakNotControllingDevice);
    return;
  }
  int found = -1;
  bool accessory = false;
  for (const bool candidate : {false, true}) {
    const char* name = ProgramName(candidate);
    const int id = name != nullptr ? files_.Find(name) : -1;
    if (id > found) {
      found = id;
      accessory = candidate;
    }
  }
  if (found < 0) {
    reply.Nak(kNakCouldNotReadFile);
    return;
  }
  newRevision_ = files_.At(static_cast<std::size_t>(found))->version.substr(0, 5);
  newAccessory_ = accessory;
  programmingEnd_ = Now() + kProgrammingMs;
  reply.Ack();
}

void ProductMaintenance::Install() {
  revision_ = newRevision_;
  capabilities_ =
      static_cast<std::uint8_t>(newAccessory_ ? capabilities_ | CAPABILITY_ACCESSORY_PROGRAM
                                              : capabilities_ & ~CAPABILITY_ACCESSORY_PROGRAM);
  product_.PowerCycle();
}

void ProductMaintenance::Suppress(const ProductCommand& /*command*/, ProductReply& reply) {
  suppressed_ = true;
  suppressedAt_ = Now();
  reply.Ack();
}

// [password, 13]: answered, after a short random delay, by a product not
// suppressed whose password is empty or the one asked for.
void ProductMaintenance::Search(const ProductCommand& command, ProductReply& /*reply*/) {
  const bool suppressed = suppressed_ && Now() - suppressedAt_ < kSuppressMs;
  suppressed_ = false;
  if (suppressed) return;
  const std::string password = product_.CurrentPassword();
  if (!password.empty() && TextAt(command.data, 0, kMaxPassword) != password) return;
  // xorshift64
  random_ ^= random_ << 13;
  random_ ^= random_ >> 7;
  random_ ^= random_ << 17;
  searchAnswer_ = {true, command.source, command.sequence,
                   Now() + random_ % (kSearchDelayMaxMs + 1)};
}

// Only while the reset window is open. [1]: ACK [address][model, 32][name,
// 32]. [1][confirmation]: with the right value the password is cleared and
// the window closes; any other value gets no answer.
void ProductMaintenance::ResetPassword(const ProductCommand& command, ProductReply& reply) {
  if (!ResetWindowOpen(Now()) || command.data[0] != kResetSelector) return;
  if (command.data.size() < kResetData) {
    std::array<std::uint8_t, 4 + 2 * kResetTextField> answer{};
    PutU32(answer, 0, product_.Address());
    PutText(answer, 4, kResetTextField, spec_.model);
    PutText(answer, 4 + kResetTextField, kResetTextField, product_.CurrentName());
    reply.Ack(answer);
    return;
  }
  if (GetU16(command.data, 1) != spec_.resetConfirmation) return;
  product_.ClearPassword();
  resetWindowEnd_ = 0;
  reply.Ack();
}

void ProductMaintenance::Describe(nlohmann::json& state, std::uint64_t now) const {
  state["channel"] = product_.Channel();
  state["capacity"] = files_.Capacity();
  state["free"] = files_.Free();
  nlohmann::json files = nlohmann::json::array();
  for (const StoredFile& file : files_.Files()) {
    files.push_back({{"name", file.name},
                     {"type", file.type},
                     {"version", file.version},
                     {"size", file.Size()}});
  }
  state["files"] = std::move(files);
  state["revision"] = revision_;
  state["programming"] = Silent();
  state["resetWindow"] = ResetWindowOpen(now);
}

}  // namespace zk
