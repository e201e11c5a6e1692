#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/controller_panel.h"
#include "core/slider_target.h"
#include "core/soft_timers.h"
#include "products/button_definitions.h"
#include "products/product_list.h"
#include "radio/locomotive_replies.h"
#include "radio/radio_link.h"
#include "radio/reply_router.h"

namespace zk {

inline constexpr std::size_t kLocomotiveSlotCount = 24;
// LinkFirst and LinkNext of a slot in no link, and of a link's last member.
inline constexpr std::uint8_t kNoLinkSlot = 255;
// A link is built with at most this many members; longer reports are ignored.
inline constexpr std::size_t kMaxLinkMembers = 9;

// SlotStatus bits.
inline constexpr std::uint16_t kSlotStoreRefused = 0x0001;
inline constexpr std::uint16_t kSlotBusy = 0x0002;
inline constexpr std::uint16_t kSlotBadPassword = 0x0004;
inline constexpr std::uint16_t kSlotBadLink = 0x0008;
inline constexpr std::uint16_t kSlotButtonArrived = 0x0010;
inline constexpr std::uint16_t kSlotFileListArrived = 0x0020;
inline constexpr std::uint16_t kSlotFileNameArrived = 0x0040;
inline constexpr std::uint16_t kSlotConfigurationSet = 0x0080;
inline constexpr std::uint16_t kSlotMotorTestArrived = 0x0100;
inline constexpr std::uint16_t kSlotConnecting = 0x0600;
inline constexpr std::uint16_t kSlotControlTaken = 0x0800;
// Taken again after a restart, and refused.
inline constexpr std::uint16_t kSlotRetakeRefused = 0x2000;
inline constexpr std::uint16_t kSlotDcc = 0x4000;

// AccessoryScreenMarks bits of a locomotive module that runs the accessory
// program: its screen file's name (configuration item 100) and its output
// word (data item 100) arrived.
inline constexpr std::uint16_t kLocoScreenNameArrived = 0x0001;
inline constexpr std::uint16_t kLocoOutputWordArrived = 0x0004;

// LocomotiveEvents bits.
inline constexpr std::uint16_t kEventControlTakenAway = 0x0001;
inline constexpr std::uint16_t kEventSpeedTable = LocomotiveEvents::kSpeedTableArrived;
inline constexpr std::uint16_t kEventLinkReport = 0x0004;

// Slider kinds that tune the selected locomotive's speed while the knob turns.
enum LocomotiveSliderKind : std::uint8_t {
  kSliderStartSpeed = 2,
  kSliderTopSpeed = 3,
  kSliderSpeedTablePoint = 11,
};

// One locomotive loaded in the controller. SlotIndex is also the radio
// engine's product index for commands to it.
struct LocomotiveSlot {
  ProductAddress SlotAddress = 0;
  std::int32_t Speed = 0;  // 0..1000, tenths of a percent
  std::uint8_t InUse = 0;
  std::uint8_t PingRegistered = 0;
  std::uint8_t SlotIndex = 0;
  std::int32_t IdleCountdown = 0;  // ms before an idle locomotive is let go
  std::uint8_t LastGoodRoute = 0;
  std::uint8_t RouteRotation = 0;
  std::uint8_t ControlHandle = 0;
  std::uint8_t PushState = 0;  // send our state after the next take-control answer
  std::uint8_t TakeControlPending = 0;
  std::uint8_t LinkFirst = kNoLinkSlot;
  std::uint8_t LinkNext = kNoLinkSlot;
  std::uint8_t Responding = 1;
  std::uint16_t SlotStatus = 0;
  std::array<char, 13> SlotPassword{};
  std::uint8_t Direction = 1;   // bit 0
  std::uint16_t Functions = 0;  // bit n: function n on
  std::uint8_t UserLoad = 0;    // percent

