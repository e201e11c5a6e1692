#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "core/controller_identity.h"
#include "core/soft_timers.h"
#include "radio/companion_link.h"
#include "radio/radio_link.h"
#include "storage/file_system.h"

namespace zk {

// The one screen of the update-required mode: a band to touch and two bars.
struct UpdateScreen {
  enum class Result : std::uint8_t { None, Complete, Failed };
  static constexpr std::uint16_t kUnshown = 0xFFFF;
  bool running = false;
  // Written by the transfer engine while the update runs.
  std::array<std::uint16_t, 2> progress{};
  Result result = Result::None;
  std::array<std::uint16_t, 2> shown{kUnshown, kUnshown};
};

// TransferFlags bits, read (and the 0x1000 request set) by the pages.
inline constexpr std::uint16_t TRANSFER_NO_NEW_PRODUCT = 0x0001;
inline constexpr std::uint16_t TRANSFER_NOT_RECOGNISED = 0x0002;
inline constexpr std::uint16_t TRANSFER_RESET_ANSWERED = 0x0004;
inline constexpr std::uint16_t TRANSFER_RESET_NO_ANSWER = 0x0008;
inline constexpr std::uint16_t TRANSFER_RESET_DONE = 0x0010;
inline constexpr std::uint16_t TRANSFER_PROGRAMMING_CHANNEL = 0x0020;
inline constexpr std::uint16_t TRANSFER_VERIFY_MISMATCH = 0x0040;
inline constexpr std::uint16_t TRANSFER_NO_LOCAL_ROOM = 0x0080;
inline constexpr std::uint16_t TRANSFER_FAILED = 0x0200;
inline constexpr std::uint16_t TRANSFER_FILE_SYSTEM_JOB = 0x0400;
inline constexpr std::uint16_t TRANSFER_STEP_DONE = 0x0800;
inline constexpr std::uint16_t TRANSFER_NO_LIST_AFTER_DELETE = 0x1000;
inline constexpr std::uint16_t TRANSFER_PRODUCT_BUSY = 0x2000;

// Where the engine is; the numbers are the controller's own.
enum class TransferStateCode : std::uint8_t {
  Idle = 0,
  // Send a file to a product, optionally on the programming channel, and
  // read it back.
  SendToProgrammingChannel = 11,
  SendChannelChanged = 12,
  SendCapacity = 13,
  SendWrite = 14,
  SendAskFileId = 15,
  SendFileId = 16,
  SendVerify = 17,
  VerifyDelete = 18,
  VerifyDeleteProgress = 19,
  VerifyDeletePause = 20,
  SendChannelBack = 21,
  // List a product's files.
  ListAskCapacity = 22,
  ListCapacity = 23,
  ListAskCount = 24,
  ListCount = 25,
  ListAskName = 26,
  ListName = 27,
  // Delete a product's file.
  DeleteAsk = 28,
  DeleteAck = 29,
  DeleteProgress = 30,
  DeletePause = 31,
  // Start the product's programmer.
  ProgrammerAsk = 34,
  ProgrammerReply = 35,
  // Search for a new product, fetch its picture, add it to the list.
  SearchBegin = 36,
  SearchSuppressNext = 37,
  SearchSuppressReply = 38,
  SearchAnswer = 39,
  SearchPause = 40,
  SearchPage0 = 41,
  SearchPage1 = 42,
  SearchAddProduct = 43,
  SearchPictureId = 47,
  SearchChannelChanged = 49,
  SearchReadPicture = 53,
  SearchChannelBack = 54,
  // Remove a product from the list, then its button record.
  RemoveProduct = 55,
  RemoveButtons = 64,
  // Password reset: the broadcast query, then the reset of the answering product.
  ResetQuery = 59,
  ResetQueryWindow = 60,
  ResetSend = 61,
  ResetWindow = 62,
  // Add or replace the selected locomotive's button record.
  StoreButtons = 63,
  // The controller's own update from the companion program.
  UpdateAskFiles = 66,
  UpdateFilesReply = 67,
  UpdateAskStatus = 68,
  UpdateAskCount = 69,
  UpdateStatus = 70,
  UpdateCount = 71,
  UpdateRead = 72,
  UpdateVerify = 73,
  UpdateReplaceOlder = 75,
  // Take and release a product's control for a software update.
  TakeControlAsk = 80,
  TakeControlReply = 81,
  UpdateFileId = 82,
  ReleaseAsk = 83,
  ReleaseReply = 84,
  // Append a product record to the list.
  AppendProduct = 85,
};

// A product-list record as the list file holds it.
inline constexpr std::size_t kTransferRecordBytes = 116;

// How a local job's step ended.
enum class TransferJobResult : std::uint8_t { Running, Done, Failed };

// The local jobs the engine runs so they never overlap a transfer, and what
// the search reads of the product list. The controller implements it.
class TransferLocalJobs {
 public:
  virtual ~TransferLocalJobs() = default;
  // Records in the product list; -1 when there is no list.
  virtual int ProductCount() const = 0;
  // The address of record `index`; 0 past the end.
  virtual std::uint32_t ProductAddressAt(int index) const = 0;
  virtual bool ProductListed(std::uint32_t address) const = 0;
  // One step each; called on every pass until Done or Failed. An append
  // places a repeater-capable product in a free repeater place.
  virtual TransferJobResult AppendProductStep(
      std::span<const std::uint8_t, kTransferRecordBytes> record) = 0;
  virtual TransferJobResult RemoveProductStep(std::uint32_t address) = 0;
  virtual TransferJobResult RemoveUserButtonsStep(std::uint32_t address) = 0;
  virtual TransferJobResult StoreUserButtonsStep() = 0;
  // Whether a file the controller's update loaded reads as what its name
  // says it is (a page layout, the help file); the pages know their forms.
  virtual bool UpdateFileLoads(int /*fileIndex*/) const { return true; }
};

// File transfers, searches, removals and product programming, run in steps
// of the main loop: one operation at a time, one command in flight, each
// step waiting for its reply or its timeout. Pages start an operation, enter
// system mode 4 and watch TransferFlags, TransferProgress and the texts.
// Every operation ends, done (usually TRANSFER_STEP_DONE) or failed
// (TRANSFER_FAILED with TransferStatusText), whatever the product does.
class TransferEngine {
 public:
  struct Wiring {
    std::optional<RadioLink>& radio;
    FileSystem& fs;
    SoftTimers& timers;
    std::int32_t& systemMode;
    TransferLocalJobs& jobs;
    CompanionLink& companion;
    const HardwareDescription& hardware;
  };
  explicit TransferEngine(Wiring wiring);

