/*
 * Drives one simulated product's file store, software-update control, programmer, channel changes,
 * search and password reset over the air, the way a controller would. A Bench puts one product
 * from MakeSimulatedProduct on an air of its own, with an AirPeer at kController aimed at the
 * product's address. Each peer.Send sends one packet, steps the air twice, and returns whatever
 * answer came back, or an empty result. Bench::Run steps the air and the product's clock together
 * one millisecond at a time, for timed work such as sector erases, programming and windows. Writes
 * and deletes need the handle returned by TakeForUpdate, so most tests take it first.
 */
#include "virtual/product_maintenance.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "products/product_list.h"
#include "radio/rf_command_set.h"
#include "virtual/air_peer.h"
#include "virtual/layout_file.h"
#include "virtual/product_factory.h"
#include "virtual/simulated_locomotive.h"

namespace zk::test {
namespace {

// kController is the test controller's address. kOther is a second controller's address, and
// kProduct is the address Spec gives every product.
constexpr std::uint32_t kController = 0x12345678;
constexpr std::uint32_t kOther = 0x00D10002;
constexpr std::uint32_t kProduct = 0x00AB0003;

// Unless told otherwise, the product is a VD-2 locomotive at kProduct with no password and the
// default capacity.
ProductDescription Spec(std::uint8_t kind = PRODUCT_LOCOMOTIVE, const char* model = "VD-2") {
  ProductDescription spec;
  spec.kind = kind;
  spec.model = model;
  spec.address = kProduct;
  spec.name = "Rio Grande K-27 463";
  spec.picture = "K-27";
  return spec;
}

// Writes the low byte first. For example, 0x1357 becomes {0x57, 0x13}, which is the confirmation
// sent in the reset test.
Bytes U16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}
Bytes U32(std::uint32_t value) {
  Bytes bytes(4);
  PutU32(bytes, 0, value);
  return bytes;
}
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// READ_FILE [id][offset][n]
Bytes ReadCommand(std::uint16_t id, std::uint32_t offset, std::uint16_t n) {
  // A read command is 9 bytes: [code][id 2][offset 4][count 2].
  return Join(Join(Join({COMMAND_FILE_IO_READ_FILE}, U16(id)), U32(offset)), U16(n));
}
// Only the first byte is checked, so an ACK of any length counts as accepted.
bool Accepted(const Bytes& answer) {
  return !answer.empty() && answer[0] == COMMAND_ACKNOWLEDGE_OK;
}
// Names go on the air with a terminating zero byte.
Bytes Name(const std::string& name) {
  Bytes bytes(name.begin(), name.end());
  bytes.push_back(0);
  return bytes;
}

// A whole file: header, then `size` bytes of data that differ from one
// position and one file to the next.
Bytes WholeFile(const std::string& name, std::size_t size, const char* version = "1",
                std::uint8_t seed = 0) {
  // Data byte i is (i * 7 + seed) modulo 256; seed 5 gives 5, 12, 19 and so on. A chunk placed at
  // the wrong offset, or one file's data mixed with another's, therefore shows up in a
  // byte-for-byte comparison. FileBytes adds the header, so the result is the complete stored
  // file.
  ProductFileDescription file{name, "Sound", version, {}};
  for (std::size_t i = 0; i < size; ++i)
    file.data.push_back(static_cast<std::uint8_t>(i * 7 + seed));
  return ProductFileStore::FileBytes(file);
}

// One product on an air of its own, and a controller's end of the air. The
// product's clock runs with the air's.
struct Bench {
  // The air is declared first among the members, so it exists before the product and the peer are
  // built on it. The product is made before the peer attaches.
  explicit Bench(const ProductDescription& spec)
      : product(MakeSimulatedProduct(air, spec)), peer(air, kController, spec.address) {}