  bool IsDcc() const { return (SlotStatus & kSlotDcc) != 0; }
};

// The selected locomotive's status from its last PING acknowledgement.
struct LocomotiveStatus {
  std::uint16_t FaultWord = 0;
  std::uint8_t PercentReading = 0;
  std::uint8_t VoltageReading = 0;
  std::uint8_t HoldFlag = 0;  // set: stay selected when the locomotive pages are left
  std::uint8_t LevelReading = 0;
  std::uint8_t StatusPercent1 = 0;
  std::uint8_t StatusPercent2 = 0;
};

// The link a locomotive reported, lead first.
struct ReportedLink {
  std::uint8_t linked = 0;
  std::uint8_t count = 0;  // never above kMaxLinkMembers
  std::array<ProductAddress, kMaxLinkMembers> addresses{};
};

// The DCC command station that DCC locomotives are driven through, as the
// station's own record knows it.
class DccStationLink {
 public:
  virtual ~DccStationLink() = default;
  // While none is under control, DCC locomotives are sent nothing.
  virtual bool DccStationUnderControl() const = 0;
  virtual ProductAddress DccStationAddress() const = 0;
  virtual std::uint8_t DccStationRoute() const = 0;
};

// The power supplies a power-off stop all switches off, one after another:
// each becomes the power supply under control, and once it has granted
// control its output is switched off.
class PowerSupplySwitch {
 public:
  virtual void StopTakeControl(const ProductRecord& record) = 0;
  virtual bool StopControlGranted() const = 0;
  virtual void StopSwitchOff() = 0;

 protected:
  ~PowerSupplySwitch() = default;
};

// An operation a page runs on the selected locomotive under OperationBusy
// (a save), which must end before "Control taken away!" takes the user off
// the page whose poll would have ended it.
class LocomotiveOperation {
 public:
  virtual void EndOperation() = 0;

 protected:
  ~LocomotiveOperation() = default;
};

// The two kinds of stop all, as COMMAND_STOP_ALL carries them.
enum StopAllType : std::uint8_t { kStopZeroSpeed = 0, kStopPowerOff = 1 };

enum StopAllStepValue : std::uint8_t {
  STOPALL_IDLE = 0,
  STOPALL_CONTROLLERS = 1,
  STOPALL_NEXT_POWER_SUPPLY = 2,
  STOPALL_POWER_OFF = 3,
  STOPALL_LOCOMOTIVES = 4,
  STOPALL_DONE = 5,
};

// The steps of taking control of a locomotive or a link.
enum ControlSequenceState : std::uint8_t {
  CONTROL_START = 0,
  CONTROL_LINK_BUILD = 1,
  CONTROL_IDLE = 2,
  CONTROL_ASK_LINK = 3,
  CONTROL_CHECK_LINK = 4,
  CONTROL_FOLLOWERS = 5,
  CONTROL_WAIT_FOLLOWERS = 6,
  CONTROL_LEAD = 7,
  CONTROL_WAIT_LEAD = 8,
  CONTROL_WAIT_DCC = 9,
  CONTROL_DENIED = 10,
  CONTROL_ASK_UNLINK = 11,
  CONTROL_UNLINK_ANSWER = 12,
  CONTROL_FAILED = 13,
};

// Taking and giving back control of locomotives: the slots of the
// locomotives loaded in the controller, the links that tie several to one
// lead, the take-control sequence, the PINGs that keep a controlled
// locomotive in contact and the release of idle ones, and the commands that
// carry speed, direction and functions. It is also the reply handler of
// locomotive commands (target kind 1), which fills the slots.
class ProductControl final : public ReplyHandler, public SliderTarget {
 public:
  // What product control works with; all of it belongs to the controller.
  struct Wiring {
    std::optional<RadioLink>& radio;
    const ProductList& products;
    ControllerPanel& panel;
    SoftTimers& timers;
    // The speed field the knob drives, and the knob itself.
    std::int32_t*& knobTarget;
    std::uint16_t& knobValue;
    const std::uint32_t& requestedPage;
  };

  explicit ProductControl(Wiring wiring);
  ProductControl(const ProductControl&) = delete;
  ProductControl& operator=(const ProductControl&) = delete;