  static constexpr std::uint8_t ProgrammingChannel = 13;
  static constexpr std::size_t kRadioChunk = 64;
  static constexpr std::size_t kCompanionChunk = 128;
  // A companion reply: [ack][data][checksum], at most the longest payload.
  static constexpr std::size_t kReplyData = CompanionLink::kMaxPayload - 1;
  // The confirmation products check before they reset their password.
  static constexpr std::uint16_t kDefaultPasswordResetConfirmation = 0x5A3C;

  // ---- Starters: each returns 1 and leaves the work to TransferPoll ----
  // System mode 4 when idle (1); 0 while an operation runs.
  int TransferEnterFileMode();
  // The controller's file `localFileIndex` to `target` on the programming
  // channel, read back after the write. The product's control for software
  // update must have been taken (UpdateHandle).
  int TransferStartSendFile(std::uint32_t target, int localFileIndex);
  // Takes the product's control for software update and looks up the file
  // `remoteFileName` on it (RemoteFileId, negative when absent).
  int TransferStartTakeControlForUpdate(std::uint32_t target, const char* password,
                                        const char* remoteFileName);
  int TransferStartReleaseControlForUpdate();
  // Deletes RemoteFileId on the previous target; then lists the product's
  // files unless the page set TRANSFER_NO_LIST_AFTER_DELETE.
  int TransferStartDeleteFile();
  // Lists `target`'s files, names from `firstIndex` on (at most six kept).
  int TransferStartListFiles(std::uint32_t target, int firstIndex);
  int TransferStartRunProgrammer();
  // 0 while a search runs; else a search with this password (at most 12
  // characters, empty for none).
  int TransferStartSearch(const char* password);
  // The broadcast query; the product that answers is the reset's target.
  int TransferStartPasswordQuery();
  int TransferStartPasswordReset();
  int TransferStartProductAppend(std::span<const std::uint8_t, kTransferRecordBytes> record);
  int TransferStartProductRemove(std::uint32_t address);
  int TransferStartStoreUserButtons();
  // The controller's own update from the companion program; the caller
  // picks the system mode it runs in.
  int TransferStartControllerUpdate();
  // While the page follows the file system's own work (bit 0x0400).
  void TransferFollowFileSystem();

  // Once per main-loop pass in system mode 4; the progress value.
  int TransferPoll();
  void TransferFinish();
  void TransferAbort(const char* text);