  // Moving one millisecond at a time lets every timer in the air and the product fire at the step
  // where it falls due, rather than all at once after a large jump.
  void Run(std::uint64_t ms) {
    for (std::uint64_t i = 0; i < ms; ++i) {
      air.Advance(1);
      product->Advance(air.Now());
    }
  }
  // A granted answer is [ACK][code][product address 4][handle], 7 bytes in all. The handle is byte
  // 6; any other shape gives 0 and an expectation failure.
  std::uint8_t TakeForUpdate(const char* password = "") {
    const Bytes answer = peer.Send(TakeForUpdateCommand(password));
    EXPECT_EQ(answer.size(), 7u);
    return answer.size() == 7 ? answer[6] : 0;
  }
  static Bytes TakeForUpdateCommand(const char* password) {
    // The command is [code][controller address 4] followed by a zero-filled password field
    // kPasswordField bytes long.
    Bytes command = Join({COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE}, U32(kController));
    Bytes field(kPasswordField, 0);
    for (std::size_t i = 0; password[i] != '\0'; ++i)
      field[i] = static_cast<std::uint8_t>(password[i]);
    return Join(command, field);
  }
  // Busy polls until the product is ready, as the controller's writer does.
  void WaitUntilReady() {
    // Allows up to 200 polls, 10 ms of product time apart (2 seconds in all), before failing.
    for (int polls = 0; polls < 200; ++polls) {
      // Ready means the busy check is answered with a plain ACK. A NAK or no answer keeps the loop
      // polling.
      if (peer.Send({COMMAND_FILE_IO_CHECK_IF_BUSY}) == Ack(COMMAND_FILE_IO_CHECK_IF_BUSY)) return;
      Run(10);
    }
    ADD_FAILURE() << "still busy";
  }
  // The controller's writer: start, busy, parts of at most 64 bytes, busy.
  // The first answer that is not an ACK, else the last ACK.
  Bytes Write(std::uint8_t uh, const Bytes& file) {
    // The start carries the handle and the total length of the file, header included.
    Bytes answer = peer.Send(
        Join({COMMAND_FILE_IO_WRITE_FILE_START, uh}, U32(static_cast<std::uint32_t>(file.size()))));
    if (answer != Ack(COMMAND_FILE_IO_WRITE_FILE_START)) return answer;
    WaitUntilReady();
    // A 300-byte file, for example, goes out in parts of 64, 64, 64, 64 and 44 bytes.
    for (std::size_t at = 0; at < file.size(); at += 64) {
      const std::size_t n = std::min<std::size_t>(64, file.size() - at);
      // Each part is [code][handle][n], then n file bytes, then one further byte after the data.
      Bytes part{COMMAND_FILE_IO_WRITE_FILE_PARTIAL, uh, static_cast<std::uint8_t>(n)};
      part.insert(part.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at + n));
      part.push_back(0xEE);
      answer = peer.Send(part);
      // Returns the first answer that is not an ACK, so the caller can compare it with the NAK it
      // expects.
      if (answer != Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL)) return answer;
    }
    // After the last part, waits until the product is ready again. On success the return value is
    // the ACK of the last part.
    WaitUntilReady();
    return answer;
  }
  int FileId(const std::string& name) {
    // An answer is [ACK][code][id 2]. The id is read as signed 16-bit, so 0xFFFF (no such file)
    // becomes -1. The value -2 marks an answer of the wrong shape.
    const Bytes answer = peer.Send(Join({COMMAND_FILE_IO_GET_FILE_ID}, Name(name)));
    EXPECT_EQ(answer.size(), 4u);
    return answer.size() == 4 ? static_cast<std::int16_t>(GetU16(answer, 2)) : -2;
  }
  // The controller's reader: the size, then chunks of 64.
  Bytes Read(int id) {
    // An answer is [ACK][code][size 4]. The size covers the whole stored file, header included.
    const Bytes size =
        peer.Send(Join({COMMAND_FILE_IO_GET_FILE_SIZE}, U16(static_cast<std::uint16_t>(id))));
    if (size.size() != 6 || size[0] != COMMAND_ACKNOWLEDGE_OK) return {};
    Bytes file;
    // Reads in chunks of 64 bytes, the last one shorter. Each reply is [ACK][code] followed by
    // exactly n bytes.
    for (std::uint32_t at = 0, total = GetU32(size, 2); at < total; at += 64) {
      const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(64, total - at));
      const Bytes chunk = peer.Send(ReadCommand(static_cast<std::uint16_t>(id), at, n));
      // A short or refused chunk returns an empty file, so a failure shows up as a mismatch with
      // the expected bytes.
      if (chunk.size() != 2u + n || chunk[0] != COMMAND_ACKNOWLEDGE_OK) return {};
      file.insert(file.end(), chunk.begin() + 2, chunk.end());
    }
    return file;
  }
  std::uint16_t FileCount() {
    const Bytes answer = peer.Send({COMMAND_FILE_IO_GET_NUMBER_OF_FILES});
    // 0xFFFF is returned when the answer has the wrong shape, so it cannot pass for a real count.
    return answer.size() == 4 ? GetU16(answer, 2) : 0xFFFF;
  }
  nlohmann::json State() const {
    nlohmann::json state;
    product->DescribeState(state);
    return state;
  }

  VirtualAir air;
  std::unique_ptr<SimulatedProduct> product;
  AirPeer peer;
};

struct KindCase {
  std::uint8_t kind;
  const char* model;
};
// One model for each product kind. RPT-1 is a repeater that has the accessory-module kind.
constexpr std::array<KindCase, 5> kEveryKind{{{PRODUCT_LOCOMOTIVE, "VD-2"},
                                              {PRODUCT_POWER_SUPPLY, "EBX-75"},
                                              {PRODUCT_ACCESSORY_MODULE, "XT-1S"},
                                              {PRODUCT_DCC_COMMAND_STATION, "DCC-1"},
                                              {PRODUCT_ACCESSORY_MODULE, "RPT-1"}}};