  // ---- The main loop ----
  // Once per main-loop pass, before the touch and the page poll.
  void ProductControlStep();
  // The knob binding stored a new speed into KnobTarget.
  void SpeedChanged();
  // The product list dropped this product: a slot holding it is let go.
  void FreeLocomotiveSlot(ProductAddress address);
  // Called by a page that is about to move to RequestedPage.
  void LeaveLocomotivePages();
  // "Release All" on the main page.
  void ReleasePingRegistrations();
  // The tools page's confirmed release: every slot is freed.
  void ReleaseAll();
  // Stop all from this controller. Zero speed: every locomotive kept in
  // contact gets speed 0 and is sent a stop, two per pass while the radio
  // queue has room. Power off: the locomotives' speeds become 0 here only,
  // since the power supplies cut the track: each power supply in the list is
  // taken and switched off, one waited for at most a second. Either way the
  // stop is then
  // passed on to every hand controller in the product list, and `busy`,
  // when given, is cleared once the stop has reached everyone.
  void StopAll(StopAllType type, std::uint8_t* busy = nullptr);
  void StopAllLocomotives() { StopAll(kStopZeroSpeed); }
  // Another controller's stop all: never passed on. Power off lets go of
  // every radio locomotive, since the track has no power any more.
  void RemoteStopAll(StopAllType type);
  bool StopAllRunning() const { return stopAllStep_ != STOPALL_IDLE; }
  // Another controller says it has taken this product from us.
  void ReleaseControlReceived(ProductAddress address);

  // ---- Slots and links ----
  // The in-use slot of the record's address, else the first free slot set up
  // for it; null when all are in use.
  LocomotiveSlot* LocomotiveSlotAdd(const ProductRecord& record);
  LocomotiveSlot* LocomotiveSlotFind(ProductAddress address);
  void LocomotiveSlotFree(ProductAddress address);
  // 0 when not linked (a chain of one counts as none), else the members.
  int LinkSize(const LocomotiveSlot& slot) const;
  LocomotiveSlot* LinkLead(const LocomotiveSlot& slot);
  // next 0: the member is the last.
  void LinkSet(ProductAddress member, ProductAddress lead, ProductAddress next);
  void ReleaseLocomotive(LocomotiveSlot* slot, bool force);
  void ReleaseLink(LocomotiveSlot* slot, bool force);
  // Dissolves the selected locomotive's link here only, or telling every
  // member.
  void UnlinkLocal();
  void UnlinkByCommand();

  // ---- What the selection and control pages ask ----
  // The locomotive just chosen; the sequence takes control of it, or adds it
  // to the link being built.
  void PickLocomotive(LocomotiveSlot& slot);
  // A new link: the next picks are its members, lead first.
  void StartLink() { ControlSequence = CONTROL_START; }
  void FinishLink() { finishRequest_ = true; }
  // The selection left for the control page: the link being built is
  // dropped and the sequence waits for the next pick.
  void DropLinkBuild() {
    linkBuildLength_ = 0;
    ControlSequence = CONTROL_IDLE;
  }
  // A pick the sequence has not taken up yet is forgotten.
  void CancelPick() {
    picked_ = nullptr;
    startRequest_ = false;
  }
  // The selection page's "Select Locomotive #n" while a link is built; 0 when none is.
  int LinkBuildPosition() const { return linkBuildLength_; }
  bool LinkFinishAvailable() const { return linkBuildLength_ > 2; }
  // The selected locomotive's direction is reversed, then every other
  // member's of its link.
  void ReverseLink();
  // Why the last take control was refused, as the denial message names it.
  const char* RefusalReason() const { return reason_.data(); }

  // ---- Commands to one locomotive ----
  void TakeControl(LocomotiveSlot& slot, bool unlinkRequest);
  void SendSpeed(LocomotiveSlot& slot);
  void SendDirection(LocomotiveSlot& slot);
  // The current state of function n (0..15).
  void SendFunction(LocomotiveSlot& slot, int n);
  void SendUserLoad(LocomotiveSlot& slot);
  // Asks for definition n (0..15) of the selected locomotive's buttons; the
  // answer fills ButtonDefinitions and sets the slot's kSlotButtonArrived.
  // False, and nothing sent, while the radio queue is half full.
  bool ReadButtonDefinition(int n);
  // The selected locomotive's option byte (LocomotiveConfiguration.Options).
  void ReadLocomotiveOptions();
  // Definition n goes to the selected locomotive under a new button setup
  // version, and the next save stores the table. A live send (a slider
  // moving) replaces the same button's live send still queued, so that a
  // turning knob cannot fill the radio queue.
  enum class ButtonSend : std::uint8_t { Change, Live };
  void SendButtonDefinition(int n, ButtonSend send = ButtonSend::Change);