  // ---- What the pages read ----
  TransferStateCode TransferState = TransferStateCode::Idle;
  std::uint16_t TransferFlags = 0;
  std::uint32_t TransferTarget = 0;
  // 0..99 running, 100 done, -1 failed.
  int TransferProgress = 0;
  std::array<char, 32> TransferStatusText{};
  // "Searching...", "Product Found: ...": at most 25 characters.
  std::array<char, 26> SearchText{};
  bool SearchRunning = false;
  std::uint8_t UpdateHandle = 0;
  std::int16_t RemoteFileId = -1;
  // The product's file list: total on the product, the first index asked
  // for, and up to six names.
  std::uint16_t RemoteFileCount = 0;
  std::uint16_t RemoteFirstIndex = 0;
  std::uint8_t RemoteNamesKept = 0;
  std::array<std::array<char, 32>, 6> RemoteFileNames{};
  // The product that answered the password-reset query and its two texts.
  std::uint32_t ResetAddress = 0;
  std::array<std::array<char, 32>, 2> ResetTexts{};
  // A setting of the host, never shown or logged.
  std::uint16_t PasswordResetConfirmation = kDefaultPasswordResetConfirmation;
  // The update account the companion checks: settings of the host, empty
  // unless set, never shown or logged.
  std::array<char, 46> UpdateUserName{};
  std::array<char, 13> UpdatePassword{};
  // The controller's own update: 0 ready, 1 waiting for the companion,
  // 2 copying files, 4 all loaded (5: installing, set by the update page).
  std::uint8_t SoftwareUpdateStatus = 0;
  // Percent of the whole update's bytes loaded.
  int UpdateProgress = 0;

  // At start-up, after the radio interface.
  void StartCompanionLink();
  // Update-required mode: transfers go over the companion link.
  void UseCompanionLinkForTransfers();
  void StartControllerUpdate(UpdateScreen& screen);
  // One step of the controller's update while it runs.
  void UpdateTransferStep(UpdateScreen& screen);
  // The search page starts afresh; the update page finds the engine ready.
  void ClearSearchState();
  void PrepareSoftwareUpdate();
  // The companion link's datagrams that were answered again, for tests.
  std::uint32_t CompanionResends() const { return companionResends_; }
  // While a file transfer or programming operation runs, this controller
  // answers other devices' file, search and channel commands as busy.
  bool TransferRunning() const { return TransferState != TransferStateCode::Idle; }
  // While a transfer runs over the companion link: the companion answers in
  // its own (the wall clock's) time.
  bool CompanionLinkInUse() const { return usb_ && TransferRunning(); }

 private:
  // The three file movers, each its own small machine.
  enum class MoverStep : std::uint8_t {
    Start,
    StartReply,
    BusyPoll,
    ChunkReply,
    FinalBusyPoll,
    AskSize,
    SizeReply,
    CreateFile,
    DataReply,
    Done,
  };
  struct Mover {
    MoverStep step = MoverStep::Start;
    bool verify = false;
    int localIndex = -1;
    std::int16_t remoteId = -1;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint8_t n = 0;
    // The local file a read made, once it is complete.
    int createdIndex = -1;
  };
  static constexpr int kMoverDone = 100;
  static constexpr int kMoverFailed = -1;
  // The read-back differs from the local file; nothing has been ended yet.
  static constexpr int kMoverMismatch = -2;

  // What the current reply carried; on the companion link it may be longer
  // than any radio reply.
  struct ReplyRecord {
    std::uint8_t ack = 0;
    std::array<std::uint8_t, kReplyData> data{};
    // The data's length + 1; 0 for none.
    std::uint16_t length = 0;
  };

  bool Begin(TransferStateCode state, std::uint32_t target);
  // Step 2 of the poll on the companion link: a good reply, or the last
  // datagram again.
  void TakeCompanionReply();
  // Sends the last datagram once more while resends are left; false when
  // they are used up and the operation has ended.
  bool ResendOrGiveUp();
  void Go(TransferStateCode state) { TransferState = state; }
  void Send(std::span<const std::uint8_t> buffer, const char* timeoutText);
  void Send(std::initializer_list<std::uint8_t> buffer, const char* timeoutText);
  // The reply that arrived this pass, if any; taking it stops the wait.
  bool Reply();
  bool Ack() const { return reply_.ack != 0; }
  std::span<const std::uint8_t> ReplyData() const;
  bool Paused(std::uint32_t ms) const;
  void StartPause();
  void StartWindow(std::uint32_t ms);
  bool WindowOver() const;
  void FailWithNak();
  void SetChannel(std::uint8_t channel);
  // Moves the interface to where the product went if its answer was lost.
  void ProbeChannel(std::uint8_t channel);
  void SetStatus(const char* text);
  void SetSearchText(const char* first, const char* second = "", const char* third = "");