TEST(ProductMaintenance, EveryKindKeepsAWrittenFileByteForByteAndReplacesItByName) {
  for (const KindCase& kind : kEveryKind) {
    SCOPED_TRACE(kind.model);
    Bench bench(Spec(kind.kind, kind.model));
    // WholeFile("Whistle", 300) is 300 data bytes plus a header. Written into an empty store, it
    // takes id 0.
    const std::uint8_t uh = bench.TakeForUpdate();
    const Bytes whistle = WholeFile("Whistle", 300);
    EXPECT_EQ(bench.Write(uh, whistle), Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
    ASSERT_EQ(bench.FileId("Whistle"), 0);
    EXPECT_EQ(bench.Read(0), whistle);

    // The same name again: the new content replaces the old.
    const Bytes other = WholeFile("Whistle", 130, "1", 5);
    EXPECT_EQ(bench.Write(uh, other), Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
    EXPECT_EQ(bench.FileCount(), 1);
    EXPECT_EQ(bench.Read(bench.FileId("Whistle")), other);

    const nlohmann::json files = bench.State()["files"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["name"], "Whistle");
    EXPECT_EQ(files[0]["type"], "Sound");
    EXPECT_EQ(files[0]["size"], other.size());
    // Free space is the default capacity less the whole stored file, header included, so the
    // header counts against capacity.
    EXPECT_EQ(bench.State()["free"], ProductFileStore::kDefaultCapacity - other.size());
  }
}

TEST(ProductMaintenance, EveryKindHeldBusyRefusesWorkAsBusyUntilLetGo) {
  for (const KindCase& kind : kEveryKind) {
    SCOPED_TRACE(kind.model);
    Bench bench(Spec(kind.kind, kind.model));
    const std::uint8_t uh = bench.TakeForUpdate();
    // The hold is set with value 1 and refused with value 2. Refusing 2 shows that the status
    // accepts only certain values and that a refusal leaves the hold as it is.
    ASSERT_TRUE(bench.product->SetStatus("busy", 1));
    EXPECT_FALSE(bench.product->SetStatus("busy", 2));
    EXPECT_EQ(bench.State()["busy"], true);
    // The hold is the script's: a power cycle does not end it.
    bench.product->PowerCycle();
    // Each command is answered with a NAK that echoes its own code, with kNakStorageBusy. This
    // covers writing, the busy check and even taking update control.
    std::vector<Bytes> commands{Join({COMMAND_FILE_IO_WRITE_FILE_START, uh}, U32(10)),
                                {COMMAND_FILE_IO_CHECK_IF_BUSY},
                                Bench::TakeForUpdateCommand("")};
    // A command station also refuses its own DCC take-control command while held.
    if (kind.kind == PRODUCT_DCC_COMMAND_STATION) {
      commands.push_back(Join(Join({COMMAND_DCC_TAKE_CONTROL, 3, 0}, U32(kController)), {1}));
    }
    for (const Bytes& command : commands) {
      EXPECT_EQ(bench.peer.Send(command), Nak(command[0], {kNakStorageBusy}));
    }
    // Ordinary control, taken through AirPeer::TakeControl, is refused in the same way.
    EXPECT_EQ(bench.peer.TakeControl(""), Nak(COMMAND_TAKE_CONTROL, {kNakStorageBusy}));

    ASSERT_TRUE(bench.product->SetStatus("busy", 0));
    EXPECT_EQ(bench.State()["busy"], false);
    // After the hold is set back to 0, the busy check and ordinary control succeed again.
    EXPECT_EQ(bench.peer.Send({COMMAND_FILE_IO_CHECK_IF_BUSY}), Ack(COMMAND_FILE_IO_CHECK_IF_BUSY));
    EXPECT_TRUE(Accepted(bench.peer.TakeControl("")));
  }
}

TEST(ProductMaintenance, ADeleteErasesSectorBySectorAndARepeatDeletesNothingMore) {
  ProductDescription spec = Spec();
  // Chuff holds 6 × 4096 data bytes and Bell holds 10. Delete id 0 removes Chuff, which moves Bell
  // down to id 0.
  spec.files = {{"Chuff", "Sound", "1", Bytes(6 * 4096)}, {"Bell", "Sound", "1", Bytes(10)}};
  Bench bench(spec);
  const std::uint8_t uh = bench.TakeForUpdate();
  const Bytes del = Join({COMMAND_FILE_IO_DELETE_FILE, uh}, U16(0));
  EXPECT_EQ(bench.peer.Send(del), Ack(COMMAND_FILE_IO_DELETE_FILE));
  // The retransmission of one delete: "Bell", now id 0, stays.
  EXPECT_EQ(bench.peer.Resend(del), Ack(COMMAND_FILE_IO_DELETE_FILE));
  EXPECT_EQ(bench.FileCount(), 1);
  EXPECT_EQ(bench.FileId("Bell"), 0);

  // Seven sectors for the file and its header, fewer with every poll.
  std::vector<std::uint16_t> remaining;
  // Polls the remaining count, letting one sector's erase time pass after each poll. While the
  // count is above zero the busy check gets a storage-busy NAK. The loop stops at zero or after 20
  // polls.
  do {
    const Bytes progress = bench.peer.Send({COMMAND_FILE_IO_DELETE_FILE_PROGRESS});
    ASSERT_EQ(progress.size(), 4u);
    remaining.push_back(GetU16(progress, 2));
    if (remaining.back() != 0) {
      EXPECT_EQ(bench.peer.Send({COMMAND_FILE_IO_CHECK_IF_BUSY}),
                Nak(COMMAND_FILE_IO_CHECK_IF_BUSY, {kNakStorageBusy}));
    }
    bench.Run(ProductMaintenance::kEraseSectorMs);
  } while (remaining.back() != 0 && remaining.size() < 20);
  // The data fills six 4096-byte blocks exactly, so the header needs a seventh. is_sorted with
  // greater<> allows equal neighbours, so the count may stay the same between polls but must never
  // rise.
  EXPECT_EQ(remaining.front(), 7);
  EXPECT_TRUE(std::ranges::is_sorted(remaining, std::greater<>()));
  EXPECT_EQ(remaining.back(), 0);
  EXPECT_EQ(bench.peer.Send({COMMAND_FILE_IO_CHECK_IF_BUSY}), Ack(COMMAND_FILE_IO_CHECK_IF_BUSY));
}

// Each case on a fresh VD-2 holding "Bell" (100 bytes of data) in a store of
// 4096 bytes, under software-update control with handle uh.
struct RefusalCase {
  // The command is built from the handle granted for that case, so the stale-handle cases can send
  // uh + 1.
  const char* what;
  std::function<Bytes(std::uint8_t uh)> command;
  Bytes answer;
};

// Each case runs on a fresh product. The stored Bell file is 117 bytes (100 data + 17 header),
// leaving 4096 − 117 = 3979 bytes free. So a 4000-byte start does not fit, reading 64 bytes from
// offset 100 runs past byte 117, and the capacity answer reports 4096 and 3979. The 9-byte part
// carries only 1 data byte. A read of 99 bytes is more than one reply carries. A missing id or
// name is answered with an ACK holding 0xFFFF or an empty name, not a NAK.
TEST(ProductMaintenance, AnswersWhatItCannotDoAsTheControllerExpects) {
  const std::vector<RefusalCase> cases{
      {"write with a stale handle",
       [](std::uint8_t uh) {
         return Join({COMMAND_FILE_IO_WRITE_FILE_START, std::uint8_t(uh + 1)}, U32(10));
       },
       Nak(COMMAND_FILE_IO_WRITE_FILE_START, {kNakNotControllingDevice})},
      {"write beyond the free room",
       [](std::uint8_t uh) {
         return Join({COMMAND_FILE_IO_WRITE_FILE_START, uh}, U32(4000));
       },
       Nak(COMMAND_FILE_IO_WRITE_FILE_START, {kNakCouldNotWriteFile})},
      {"part without a start",
       [](std::uint8_t uh) {
         return Bytes{COMMAND_FILE_IO_WRITE_FILE_PARTIAL, uh, 1, 2, 0};
       },
       Nak(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, {kNakCouldNotWriteFile})},
      {"part shorter than it says",
       [](std::uint8_t uh) {
         return Bytes{COMMAND_FILE_IO_WRITE_FILE_PARTIAL, uh, 9, 2};
       },
       Nak(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, {kNakBadData})},
      {"delete of no file",
       [](std::uint8_t uh) {
         return Join({COMMAND_FILE_IO_DELETE_FILE, uh}, U16(1));
       },
       Nak(COMMAND_FILE_IO_DELETE_FILE, {kNakCouldNotDeleteFile})},
      {"delete with a stale handle",
       [](std::uint8_t uh) {
         return Join({COMMAND_FILE_IO_DELETE_FILE, std::uint8_t(uh + 1)}, U16(0));
       },
       Nak(COMMAND_FILE_IO_DELETE_FILE, {kNakNotControllingDevice})},
      {"size of no file",
       [](std::uint8_t) { return Join({COMMAND_FILE_IO_GET_FILE_SIZE}, U16(1)); },
       Nak(COMMAND_FILE_IO_GET_FILE_SIZE, {kNakCouldNotReadFile})},
      {"read past the end", [](std::uint8_t) { return ReadCommand(0, 100, 64); },
       Nak(COMMAND_FILE_IO_READ_FILE, {kNakCouldNotReadFile})},
      {"read more than a reply holds", [](std::uint8_t) { return ReadCommand(0, 0, 99); },
       Nak(COMMAND_FILE_IO_READ_FILE, {kNakBadData})},
      {"id of no file",
       [](std::uint8_t) { return Join({COMMAND_FILE_IO_GET_FILE_ID}, Name("Horn")); },
       Ack(COMMAND_FILE_IO_GET_FILE_ID, {0xFF, 0xFF})},
      {"name of no file",
       [](std::uint8_t) { return Join({COMMAND_FILE_IO_GET_FILE_NAME}, U16(1)); },
       Ack(COMMAND_FILE_IO_GET_FILE_NAME, {0})},
      {"programmer without a program file",
       [](std::uint8_t) { return Bytes{COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER}; },
       Nak(COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER, {kNakCouldNotReadFile})},
      {"capacity", [](std::uint8_t) { return Bytes{COMMAND_FILE_IO_GET_CAPACITY}; },
       Ack(COMMAND_FILE_IO_GET_CAPACITY, Join(U32(4096), U32(4096 - 117)))},
      {"release",
       [](std::uint8_t uh) {
         return Bytes{COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE, uh};
       },
       Ack(COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE)},
  };
  // A fresh bench per case keeps one case's writes, deletes or release from affecting the next.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProductDescription spec = Spec();
    spec.capacity = 4096;
    spec.files = {{"Bell", "Sound", "1", Bytes(100)}};
    Bench bench(spec);
    const std::uint8_t uh = bench.TakeForUpdate();
    EXPECT_EQ(bench.peer.Send(c.command(uh)), c.answer);
  }
}

TEST(ProductMaintenance, SoftwareUpdateControlIsRefusedByPasswordMotionAndOtherControllers) {
  ProductDescription spec = Spec();
  spec.password = "1234";
  Bench bench(spec);
  // A wrong password ends the controller's wait as "busy storing".
  EXPECT_EQ(bench.peer.Send(Bench::TakeForUpdateCommand("4321")),
            Nak(COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, {kNakStorageBusy}));
  // The handle for ordinary control is byte 6 of the answer, which is what SET_DATA carries.
  const Bytes taken = bench.peer.TakeControl("1234");
  ASSERT_TRUE(Accepted(taken));
  // While this SET_DATA value of 100 stands, software-update control is refused with kNakBusy.
  // Once the value is set back to 0, update control is granted.
  EXPECT_EQ(bench.peer.Send({COMMAND_SET_DATA, taken[6], 3, 100, 0}), Ack(COMMAND_SET_DATA));
  EXPECT_EQ(bench.peer.Send(Bench::TakeForUpdateCommand("1234")),
            Nak(COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, {kNakBusy}));
  EXPECT_EQ(bench.peer.Send({COMMAND_SET_DATA, taken[6], 3, 0, 0}), Ack(COMMAND_SET_DATA));
  const Bytes update = bench.peer.Send(Bench::TakeForUpdateCommand("1234"));
  // A grant echoes the product's address followed by the update handle.
  EXPECT_EQ(update,
            Ack(COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE, Join(U32(kProduct), {update.back()})));

  // Another controller holds no update handle.
  AirPeer other(bench.air, kOther, kProduct);
  EXPECT_EQ(other.Send(Join({COMMAND_FILE_IO_WRITE_FILE_START, update.back()}, U32(10))),
            Nak(COMMAND_FILE_IO_WRITE_FILE_START, {kNakNotControllingDevice}));
  EXPECT_EQ(other.Send({COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER}),
            Nak(COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER, {kNakNotControllingDevice}));
}

TEST(ProductMaintenance, AFileNotWhollyWrittenIsNeverKept) {
  ProductDescription spec = Spec();
  // With a capacity of 2000 bytes, the 1990-byte Chuff below does not fit with its header, while
  // Bell (40 + 17 = 57 bytes) does.
  spec.capacity = 2000;
  Bench bench(spec);
  std::uint8_t uh = bench.TakeForUpdate();

  // Bytes without a file header.
  Bytes headless(200, 0x41);
  // 200 bytes fit in the free space, so the start is accepted. The refusal comes at a part,
  // because the bytes do not form a file with a header. Nothing is kept.
  EXPECT_EQ(bench.Write(uh, headless),
            Nak(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, {kNakCouldNotWriteFile}));
  EXPECT_EQ(bench.FileCount(), 0);

  // More parts than the start announced.
  const Bytes bell = WholeFile("Bell", 40);
  // The start announces 10 bytes, and then a 20-byte part overruns it.
  EXPECT_EQ(bench.peer.Send(Join({COMMAND_FILE_IO_WRITE_FILE_START, uh}, U32(10))),
            Ack(COMMAND_FILE_IO_WRITE_FILE_START));
  bench.WaitUntilReady();
  Bytes part{COMMAND_FILE_IO_WRITE_FILE_PARTIAL, uh, 20};
  part.insert(part.end(), bell.begin(), bell.begin() + 20);
  part.push_back(0);
  // The overrun is refused with kNakCouldNotWriteFile.
  EXPECT_EQ(bench.peer.Send(part),
            Nak(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, {kNakCouldNotWriteFile}));

  // A restart halfway: the handle and the half file are gone.
  EXPECT_EQ(bench.peer.Send(Join({COMMAND_FILE_IO_WRITE_FILE_START, uh},
                                 U32(static_cast<std::uint32_t>(bell.size())))),
            Ack(COMMAND_FILE_IO_WRITE_FILE_START));
  bench.WaitUntilReady();
  // The first 20 of Bell's 57 bytes are accepted. The power cycle then drops both the update
  // handle and the unfinished file.
  EXPECT_EQ(bench.peer.Send(part), Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
  bench.product->PowerCycle();
  Bytes rest{COMMAND_FILE_IO_WRITE_FILE_PARTIAL, uh, static_cast<std::uint8_t>(bell.size() - 20)};
  rest.insert(rest.end(), bell.begin() + 20, bell.end());
  rest.push_back(0);
  // The remaining 37 bytes are refused with the old handle as not controlling.
  EXPECT_EQ(bench.peer.Send(rest),
            Nak(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, {kNakNotControllingDevice}));
  uh = bench.TakeForUpdate();
  rest[1] = uh;
  // With a new handle the same part is still refused, because no write was started under that
  // handle.
  EXPECT_EQ(bench.peer.Send(rest),
            Nak(COMMAND_FILE_IO_WRITE_FILE_PARTIAL, {kNakCouldNotWriteFile}));
  // -1 is FileId's value for "no such file", so the half-written Bell was not kept.
  EXPECT_EQ(bench.FileId("Bell"), -1);

  // A full store.
  EXPECT_EQ(bench.Write(uh, WholeFile("Chuff", 1990)),
            Nak(COMMAND_FILE_IO_WRITE_FILE_START, {kNakCouldNotWriteFile}));
  // After the refused Chuff, a complete Bell still fits and is the only file, at id 0.
  EXPECT_EQ(bench.Write(uh, bell), Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
  EXPECT_EQ(bench.Read(0), bell);
}

TEST(ProductMaintenance, ARepeatedPartIsWrittenOnce) {
  Bench bench(Spec());
  const std::uint8_t uh = bench.TakeForUpdate();
  const Bytes bell = WholeFile("Bell", 40);
  ASSERT_EQ(bench.peer.Send(Join({COMMAND_FILE_IO_WRITE_FILE_START, uh},
                                 U32(static_cast<std::uint32_t>(bell.size())))),
            Ack(COMMAND_FILE_IO_WRITE_FILE_START));
  bench.WaitUntilReady();
  // Bell is 57 bytes, sent as parts of 32 and 25. Each part is sent and then resent with the same
  // sequence number, and both get an ACK.
  for (std::size_t at = 0; at < bell.size(); at += 32) {
    const std::size_t n = std::min<std::size_t>(32, bell.size() - at);
    Bytes part{COMMAND_FILE_IO_WRITE_FILE_PARTIAL, uh, static_cast<std::uint8_t>(n)};
    part.insert(part.end(), bell.begin() + static_cast<std::ptrdiff_t>(at),
                bell.begin() + static_cast<std::ptrdiff_t>(at + n));
    part.push_back(0);
    EXPECT_EQ(bench.peer.Send(part), Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
    EXPECT_EQ(bench.peer.Resend(part), Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
  }
  bench.WaitUntilReady();
  EXPECT_EQ(bench.Read(bench.FileId("Bell")), bell);
  // Each of the two resends must have been counted as a repeat, while the file read back holds
  // each part only once.
  EXPECT_GE(bench.product->Stats().repeats, 2u);
}

TEST(ProductMaintenance, TheProgrammerKeepsTheProductSilentThenItRestartsWithTheNewRevision) {
  Bench bench(Spec(PRODUCT_LOCOMOTIVE, "VD-2"));
  // Ordinary control is taken first, so the test can show later that the restart drops it.
  ASSERT_TRUE(Accepted(bench.peer.TakeControl("")));
  const std::uint8_t uh = bench.TakeForUpdate();
  // The VD-2's accessory program.
  ASSERT_EQ(bench.Write(uh, WholeFile("PR2453", 500, "2.10")),
            Ack(COMMAND_FILE_IO_WRITE_FILE_PARTIAL));
  EXPECT_EQ(bench.peer.Send({COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER}),
            Ack(COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER));
  EXPECT_TRUE(bench.State()["programming"]);

  // Until kProgrammingMs has passed, the product answers nothing, not even a ping or an
  // information request.
  bench.Run(ProductMaintenance::kProgrammingMs - 100);
  EXPECT_TRUE(bench.peer.Send({COMMAND_PING}).empty());
  EXPECT_TRUE(bench.peer.Send({COMMAND_GET_PRODUCT_INFORMATION, 2}).empty());
  bench.Run(100);

  // Page 2 is 39 bytes after [ACK][code]. The program name starts at byte 2 and the version at
  // byte 15, each read up to its terminating zero.
  const Bytes page2 = bench.peer.Send({COMMAND_GET_PRODUCT_INFORMATION, 2});
  ASSERT_EQ(page2.size(), 2u + 39u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page2.data() + 2)), "PR2453");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page2.data() + 2 + 13)), "2.10");
  const Bytes page1 = bench.peer.Send({COMMAND_GET_PRODUCT_INFORMATION, 1});
  ASSERT_EQ(page1.size(), 2u + 46u);
  // The last byte of page 1 now has the accessory-program capability bit set.
  EXPECT_EQ(page1.back() & CAPABILITY_ACCESSORY_PROGRAM, CAPABILITY_ACCESSORY_PROGRAM);
  // A new program, a new start: no controller, no update control.
  EXPECT_EQ(bench.peer.Send({COMMAND_PING}), Nak(COMMAND_PING, {kNakFailReset}));
  EXPECT_EQ(bench.peer.Send({COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER}),
            Nak(COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER, {kNakNotControllingDevice}));
  // The revision reported in the state is the version of the file that was programmed.
  EXPECT_EQ(bench.State()["revision"], "2.10");
}