  // ---- The accessory program of the selected locomotive ----
  // Kept in contact while its accessory page is open, as a locomotive
  // driven at speed is; DCC locomotives are reached through the station.
  void KeepInContact(LocomotiveSlot& slot) { RegisterPing(slot); }
  // Its name, its screen file's name and its output word, asked afresh
  // with their arrival marks cleared.
  void ReadAccessoryScreen();
  // Every change of the word is sent and none replaces another still
  // queued, so that a momentary button's press and release both arrive.
  void SendAccessoryOutputs(std::uint16_t word);

  // ---- A locomotive's files ----
  // Its sound (item 0), light-effect (1) or picture (2) files: the list
  // arrives in LocomotiveDataReply with kSlotFileListArrived.
  void RequestFileList(LocomotiveSlot& slot, std::uint8_t item);
  // The name of file `id`, into LocomotiveDataReply with kSlotFileNameArrived.
  void RequestFileName(LocomotiveSlot& slot, std::uint8_t id);

  // ---- The selected locomotive's own settings ----
  // Its identification (page 2) into ProductInfo.
  void RequestProductInformation();
  void ReadConfigurationItem(std::uint8_t item);
  // A text item with its terminator, cut to `maxChars`.
  void WriteConfigurationText(std::uint8_t item, const char* text, std::size_t maxChars);
  void WriteMasterVolume(std::uint8_t volume);
  // A value item as its bytes (u16 low byte first); a write of the same item
  // still waiting in the queue is replaced.
  void WriteConfigurationValue(std::uint8_t item, std::span<const std::uint8_t> value);
  // Has the locomotive store its settings and asks for the store status
  // until StopStoreStatus; StoreStatus starts at 1.
  void StartStoring();
  void StopStoreStatus();

  // ---- Tuning the selected locomotive (locomotive_tuning.cpp) ----
  // The locomotive reported a speed table: its first and last points are
  // the start and top speed, instead of items 5 and 6.
  bool SpeedTableActive() const { return (LocomotiveEvents & kEventSpeedTable) != 0; }
  std::uint16_t StartSpeed() const;
  std::uint16_t TopSpeed() const;
  // A configuration value sent as it stands in LocomotiveConfiguration;
  // `replaceable` false keeps it from being overwritten by a newer one.
  void WriteConfigurationU8(std::uint8_t item, std::uint8_t value);
  void WriteConfigurationU16(std::uint8_t item, std::uint16_t value, bool replaceable = true);
  void SendSpeedTable();
  // The defaults: point i at 5 x i percent, sent.
  void StraightenSpeedTable();
  // Points 1..19 on the straight line between points 0 and 20.
  void InterpolateSpeedTable();
  // The start or top speed, in the speed table while there is one.
  void SetStartSpeed(std::int32_t value);
  void SetTopSpeed(std::int32_t value);
  // One point; its neighbours on the side it moved to follow, so that the
  // table never falls.
  void SetSpeedTablePoint(std::size_t point, std::int32_t value, std::int32_t startValue);
  // The point the next speed-table slider adjusts and the value it starts from.
  void BeginSpeedTableSlider(std::size_t point, std::int32_t startValue);
  void ApplySliderValue(std::uint8_t kind, std::int32_t value) override;
  // The motor measurement: started with SET_DATA [h][4]; its state is asked
  // with GET_DATA [3], whose answer fills MotorTestReply and sets the slot's
  // kSlotMotorTestArrived.
  void StartMotorTest();
  void AskMotorTestResult();

  // ---- DCC locomotives ----
  // The station that DCC locomotives are driven through; null: none.
  void AttachDccStation(DccStationLink* station) { dccStation_ = station; }
  // What switches the power supplies off in a power-off stop all.
  void AttachPowerSupplies(PowerSupplySwitch* supplies) { powerSupplies_ = supplies; }
  // The station's answers to the DCC locomotive commands, which its reply
  // handler passes on: read link (any reply) and take control.
  void DccLinkReply(std::span<const std::uint8_t> data);
  void DccTakeControlReply(bool ack, std::span<const std::uint8_t> data);
  // The station refused a command for this locomotive as unknown to it.
  void DccLocomotiveForgotten(std::uint16_t dccAddress);
  // Every transmission to the station went unanswered: so did its locomotives.
  void DccStationNotResponding();