  bool StateUsesRadio() const;
  void Step();
  void SendToProgrammingChannel();
  void SendChannelChanged();
  void SendCapacity();
  void SendWrite();
  void SendAskFileId();
  void SendFileId();
  void SendVerify();
  void VerifyDelete();
  void VerifyDeleteProgress();
  void VerifyDeletePause();
  void SendChannelBack();
  void ListAskCapacity();
  void ListCapacity();
  void ListAskCount();
  void ListCount();
  void ListAskName();
  void ListName();
  void DeleteAsk();
  void DeleteAck();
  void DeleteProgress();
  void DeletePause();
  void ProgrammerAsk();
  void ProgrammerReply();
  void SearchBegin();
  void SearchSuppressNext();
  void SearchSuppressReply();
  void SearchAnswer();
  void SearchPause();
  void SearchPage0();
  void SearchPage1();
  void SearchAddProduct();
  void SearchPictureId();
  void SearchChannelChanged();
  void SearchReadPicture();
  void SearchChannelBack();
  void RemoveProduct();
  void RemoveButtons();
  void ResetQuery();
  void ResetQueryWindow();
  void ResetSend();
  void ResetWindow();
  void StoreButtons();
  void TakeControlAsk();
  void TakeControlReply();
  void UpdateFileId();
  void ReleaseAsk();
  void ReleaseReply();
  void AppendProduct();
  void UpdateAskFiles();
  void UpdateFilesReply();
  void UpdateAskStatus();
  void UpdateStatus();
  void UpdateAskCount();
  void UpdateCount();
  void UpdateRead();
  void UpdateVerify();
  void UpdateReplaceOlder();
  void UpdateFileLoaded();

  int TransferWriteRemoteFile();
  int TransferReadRemoteFile();
  void StartMover(MoverStep first, int localIndex, std::int16_t remoteId, bool verify);
  int MoverFail(const char* text);
  int MoverProgress() const;
  // The first poll of a wait starts the limit on the whole wait.
  void SendBusyPoll(bool first);
  void SendWriteChunk();
  void SendReadRequest();
  int CheckData();
  bool PictureAcceptable();
  void UsePictureNotRecognised();
  void FinishJob(TransferJobResult result);

  std::optional<RadioLink>& radio_;
  FileSystem& fs_;
  SoftTimers& timers_;
  std::int32_t& systemMode_;
  TransferLocalJobs& jobs_;
  CompanionLink& companion_;
  const HardwareDescription& hardware_;

  ReplyRecord reply_{};
  bool replyThisPass_ = false;
  bool waiting_ = false;
  bool directMode_ = false;
  bool channelProbed_ = false;
  const char* timeoutText_ = nullptr;
  std::array<std::uint8_t, kRfDirectCommandData + 1> transmit_{};
  // The companion link is the transport (the controller's USB connection).
  bool usb_ = false;
  std::size_t chunk_ = kRadioChunk;
  std::uint8_t resendsLeft_ = 0;
  std::uint32_t companionResends_ = 0;
  // The last datagram's payload, checksum included.
  std::array<std::uint8_t, kRfDirectCommandData + 2> lastSent_{};
  std::size_t lastSentLength_ = 0;
  // The update's files: how many the companion offers, loaded so far, and
  // their bytes.
  std::uint16_t updateFiles_ = 0;
  std::uint16_t updateLoaded_ = 0;
  std::uint32_t updateTotalBytes_ = 0;
  std::uint32_t updateLoadedBytes_ = 0;
  int updateFileIndex_ = -1;

  int localFileIndex_ = -1;
  std::uint32_t largestRemaining_ = 0;
  std::uint32_t fileSystemTotal_ = 0;
  std::array<char, 32> remoteFileName_{};
  std::array<char, 13> productPassword_{};
  std::array<char, 13> searchPassword_{};
  int searchIndex_ = 0;
  std::uint32_t foundAddress_ = 0;
  std::array<std::uint8_t, kTransferRecordBytes> foundRecord_{};
  std::uint32_t removeAddress_ = 0;
  Mover mover_;
};

}  // namespace zk