TEST(ProductMaintenance, TheProductFollowsTheProgrammingChannelAndComesHomeOnItsOwn) {
  ProductDescription spec = Spec();
  spec.files = {{"Bell", "Sound", "1", Bytes(10)}};
  Bench bench(spec);
  // The answer comes on the old channel.
  EXPECT_EQ(bench.peer.Send({COMMAND_SET_RF_CHANNEL, 13}), Ack(COMMAND_SET_RF_CHANNEL));
  EXPECT_EQ(bench.State()["channel"], 13);
  EXPECT_TRUE(bench.peer.Send({COMMAND_FILE_IO_GET_NUMBER_OF_FILES}).empty());
  bench.peer.SetChannel(13);
  // Each command keeps it there a while longer.
  for (int i = 0; i < 3; ++i) {
    // Each command answered on channel 13 starts the return timer again. Three waits of
    // kChannelReturnMs − 100, each followed by a command, keep the product on 13 well past a
    // single period.
    bench.Run(ProductMaintenance::kChannelReturnMs - 100);
    EXPECT_EQ(bench.FileCount(), 1);
  }
  // A full kChannelReturnMs without commands sends the product back to kHomeChannel on its own.
  bench.Run(ProductMaintenance::kChannelReturnMs);
  EXPECT_EQ(bench.State()["channel"], ProductMaintenance::kHomeChannel);
  EXPECT_TRUE(bench.peer.Send({COMMAND_FILE_IO_GET_NUMBER_OF_FILES}).empty());
  bench.peer.SetChannel(ProductMaintenance::kHomeChannel);
  EXPECT_EQ(bench.FileCount(), 1);

  // Sent back by the controller, and home after a restart.
  EXPECT_EQ(bench.peer.Send({COMMAND_SET_RF_CHANNEL, 13}), Ack(COMMAND_SET_RF_CHANNEL));
  bench.peer.SetChannel(13);
  // The controller can also send the product to another channel directly. Here it moves from 13 to
  // 11.
  EXPECT_EQ(bench.peer.Send({COMMAND_SET_RF_CHANNEL, 11}), Ack(COMMAND_SET_RF_CHANNEL));
  EXPECT_EQ(bench.State()["channel"], 11);
  bench.peer.SetChannel(11);
  EXPECT_EQ(bench.peer.Send({COMMAND_SET_RF_CHANNEL, 13}), Ack(COMMAND_SET_RF_CHANNEL));
  bench.product->PowerCycle();
  // After the power cycle the product is on channel 11, not the 13 it was last sent to.
  EXPECT_EQ(bench.State()["channel"], 11);
}