  // ---- The locomotive reply handler ----
  void RfReply(const RfCommandSlot& command) override;
  RfRouteBytes RfTargetRoutes(std::uint8_t productIndex) override;
  void RfMarkNotResponding(std::uint32_t address) override;
  void RfClearPingRegistrations() override;

  // ---- Records ----
  std::array<LocomotiveSlot, kLocomotiveSlotCount> LocomotiveSlots{};
  // The slot whose control page is open.
  LocomotiveSlot* SelectedLocomotive = nullptr;
  ControlSequenceState ControlSequence = CONTROL_IDLE;
  std::uint16_t LocomotiveEvents = 0;
  zk::LocomotiveStatus LocomotiveStatus;
  zk::ReportedLink ReportedLink;
  // Configuration item 11 of the selected locomotive, from its take-control answer.
  std::uint16_t ButtonSetupVersion = 0;
  // What the selected locomotive told of its configuration, its function
  // buttons included.
  zk::LocomotiveConfiguration LocomotiveConfiguration;
  zk::ButtonDefinitions ButtonDefinitions{};
  // A definition was sent since the table was last stored in the file.
  bool ButtonSetupChanged = false;
  // The last file list ([n][ids][attributes]) or file name a locomotive returned.
  std::array<std::uint8_t, 32> LocomotiveDataReply{};
  // LocomotiveDataReply as text (a file name, or a list's bytes).
  const char* LocomotiveDataText() const {
    return reinterpret_cast<const char*>(LocomotiveDataReply.data());
  }
  // The selected locomotive's accessory output word (data item 100) and the
  // kLocoScreenNameArrived and kLocoOutputWordArrived marks.
  std::uint16_t AccessoryOutputWord = 0;
  std::uint16_t AccessoryScreenMarks = 0;
  // The selected locomotive's identification, as its information page shows it.
  zk::ProductInfo ProductInfo;
  // The motor measurement's state, r0..r2 of its GET_DATA [3] answer.
  std::array<std::uint8_t, 3> MotorTestReply{};
  // How far the locomotive got with storing: 0 done, above 2 writing, above 4 checking.
  std::uint8_t StoreStatus = 0;
  // Ended, and forgotten, when control of the locomotive is taken away.
  LocomotiveOperation* RunningOperation = nullptr;

 private:
  // Slots of a link from its lead, at most ten.
  using Members = std::array<LocomotiveSlot*, kMaxLinkMembers + 1>;
  using LinkOrder = std::array<std::uint8_t, kMaxLinkMembers + 1>;

  LocomotiveSlot& SlotAt(std::size_t index);
  std::size_t LinkIndices(const LocomotiveSlot& slot, LinkOrder& out) const;
  std::size_t LinkMembers(const LocomotiveSlot& slot, Members& out);
  std::span<const ProductAddress> Reported() const {
    return std::span(ReportedLink.addresses)
        .first(std::min<std::size_t>(ReportedLink.count, kMaxLinkMembers));
  }
  LocomotiveSlot* KnobSlot() const;
  bool IsSelected(const LocomotiveSlot& slot) const;
  void RegisterPing(LocomotiveSlot& slot);
  void RemovePing(LocomotiveSlot& slot);
  int Queue(LocomotiveSlot& slot, std::uint8_t command, std::span<const std::uint8_t> data,
            bool replace, bool matchKey, int key);
  // To the DCC command station, for one of its locomotives; 0 when no
  // station is under control.
  int QueueDcc(std::uint8_t command, std::span<const std::uint8_t> data, bool replace);
  static std::uint16_t DccAddress(const LocomotiveSlot& slot) {
    return static_cast<std::uint16_t>(slot.SlotAddress);
  }
  int SendReadLink(LocomotiveSlot& slot);
  void SendFullState(LocomotiveSlot& slot);
  void SendStop(LocomotiveSlot& slot);
  void SendReleaseControl(std::uint32_t previous, ProductAddress product);
  void Message(const char* text, PageId returnPage) { panel_.ShowMessage(text, returnPage); }

  bool InSelectedLink(LocomotiveSlot& slot);
  void GiveUpSelected();
  void ControlTakenAwayCheck();
  void RetakeRefusedCheck();
  void IdleReleaseTick();
  void StopAllStart();
  void StopAllStep();
  bool StopLocomotivesStep();
  bool StopControllersStep();
  void StopPowerSuppliesStep();
  void RemotePowerOff();

