/*
 * Simulates a product with a small file store and a controller world that drives the transfer
 * engine against it. FileProduct sends every command code in one contiguous range through Serve,
 * which applies the scripted faults first and then lets Answer build the reply. Answer keeps state
 * between commands: the update handle, the write in progress, the delete countdown and the pending
 * channel. A write therefore needs take-control, then write-start, then partial chunks until the
 * announced size is reached. TransferFixture puts a controller into a VirtualWorld and starts each
 * operation through TransferEnterFileMode and a starter. It then steps the world until the
 * operation ends.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio/transfer_engine.h"
#include "virtual/simulated_product.h"
#include "virtual/virtual_world.h"

namespace zk::test {

// Address the fixture's controller is created with in StartWorld.
inline constexpr std::uint32_t kTransferController = 0x12345678;

// A product with a small file store that answers the transfer engine's
// commands, scripted to misbehave: silent or refusing on chosen commands,
// one byte short, busy, full, or reporting the wrong size.
class FileProduct final : public SimulatedProduct {
 public:
  struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };

  FileProduct(VirtualAir& air, std::uint32_t address) : SimulatedProduct(air, address) {
    // Registers one handler for each code from set-channel to release-control; a code outside this
    // range gets no handler here.
    for (int code = COMMAND_SET_RF_CHANNEL; code <= COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE;
         ++code) {
      Handle(static_cast<std::uint8_t>(code), 0,
             [this](const ProductCommand& c, ProductReply& r) { Serve(c, r); });
    }
  }

  // The product as the search reads it.
  std::uint8_t kind = 1;
  // Model, name and picture are served by the product-information command as zero-padded 32-byte
  // fields.
  std::string model = "VD-3S";
  std::string name = "Blue Engine";
  std::string picture = "PIC Blue";
  // Sent on product-information page 1 and checked by search and take-control; while it is empty,
  // search does not compare it.
  std::string password;
  std::uint8_t capabilities = 0;

  // A file's position in this vector is its id on the air, so an erase or a commit shifts the ids
  // of later files.
  std::vector<File> files;
  // Free space is computed as capacity minus min(capacity, Used()), so it is never negative even
  // if files outgrow capacity.
  std::uint32_t capacity = 200'000;

  // Faults.
  std::map<std::uint8_t, bool> silentTo;
  // Command code mapped to the NAK reason sent in place of running it; silentTo is checked first,
  // so a code in both maps gets no reply.
  std::map<std::uint8_t, std::uint8_t> nakTo;
  // A non-empty ack for this code loses its last byte.
  std::uint8_t shortReplyTo = 0;
  // Added to the true size in the file-size reply, e.g. a 900-byte file with -1 reports 899.
  int sizeDelta = 0;
  // Number of busy checks answered with storage-busy before one is acked.
  int busyNaks = 0;
  // When set, run-programmer is refused with this reason even while control is held.
  std::optional<std::uint8_t> programmerNak;
  // Starting count for delete progress after each delete; each progress query reports the count
  // and then lowers it, so 3 gives 3, 2, 1, 0, 0.
  std::uint16_t deleteWork = 3;
  // Read replies carry this offset's byte changed (-1: none).
  long corruptReadAt = -1;
  // Powers off and on after this many data chunks of a write (0: never).
  int restartAfterChunks = 0;

  // Password reset is answered only while this is true; a completed reset clears it.
  bool resetButtonPressed = false;
  // Must equal the u16 at data bytes 1–2 of the confirming reset command.
  std::uint16_t confirmation = TransferEngine::kDefaultPasswordResetConfirmation;
  bool passwordReset = false;
  // Counts run-programmer commands accepted while control was held.
  int programmerRuns = 0;
  // First payload byte of every packet heard, in arrival order.
  std::vector<std::uint8_t> heardCodes;

  // First file with that name, or null; the pointer is into files and is invalid once files
  // changes.
  const File* Find(const std::string& fileName) const {
    for (const File& f : files) {
      if (f.name == fileName) return &f;
    }
    return nullptr;
  }
  // Power off and on: a write in progress and the update control are gone.
  void Restart() {
    // Clearing the handle makes later handle-checked commands NAK with not-controlling until
    // control is taken again; chunks_ is kept, so restartAfterChunks fires only once.
    updateHandle_ = 0;
    writing_.reset();
    SetChannel(ControllerChannel);
  }
  // Total bytes of all stored files.
  std::uint32_t Used() const {
    std::uint32_t used = 0;
    for (const File& f : files) used += static_cast<std::uint32_t>(f.bytes.size());
    return used;
  }

  // Off the air for good: the rest of a test goes on without it.
  void SwitchOff() {
    // Makes Advance return before any channel handling, so nothing moves it back.
    off_ = true;
    SetChannel(0);
  }

  // A channel change asked for by a command is applied here on a later step, not while that
  // command is answered; if nothing is heard for more than 2000 of Now's units, the product
  // returns to ControllerChannel.
  void Advance(std::uint64_t now) override {
    SimulatedProduct::Advance(now);
    if (off_) return;
    if (pendingChannel_) {
      SetChannel(*pendingChannel_);
      pendingChannel_.reset();
    }
    // Back home when nobody has spoken to it on the other channel for a while.
    if (Channel() != ControllerChannel && now > lastHeard_ + 2000) SetChannel(ControllerChannel);
  }

 private:
  // Stamps the time for the return-home timeout and logs payload byte 0 as the command code.
  void Heard(const AirPacket& packet) override {
    lastHeard_ = Now();
    heardCodes.push_back(packet.payload[0]);
  }

  // Characters up to the first zero byte or the end of the data.
  static std::string Text(std::span<const std::uint8_t> d) {
    std::string s;
    for (std::uint8_t b : d) {
      if (b == 0) break;
      s.push_back(static_cast<char>(b));
    }
    return s;
  }
  // Writes exactly `field` bytes, the text cut to field-1 and zero-filled, so it always ends in
  // zero; e.g. "VD-3S" in 32 gives 5 characters and 27 zeros.
  static void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i) {
      out.push_back(i < text.size() && i + 1 < field ? static_cast<std::uint8_t>(text[i]) : 0);
    }
  }
  // Little-endian, low byte first.
  static void PutU16To(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void PutU32To(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Reads the u16 id at offset 0; -1 when fewer than 2 bytes are given or the id is not below
  // files.size().
  int IdOf(std::span<const std::uint8_t> d) const {
    const int id = d.size() >= 2 ? GetU16(d, 0) : -1;
    return id < static_cast<int>(files.size()) ? id : -1;
  }

  // Order: silence, scripted NAK, then Answer; a refusal Answer sets beats any bytes it built, and
  // the short-reply fault trims only an ack.
  void Serve(const ProductCommand& c, ProductReply& reply) {
    if (silentTo.contains(c.code)) return;
    if (nakTo.contains(c.code)) return reply.Nak(nakTo[c.code]);
    std::vector<std::uint8_t> out;
    std::optional<std::uint8_t> refusal;
    // Answer returned false, so no reply is sent at all.
    if (!Answer(c, out, refusal)) return;
    if (refusal) return reply.Nak(*refusal);
    if (c.code == shortReplyTo && !out.empty()) out.pop_back();
    reply.Ack(out);
  }

  // False: no answer at all.
  bool Answer(const ProductCommand& c, std::vector<std::uint8_t>& out,
              std::optional<std::uint8_t>& refusal) {
    const auto d = c.data;
    // Accepts only when byte `at` equals the current nonzero handle; otherwise it sets
    // not-controlling, and callers return true so that NAK is sent.
    const auto handleOk = [&](std::size_t at) {
      if (d.size() > at && updateHandle_ != 0 && d[at] == updateHandle_) return true;
      refusal = kNakNotControllingDevice;
      return false;
    };
    switch (c.code) {
      case COMMAND_SET_RF_CHANNEL:
        if (!d.empty()) pendingChannel_ = d[0];
        return true;
      case COMMAND_FILE_IO_GET_CAPACITY:
        PutU32To(out, capacity);
        PutU32To(out, capacity - std::min(capacity, Used()));
        return true;
      // The last file with a matching name wins; no match sends -1 cast to 0xFFFF.
      case COMMAND_FILE_IO_GET_FILE_ID: {
        const std::string wanted = Text(d);
        int id = -1;
        for (std::size_t i = 0; i < files.size(); ++i) {
          if (files[i].name == wanted) id = static_cast<int>(i);
        }
        PutU16To(out, static_cast<std::uint16_t>(id));
        return true;
      }
      case COMMAND_FILE_IO_GET_NUMBER_OF_FILES:
        PutU16To(out, static_cast<std::uint16_t>(files.size()));
        return true;
      case COMMAND_FILE_IO_GET_FILE_SIZE: {
        const int id = IdOf(d);
        // An unknown id is refused and no size is written.
        if (id < 0) refusal = kNakCouldNotReadFile;
        if (id >= 0) {
          PutU32To(out, static_cast<std::uint32_t>(
                            static_cast<int>(files[static_cast<std::size_t>(id)].bytes.size()) +
                            sizeDelta));
        }
        return true;
      }
      case COMMAND_FILE_IO_READ_FILE: {
        const int id = IdOf(d);
        // Needs the id at 0, a u32 offset at 2 and a u16 count at 6, so 8 bytes.
        if (id < 0 || d.size() < 8) {
          refusal = kNakCouldNotReadFile;
          return true;
        }
        const auto& bytes = files[static_cast<std::size_t>(id)].bytes;
        const std::uint32_t offset = GetU32(d, 2);
        const std::uint16_t n = GetU16(d, 6);
        // Stops at the end of the file, so a read past the end is acked short or empty.
        for (std::uint32_t i = offset; i < offset + n && i < bytes.size(); ++i) {
          // Flips bit 0x10 of the byte at corruptReadAt only.
          out.push_back(static_cast<std::uint8_t>(
              bytes[i] ^ (static_cast<long>(i) == corruptReadAt ? 0x10 : 0)));
        }
        return true;
      }
      case COMMAND_FILE_IO_WRITE_FILE_START:
        // Handle at byte 0 and the u32 size at byte 1; after a valid handle, data under 5 bytes is
        // acked without starting a write.
        if (!handleOk(0) || d.size() < 5) return true;
        if (GetU32(d, 1) > capacity - std::min(capacity, Used())) {
          refusal = kNakCouldNotWriteFile;
          return true;
        }
        // A new start throws away any write still in progress.
        writing_ = File{};
        writingSize_ = GetU32(d, 1);
        return true;
      case COMMAND_FILE_IO_CHECK_IF_BUSY:
        if (busyNaks > 0) {
          --busyNaks;
          refusal = kNakStorageBusy;
        }
        return true;
      case COMMAND_FILE_IO_WRITE_FILE_PARTIAL:
        if (!handleOk(0)) return true;
        // Byte 1 is the chunk length and the chunk follows from byte 2; the data must hold all of
        // it.
        if (!writing_ || d.size() < 2 || d.size() < 2u + d[1]) {
          refusal = kNakCouldNotWriteFile;
          return true;
        }
        writing_->bytes.insert(writing_->bytes.end(), d.begin() + 2, d.begin() + 2 + d[1]);
        // chunks_ counts chunks over all writes; on exactly the chosen chunk the product restarts
        // after buffering it, acks, and the write is lost.
        if (++chunks_ == restartAfterChunks) {
          Restart();
          return true;
        }
        // Commits once the announced size is reached; the write is then gone, so further chunks
        // are refused.
        if (writing_->bytes.size() >= writingSize_) Commit();
        return true;
      case COMMAND_FILE_IO_DELETE_FILE: {
        if (!handleOk(0)) return true;
        // Handle at byte 0, so the file id is read from byte 1.
        const int id = IdOf(d.subspan(1));
        if (id < 0) {
          refusal = kNakCouldNotDeleteFile;
          return true;
        }
        files.erase(files.begin() + id);
        deleteRemaining_ = deleteWork;
        return true;
      }
      case COMMAND_FILE_IO_DELETE_FILE_PROGRESS:
        // Reports the remaining count, then lowers it toward zero.
        PutU16To(out, deleteRemaining_);
        if (deleteRemaining_ > 0) --deleteRemaining_;
        return true;
      case COMMAND_FILE_IO_GET_FILE_NAME: {
        const int id = IdOf(d);
        // An unknown id sends a single zero byte; a known one sends its name plus the terminator.
        PutText(out, id >= 0 ? files[static_cast<std::size_t>(id)].name : "",
                id >= 0 ? files[static_cast<std::size_t>(id)].name.size() + 1 : 1);
        return true;
      }
      case COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER:
        if (programmerNak) {
          refusal = *programmerNak;
        } else if (updateHandle_ == 0) {
          refusal = kNakNotControllingDevice;
        } else {
          ++programmerRuns;
        }
        return true;
      case COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT:
        suppressed_ = true;
        return true;
      case COMMAND_SEARCH_FOR_NEW_PRODUCT: {
        // One suppression covers exactly one search, whether that search is answered or not.
        const bool wasSuppressed = suppressed_;
        suppressed_ = false;
        // A hidden product and a password mismatch both leave the search unanswered.
        if (wasSuppressed || (!password.empty() && Text(d) != password)) return false;
        PutU32To(out, Address());
        return true;
      }
      case COMMAND_GET_PRODUCT_INFORMATION:
        // Only pages 0 and 1 exist: page 0 is address, kind, model and name (69 bytes), and page 1
        // is picture, a 13-byte password field and capabilities (46 bytes).
        if (d.empty() || d[0] > 1) {
          refusal = kNakBadData;
        } else if (d[0] == 0) {
          PutU32To(out, Address());
          out.push_back(kind);
          PutText(out, model, 32);
          PutText(out, name, 32);
        } else {
          PutText(out, picture, 32);
          PutText(out, password, 13);
          out.push_back(capabilities);
        }
        return true;
      case COMMAND_RESET_PASSWORD:
        // Without the button, or when byte 0 is not 1, the product does not answer.
        if (!resetButtonPressed || d.empty() || d[0] != 1) return false;
        // A one-byte request is the query, answered with address, model and name.
        if (d.size() == 1) {
          PutU32To(out, Address());
          PutText(out, model, 32);
          PutText(out, name, 32);
          return true;
        }
        // The confirming form needs the u16 confirmation at bytes 1–2; a mismatch is not answered,
        // and success acks with no data.
        if (d.size() < 3 || GetU16(d, 1) != confirmation) return false;
        password.clear();
        passwordReset = true;
        resetButtonPressed = false;
        return true;
      case COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE:
        // Needs 17 bytes, with the password text from byte 4; the reply is address then the new
        // handle.
        if (d.size() < 17 || Text(d.subspan(4)) != password) {
          refusal = kNakBadPassword;
          return true;
        }
        // The handle counts up and skips 0 on wrap (255 → 0 → 1), because 0 means no control.
        updateHandle_ = ++handleCounter_;
        if (updateHandle_ == 0) updateHandle_ = ++handleCounter_;
        PutU32To(out, Address());
        out.push_back(updateHandle_);
        return true;
      case COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE:
        updateHandle_ = 0;
        return true;
      default:
        // Codes without a case get no answer.
        return false;
    }
  }

  // A written file takes the name its own header gives it.
  void Commit() {
    // The name is read from header byte 1 up to a zero; a file with the same name is replaced and
    // the new one goes last.
    const auto& bytes = writing_->bytes;
    writing_->name = bytes.size() > 1 ? Text(std::span(bytes).subspan(1)) : "";
    std::erase_if(files, [&](const File& f) { return f.name == writing_->name; });
    files.push_back(*writing_);
    writing_.reset();
  }

  std::optional<std::uint8_t> pendingChannel_;
  std::uint64_t lastHeard_ = 0;
  // 0 means no controller holds update control.
  std::uint8_t updateHandle_ = 0;
  std::uint8_t handleCounter_ = 0;
  std::optional<File> writing_;
  // Size announced at write-start; the write commits when its bytes reach it.
  std::uint32_t writingSize_ = 0;
  std::uint16_t deleteRemaining_ = 0;
  int chunks_ = 0;
  bool suppressed_ = false;
  bool off_ = false;
};

// A whole controller in a virtual world with file products, its transfer
// engine started as the pages start it.
class TransferFixture : public ControllerFixture {
 protected:
  // Must run before T() and the other helpers; it caches the controller and DI1 of the new node
  // and lets 100 ms pass.
  Controller& StartWorld() {
    WorldController* node =
        world_.AddController({host_, guard_, storage_, disk_}, kTransferController);
    EXPECT_NE(node, nullptr);
    c_ = &node->Controller;
    di1_ = &node->Di1;
    world_.RunMs(100);
    return *c_;
  }
  FileProduct& AddFileProduct(std::uint32_t address) {
    return world_.AddProduct<FileProduct>(address);
  }
  TransferEngine& T() { return c_->Transfers; }

  // Steps the world until the operation has ended; false when it did not
  // end within `limitMs` of controller time.
  bool RunOperation(std::uint64_t limitMs = 120'000) {
    // Steps at least once; the limit is checked before the end condition, so an operation that
    // ends on the step reaching the limit still counts as timed out.
    const std::uint64_t end = world_.Now() + limitMs;
    do {
      world_.Step();
      if (world_.Now() >= end) return false;
    } while (T().TransferRunning() || c_->SystemMode == kModeRadioOperation);
    return true;
  }
  // Both entering file mode and the starter must return 1.
  bool Start(const std::function<int(TransferEngine&)>& starter) {
    if (T().TransferEnterFileMode() != 1) return false;
    return starter(T()) == 1;
  }
  bool Failed() const { return (c_->Transfers.TransferFlags & TRANSFER_FAILED) != 0; }
  std::string Status() const { return c_->Transfers.TransferStatusText.data(); }

  // A local file of `size` bytes in all, header included; its index.
  int StoreLocalFile(const char* name, std::size_t size, std::uint8_t seed = 1) {
    // A header with no data is built only to learn its length, so header plus data totals `size`;
    // a size under the header length gives a header-only file.
    std::vector<std::uint8_t> header = WithHeader(name, "Sound", "1", {});
    std::vector<std::uint8_t> data(size > header.size() ? size - header.size() : 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<std::uint8_t>(i * 31 + seed + (i >> 8));
    }
    local_ = WithHeader(name, "Sound", "1", data);
    c_->Fs.FsServiceUntilIdle();
    EXPECT_EQ(StoreFile(c_->Fs, local_), kFsOk);
    // Index found by name, or -1.
    return c_->Fs.FsFindFile(name);
  }
  std::vector<std::uint8_t> LocalBytes(int index) const {
    std::vector<std::uint8_t> bytes(c_->Fs.FsFileLength(index));
    c_->Fs.FsReadFile(index, 0, bytes);
    return bytes;
  }

  // The copy page's sequence: take control, send, release.
  bool CopyToProduct(std::uint32_t target, int localIndex, const char* password = "") {
    std::array<char, 32> fileName{};
    // Header field 0 is passed as the file name when taking control.
    c_->Fs.FsGetHeaderField(localIndex, 0, fileName);
    // Each stage must start, end in time and not fail; the first failing stage returns at once, so
    // a later release is not attempted.
    if (!Start([&](TransferEngine& t) {
          return t.TransferStartTakeControlForUpdate(target, password, fileName.data());
        }) ||
        !RunOperation() || Failed()) {
      return false;
    }
    if (!Start([&](TransferEngine& t) { return t.TransferStartSendFile(target, localIndex); }) ||
        !RunOperation() || Failed()) {
      return false;
    }
    return Start([](TransferEngine& t) { return t.TransferStartReleaseControlForUpdate(); }) &&
           RunOperation() && !Failed();
  }

  VirtualWorld world_;
  VirtualDi1* di1_ = nullptr;
  // Bytes of the last file stored by StoreLocalFile.
  std::vector<std::uint8_t> local_;
};

}  // namespace zk::test