// The search as the controller runs it: suppress the known, then ask all.
Bytes Search(Bench& bench, const char* password) {
  // The search command is [code] followed by a zero-filled password field. It goes to the
  // broadcast address.
  Bytes command(1 + kPasswordField, 0);
  command[0] = COMMAND_SEARCH_FOR_NEW_PRODUCT;
  for (std::size_t i = 0; password[i] != '\0'; ++i)
    command[1 + i] = static_cast<std::uint8_t>(password[i]);
  bench.peer.Send(command, kRfBroadcastAddress);
  // The product may delay its answer by up to kSearchDelayMaxMs, so Send can return before it
  // comes. Answer() returns what arrived during the extra run.
  bench.Run(ProductMaintenance::kSearchDelayMaxMs + 2);
  return bench.peer.Answer();
}

TEST(ProductMaintenance, ANewProductAnswersTheSearchAndHandsOverItsPagesAndPicture) {
  std::string error;
  // The layout is parsed rather than built by hand, so the parser produces the Goose picture file
  // from the image size.
  const auto layout =
      ParseLayout(R"({"products": [{"kind": 1, "model": "VD-3", "address": "0x00AB0003",
      "name": "Galloping Goose 5", "picture": "Goose", "password": "77",
      "files": [{"name": "Goose", "image": {"width": 24, "height": 9}}]}]})",
                  "search.json", error);
  ASSERT_TRUE(layout) << error;
  Bench bench(layout->products[0]);
  const Bytes found = Ack(COMMAND_SEARCH_FOR_NEW_PRODUCT, U32(kProduct));
  // A search without the product's password gets no answer. A search with "77" gets an ACK
  // carrying the product's address.
  EXPECT_TRUE(Search(bench, "").empty());
  EXPECT_EQ(Search(bench, "77"), found);

  // Suppressed, it keeps quiet once; the search after that finds it again.
  EXPECT_EQ(bench.peer.Send({COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT}),
            Ack(COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT));
  // One suppression silences exactly one search. The search after it is answered again.
  EXPECT_TRUE(Search(bench, "77").empty());
  EXPECT_EQ(Search(bench, "77"), found);

  const Bytes page0 = bench.peer.Send({COMMAND_GET_PRODUCT_INFORMATION, 0});
  // Page 0 is 69 bytes after [ACK][code]: address at byte 2, kind at 6, model at 7 and name at 39,
  // the text fields ending in a zero.
  ASSERT_EQ(page0.size(), 2u + 69u);
  EXPECT_EQ(GetU32(page0, 2), kProduct);
  EXPECT_EQ(page0[6], PRODUCT_LOCOMOTIVE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page0.data() + 7)), "VD-3");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page0.data() + 39)), "Galloping Goose 5");
  const Bytes page1 = bench.peer.Send({COMMAND_GET_PRODUCT_INFORMATION, 1});
  ASSERT_EQ(page1.size(), 2u + 46u);
  // Page 1 holds the picture name at byte 2 and the password at byte 34.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page1.data() + 2)), "Goose");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page1.data() + 34)), "77");

  // Its picture file carries the picture's own name and a "1." version.
  bench.peer.Send({COMMAND_SET_RF_CHANNEL, 13});
  bench.peer.SetChannel(13);
  const auto picture = ProductFileStore::Parse(bench.Read(bench.FileId("Goose")));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->name, "Goose");
  EXPECT_EQ(picture->type, "Picture");
  EXPECT_TRUE(picture->version.starts_with("1."));
  // The image data ends with width and height (2 bytes each) followed by 2 bytes per pixel. For 24
  // × 9 that is 432 pixel bytes, so the width sits 436 bytes before the end.
  const std::size_t data = picture->bytes.size() - 4 - 2 * 24 * 9;
  EXPECT_EQ(GetU16(picture->bytes, data), 24);
  EXPECT_EQ(GetU16(picture->bytes, data + 2), 9);
}