  void ControlSequenceStep();
  void LinkBuildStep();
  void FinishLinkBuild();
  void IdleStep();
  void AskLinkStep();
  void CheckLinkStep();
  void LinkCheck(LocomotiveSlot& selected);
  void AdoptReportedLink(LocomotiveSlot& selected);
  void FollowersStep();
  void WaitFollowersStep();
  void LeadStep();
  void WaitLeadStep();
  void WaitDccStep();
  void Deny(const char* reason);
  void Refuse(const char* reason);
  void DeniedStep();
  void AskUnlinkStep();
  void UnlinkAnswerStep();
  void FailedStep();
  void SetLinkBuildFrom(LocomotiveSlot& lead);
  bool InLinkBuild(const LocomotiveSlot& slot) const;
  std::size_t LinkBuildMembers() const { return linkBuildLength_ > 0 ? linkBuildLength_ - 1u : 0u; }

  // What a take-control acknowledgement says, from a locomotive or through
  // the station.
  struct Granted {
    std::uint32_t previous = 0;
    std::uint8_t handle = 0;
    bool holdsState = false;
    std::int32_t speed = 0;
    std::uint8_t direction = 0;
    std::uint16_t functions = 0;
    std::optional<std::uint8_t> userLoad;
    std::uint16_t buttonSetupVersion = 0;
  };

  class ReplyData;
  void PingReply(LocomotiveSlot& slot, const ReplyData& data, bool ack);
  void TakeControlReply(LocomotiveSlot& slot, const ReplyData& data, bool ack);
  void TakeControlAccepted(LocomotiveSlot& slot, const Granted& granted);
  // `addresses`: the bad-link list, `width` bytes per address.
  void TakeControlRefused(LocomotiveSlot& slot, std::uint8_t reason, std::uint8_t count,
                          std::span<const std::uint8_t> addresses, std::size_t width);
  void GetDataReply(LocomotiveSlot& slot, const ReplyData& data);
  void FileNameReply(LocomotiveSlot& slot, const ReplyData& data);
  void MotorTestAnswer(LocomotiveSlot& slot, const ReplyData& data);
  void GetConfigurationReply(LocomotiveSlot& slot, const ReplyData& data);
  void SaveConfigurationReply(LocomotiveSlot& slot, const RfCommandSlot& command,
                              const ReplyData& data, bool ack);
  void MarkAnswered(const LocomotiveSlot& slot);
  void ControlTakenAway(const LocomotiveSlot& slot);

  std::optional<RadioLink>& radio_;
  const ProductList& products_;
  ControllerPanel& panel_;
  SoftTimers& timers_;
  std::int32_t*& knobTarget_;
  std::uint16_t& knobValue_;
  const std::uint32_t& requestedPage_;

  // The take-control sequence.
  LocomotiveSlot* picked_ = nullptr;
  bool startRequest_ = false;
  bool finishRequest_ = false;
  LocomotiveSlot* connectLead_ = nullptr;
  std::array<LocomotiveSlot*, kMaxLinkMembers> linkBuild_{};
  // 0: no link is being built; otherwise its members + 1.
  std::uint8_t linkBuildLength_ = 0;
  std::array<bool, kMaxLinkMembers> answered_{};
  bool nakReceived_ = false;
  bool newLink_ = false;
  std::array<char, 20> reason_{};
  const char* question_ = nullptr;

  StopAllStepValue stopAllStep_ = STOPALL_IDLE;
  StopAllType stopAllType_ = kStopZeroSpeed;
  bool stopAllRemote_ = false;
  std::size_t stopNext_ = 0;
  int stopRecordNext_ = 0;
  int stopRecordCount_ = 0;
  std::uint8_t* stopAllBusy_ = nullptr;
  int stopPowerSupplyNext_ = 0;
  std::uint16_t stopWaitMs_ = 0;
  PowerSupplySwitch* powerSupplies_ = nullptr;

  std::size_t sliderPoint_ = 0;
  std::int32_t sliderStart_ = 0;

  DccStationLink* dccStation_ = nullptr;
  // Where the store status is asked, kept for its removal after the slot is gone.
  ProductAddress storeAddress_ = 0;
  std::uint8_t storeHandle_ = 0;
  bool storeStatusAsked_ = false;
};

}  // namespace zk