TEST(ProductMaintenance, TheResetButtonOpensAWindowForOnePasswordReset) {
  ProductDescription spec = Spec();
  spec.password = "1234";
  spec.resetConfirmation = 0x1357;
  Bench bench(spec);
  const Bytes query{COMMAND_RESET_PASSWORD, 1};
  // Before the reset button is pressed, the broadcast query gets no answer.
  EXPECT_TRUE(bench.peer.Send(query, kRfBroadcastAddress).empty());

  ASSERT_TRUE(bench.product->PressReset());
  EXPECT_TRUE(bench.State()["resetWindow"]);
  const Bytes ready = bench.peer.Send(query, kRfBroadcastAddress);
  // The answer is 68 bytes after [ACK][code]: address at byte 2, model at 6 and name at 38.
  ASSERT_EQ(ready.size(), 2u + 68u);
  EXPECT_EQ(GetU32(ready, 2), kProduct);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ready.data() + 6)), "VD-2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ready.data() + 38)), "Rio Grande K-27 463");

  // The wrong confirmation is not answered and changes nothing.
  EXPECT_TRUE(bench.peer.Send({COMMAND_RESET_PASSWORD, 1, 0x3C, 0x5A}).empty());
  // 0x57, 0x13 is resetConfirmation 0x1357 with the low byte first. The ACK closes the window and
  // clears the password, so an empty password now takes control, even after a power cycle.
  EXPECT_EQ(bench.peer.Send({COMMAND_RESET_PASSWORD, 1, 0x57, 0x13}), Ack(COMMAND_RESET_PASSWORD));
  EXPECT_FALSE(bench.State()["resetWindow"]);
  EXPECT_TRUE(Accepted(bench.peer.TakeControl("")));
  bench.product->PowerCycle();
  EXPECT_TRUE(Accepted(bench.peer.TakeControl("")));

  // Unused, the window closes on its own.
  bench.product->PressReset();
  // After kResetWindowMs without a confirmation, the window closes and the query goes unanswered
  // again.
  bench.Run(ProductMaintenance::kResetWindowMs);
  EXPECT_FALSE(bench.State()["resetWindow"]);
  EXPECT_TRUE(bench.peer.Send(query, kRfBroadcastAddress).empty());
}

TEST(ProductMaintenance, TheDemoProductsCarryTheirOwnPictures) {
  std::string error;
  const char* bin = std::getenv("ZK_BUILD_BIN");
  const auto demo = ReadLayoutFile(
      std::filesystem::path(bin != nullptr ? bin : "bin") / "virtual-layouts" / "demo.json", error);
  ASSERT_TRUE(demo) << error;
  int pictures = 0;
  for (const ProductDescription& product : demo->products) {
    for (const ProductFileDescription& file : product.files) {
      // Only the file whose name matches the product's picture field is checked.
      if (file.name != product.picture) continue;
      ++pictures;
      EXPECT_EQ(file.type, "Picture");
      EXPECT_TRUE(file.version.starts_with("1.")) << file.version;
      ASSERT_GE(file.data.size(), 4u);
      // Picture data is width and height (2 bytes each, read with GetU16) followed by 2 bytes per
      // pixel. A 24 × 9 picture, for example, must be 4 + 432 = 436 bytes.
      EXPECT_EQ(file.data.size(), 4u + 2u * GetU16(file.data, 0) * GetU16(file.data, 2));
    }
  }
  EXPECT_GE(pictures, 1);
}

}  // namespace
}  // namespace zk::test
