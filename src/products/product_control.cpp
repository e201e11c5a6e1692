/*
 * Drives locomotives from this controller. A fixed table of LocomotiveSlots records each
 * locomotive in use, and a link chains slots by index from its lead through LinkFirst and
 * LinkNext. Commands go to a radio locomotive through the radio engine's queue and to a DCC
 * locomotive through the DCC command station; replace keys let a newer speed, direction or setting
 * overwrite one still queued. ProductControlStep runs each pass: it handles control-taken-away and
 * refused-retake events, steps the take-control state machine in ControlSequence, counts idle time
 * on the product timer and advances any stop-all. SelectedLocomotive, knobTarget_ (pointing at the
 * Speed of the driven slot), the link-build list and flags such as nakReceived_ and
 * kEventLinkReport are shared across these steps, which clear the flags and then wait on them.
 */
#include "products/product_control.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "radio/rf_command_set.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

// Replace keys of the locomotive commands: a newer value overwrites an older
// one still queued for the same locomotive.
constexpr int kKeyFullState = 0;
// Function n is keyed 40 + n, so functions 0 to 15 take keys 40 to 55, distinct from the direction
// and speed keys.
constexpr int kKeyUserLoad = 5;
constexpr int kKeyFunctionBase = 40;
constexpr int kKeyDirection = 80;
constexpr int kKeySpeed = 120;

// The idle countdown starts at 10000 ms and loses kIdleTickMs each time the product timer expires.
constexpr std::int32_t kIdleReleaseMs = 10000;
constexpr std::int32_t kIdleTickMs = 100;

// Pages of the locomotive group, and the dialogs they open: going to one of
// them keeps the selected locomotive.
constexpr std::array<std::uint32_t, 16> kLocomotivePages = {2,  7,  11, 14, 15, 16, 22, 24,
                                                            26, 27, 28, 46, 48, 49, 50, 56};

// Every message of a refused take control begins with kDenied; Refuse strips kLeadPrefix from the
// reason it shows.
constexpr const char* kDenied = "Take Control Denied: ";
constexpr const char* kLeadPrefix = "Lead ";

}  // namespace

// Each slot's SlotIndex is set to its position here. LocomotiveSlotAdd keeps it when it resets a
// slot, since Queue passes it to the radio engine and links refer to slots by it.
ProductControl::ProductControl(Wiring wiring)
    : radio_(wiring.radio),
      products_(wiring.products),
      panel_(wiring.panel),
      timers_(wiring.timers),
      knobTarget_(wiring.knobTarget),
      knobValue_(wiring.knobValue),
      requestedPage_(wiring.requestedPage) {
  for (std::size_t i = 0; i < LocomotiveSlots.size(); ++i) {
    LocomotiveSlots[i].SlotIndex = static_cast<std::uint8_t>(i);
  }
}

// ---- Slots and links ----------------------------------------------------

// Slot indices past the table stand for slot 0.
LocomotiveSlot& ProductControl::SlotAt(std::size_t index) {
  return LocomotiveSlots[index < LocomotiveSlots.size() ? index : 0];
}

// A locomotive already in a slot gets that slot back untouched, so adding it twice takes only one
// slot. Otherwise the first free slot is reset to defaults, keeping its SlotIndex, and filled from
// the record. When every slot is in use, nullptr is returned.
LocomotiveSlot* ProductControl::LocomotiveSlotAdd(const ProductRecord& record) {
  if (LocomotiveSlot* loaded = LocomotiveSlotFind(record.Address)) return loaded;
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    if (slot.InUse != 0) continue;
    const std::uint8_t index = slot.SlotIndex;
    slot = LocomotiveSlot{};
    slot.SlotIndex = index;
    slot.SlotAddress = record.Address;
    slot.InUse = 1;
    // Only DCC locomotives get kSlotDcc; the other status bits start from the reset slot.
    if (record.Kind == PRODUCT_DCC_LOCOMOTIVE) slot.SlotStatus = kSlotDcc;
    CopyText(slot.SlotPassword, record.Password.data());
    return &slot;
  }
  return nullptr;
}

LocomotiveSlot* ProductControl::LocomotiveSlotFind(ProductAddress address) {
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    // Free slots are skipped even when they still hold an old address.
    if (slot.InUse != 0 && slot.SlotAddress == address) return &slot;
  }
  return nullptr;
}

// The in-use slot: a free one left with the same address is not it.
void ProductControl::LocomotiveSlotFree(ProductAddress address) {
  if (LocomotiveSlot* slot = LocomotiveSlotFind(address)) slot->InUse = 0;
}

// The walk starts at the slot's lead, not at the slot itself, so every member yields the same
// chain in the same order. It stops at kNoLinkSlot or when out is full, which also bounds a chain
// that loops back on itself. An index past the table is read as slot 0, as SlotAt does.
std::size_t ProductControl::LinkIndices(const LocomotiveSlot& slot, LinkOrder& out) const {
  std::size_t n = 0;
  for (std::size_t index = slot.LinkFirst; index != kNoLinkSlot && n < out.size();) {
    if (index >= LocomotiveSlots.size()) index = 0;
    out[n++] = static_cast<std::uint8_t>(index);
    index = LocomotiveSlots[index].LinkNext;
  }
  return n;
}

std::size_t ProductControl::LinkMembers(const LocomotiveSlot& slot, Members& out) {
  LinkOrder order{};
  const std::size_t n = LinkIndices(slot, order);
  for (std::size_t i = 0; i < n; ++i) out[i] = &LocomotiveSlots[order[i]];
  return n;
}

// A chain of one slot counts as no link, so any non-zero result is two or more; a lead with one
// follower gives 2.
int ProductControl::LinkSize(const LocomotiveSlot& slot) const {
  LinkOrder order{};
  const std::size_t n = LinkIndices(slot, order);
  return n == 1 ? 0 : static_cast<int>(n);
}

LocomotiveSlot* ProductControl::LinkLead(const LocomotiveSlot& slot) {
  // The lead is the slot at LinkFirst; the result is nullptr outside a link of two or more.
  return LinkSize(slot) == 0 ? nullptr : &SlotAt(slot.LinkFirst);
}

// Only the member's slot changes. A lead or next that is not in a slot, and a next of 0, leave
// kNoLinkSlot, which ends the chain at this member.
void ProductControl::LinkSet(ProductAddress member, ProductAddress lead, ProductAddress next) {
  LocomotiveSlot* slot = LocomotiveSlotFind(member);
  if (slot == nullptr) return;
  const LocomotiveSlot* leadSlot = LocomotiveSlotFind(lead);
  const LocomotiveSlot* nextSlot = next != 0 ? LocomotiveSlotFind(next) : nullptr;
  slot->LinkFirst = leadSlot != nullptr ? leadSlot->SlotIndex : kNoLinkSlot;
  slot->LinkNext = nextSlot != nullptr ? nextSlot->SlotIndex : kNoLinkSlot;
}

// No command is sent: a locomotive gives up its controller when the PINGs stop.
void ProductControl::ReleaseLocomotive(LocomotiveSlot* slot, bool force) {
  // DCC slots and the selected slot are never released here, so callers that want the selected one
  // gone clear SelectedLocomotive first. Unless force is set, a linked slot only loses its PING
  // and keeps its slot, and with it its place in the link.
  if (slot == nullptr || slot->IsDcc() || slot == SelectedLocomotive) return;
  RemovePing(*slot);
  if (LinkSize(*slot) == 0 || force) LocomotiveSlotFree(slot->SlotAddress);
}

void ProductControl::ReleaseLink(LocomotiveSlot* slot, bool force) {
  if (slot == nullptr) return;
  Members members{};
  // A lone locomotive releases itself. In a link, the walk from the lead covers every member, the
  // slot included.
  const std::size_t n = LinkSize(*slot) == 0 ? 0 : LinkMembers(*slot, members);
  if (n == 0) {
    ReleaseLocomotive(slot, force);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) ReleaseLocomotive(members[i], force);
}

void ProductControl::UnlinkLocal() {
  if (SelectedLocomotive == nullptr) return;
  Members members{};
  const std::size_t n = LinkMembers(*SelectedLocomotive, members);
  // All links are dissolved before any member is released, because ReleaseLocomotive without force
  // frees only slots no longer linked. The selected member stays, since ReleaseLocomotive skips
  // it.
  for (std::size_t i = 0; i < n; ++i) {
    members[i]->LinkFirst = kNoLinkSlot;
    members[i]->LinkNext = kNoLinkSlot;
  }
  for (std::size_t i = 0; i < n; ++i) ReleaseLocomotive(members[i], false);
}

void ProductControl::UnlinkByCommand() {
  if (SelectedLocomotive == nullptr) return;
  LocomotiveSlot& selected = *SelectedLocomotive;
  if (selected.IsDcc()) {
    // A DCC link is dissolved with one command to the station; a radio link gets one unlink per
    // member, each replaceable without a key match.
    QueueDcc(COMMAND_DCC_DISSOLVE_LINK,
             DccLocomotiveData(selected.ControlHandle, DccAddress(selected)).Bytes(), false);
    UnlinkLocal();
    return;
  }
  Members members{};
  const std::size_t n = LinkMembers(selected, members);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<std::uint8_t, 1> data{members[i]->ControlHandle};
    Queue(*members[i], COMMAND_UNLINK, data, true, false, 0);
  }
  UnlinkLocal();
}

// ---- Commands -----------------------------------------------------------

// Radio locomotives only: a DCC locomotive hears its command station, not us.
int ProductControl::Queue(LocomotiveSlot& slot, std::uint8_t command,
                          std::span<const std::uint8_t> data, bool replace, bool matchKey,
                          int key) {
  // Returns 0 when nothing was queued, which TakeControl and AskLinkStep treat as no answer;
  // otherwise it returns the engine's result. The slot's index and last good route go with the
  // command.
  if (!radio_ || slot.IsDcc()) return 0;
  return radio_->Engine.RfQueueCommand(slot.SlotAddress, command, data, replace, matchKey, key,
                                       kRfLocomotive, slot.SlotIndex, 0, slot.LastGoodRoute);
}

// The station's replies come back as its own (kind 6, index 0); the DCC
// address in them says which locomotive they are about.
int ProductControl::QueueDcc(std::uint8_t command, std::span<const std::uint8_t> data,
                             bool replace) {
  // Nothing is queued unless a station is known and under this controller's control. DCC commands
  // are never key-matched.
  if (!radio_ || dccStation_ == nullptr || !dccStation_->DccStationUnderControl()) return 0;
  return radio_->Engine.RfQueueCommand(dccStation_->DccStationAddress(), command, data, replace,
                                       false, 0, kRfCommandStation, 0, 0,
                                       dccStation_->DccStationRoute());
}

// A take control that could not even be queued is answered at once as
// failed, so whoever waits for its answer reports the failure instead of
// waiting for ever.
void ProductControl::TakeControl(LocomotiveSlot& slot, bool unlinkRequest) {
  // TakeControlPending is set before queuing, so the wait steps hold until an answer clears it.
  slot.TakeControlPending = 1;
  const std::uint32_t controller = radio_ ? radio_->Usb.ControllerAddress() : 0;
  const char* password = slot.SlotPassword.data();
  Members members{};
  // An unlink request, or a locomotive outside a link of two or more, carries no member list.
  // Otherwise every member's address and handle goes along, in chain order from the lead.
  const std::size_t n = unlinkRequest || LinkSize(slot) == 0 ? 0 : LinkMembers(slot, members);
  std::array<LinkMember, kMaxLinkMembers + 1> link{};
  for (std::size_t i = 0; i < n; ++i) {
    link[i] = LinkMember{members[i]->SlotAddress, members[i]->ControlHandle};
  }
  int queued = 0;
  if (slot.IsDcc()) {
    // A DCC take control names the locomotive by its DCC address; a radio one carries the slot's
    // password instead.
    const RfCommandData data =
        unlinkRequest ? DccUnlinkTakeControlData(DccAddress(slot), controller)
                      : DccTakeControlData(DccAddress(slot), controller, std::span(link).first(n));
    queued = QueueDcc(COMMAND_DCC_TAKE_CONTROL, data.Bytes(), false);
  } else {
    const RfCommandData data =
        unlinkRequest ? LocomotiveUnlinkTakeControlData(controller, password)
                      : LocomotiveTakeControlData(controller, password, std::span(link).first(n));
    queued = Queue(slot, COMMAND_TAKE_CONTROL, data.Bytes(), false, false, 0);
  }
  // With Responding also cleared, the wait steps see a silent locomotive: WaitLeadStep refuses
  // with Lead Cannot Connect and WaitFollowersStep denies with No Connection.
  if (queued == 0) {
    slot.TakeControlPending = 0;
    slot.Responding = 0;
  }
}

void ProductControl::SendSpeed(LocomotiveSlot& slot) {
  if (slot.IsDcc()) {
    RfCommandData data = DccLocomotiveData(slot.ControlHandle, DccAddress(slot));
    data.U16(static_cast<std::uint16_t>(slot.Speed));
    // Speed is replaceable on both paths, so only the latest speed waits in the queue.
    QueueDcc(COMMAND_DCC_SPEED, data.Bytes(), true);
    return;
  }
  RfCommandData data = ItemWrite(slot.ControlHandle, kLocoSetSpeed);
  data.U16(static_cast<std::uint16_t>(slot.Speed));
  Queue(slot, COMMAND_SET_DATA, data.Bytes(), true, true, kKeySpeed);
}

void ProductControl::SendDirection(LocomotiveSlot& slot) {
  if (slot.IsDcc()) {
    RfCommandData data = DccLocomotiveData(slot.ControlHandle, DccAddress(slot));
    data.U8(slot.Direction);
    // DCC direction changes are not replaceable, so each toggle goes out. The radio form
    // [0][direction bit] is keyed and replaceable.
    QueueDcc(COMMAND_DCC_DIRECTION, data.Bytes(), false);
    return;
  }
  RfCommandData data = ItemWrite(slot.ControlHandle, kLocoSetDirection);
  data.U8(0).U8(static_cast<std::uint8_t>(slot.Direction & 1));
  Queue(slot, COMMAND_SET_DATA, data.Bytes(), true, true, kKeyDirection);
}

void ProductControl::SendFunction(LocomotiveSlot& slot, int n) {
  // Only functions 0 to 15 exist.
  if (n < 0 || n > 15) return;
  if (slot.IsDcc()) {
    RfCommandData data = DccLocomotiveData(slot.ControlHandle, DccAddress(slot));
    // The DCC command carries the whole 16-bit function word and two zero bytes, so one
    // replaceable command covers every function.
    data.U16(slot.Functions).U8(0).U8(0);
    QueueDcc(COMMAND_DCC_FUNCTIONS, data.Bytes(), true);
    return;
  }
  RfCommandData data = ItemWrite(slot.ControlHandle, kLocoSetFunction);
  // The radio command carries one function and its bit, keyed per function, so a change to
  // function 3 does not overwrite a queued change to function 5.
  data.U8(static_cast<std::uint8_t>(n)).U8((slot.Functions >> n) & 1);
  Queue(slot, COMMAND_SET_DATA, data.Bytes(), true, true, kKeyFunctionBase + n);
}

void ProductControl::SendUserLoad(LocomotiveSlot& slot) {
  // There is no DCC form; Queue drops this for a DCC slot.
  RfCommandData data = ItemWrite(slot.ControlHandle, kLocoSetUserLoad);
  data.U8(slot.UserLoad);
  Queue(slot, COMMAND_SET_DATA, data.Bytes(), true, true, kKeyUserLoad);
}

bool ProductControl::ReadButtonDefinition(int n) {
  // True means done or nothing to do, and false means this definition must be asked for again
  // later. With no selection there is nothing to read.
  if (SelectedLocomotive == nullptr) return true;
  // The reads wait while half the queue is in use: speed, direction and
  // function commands sent meanwhile must always find room.
  if (radio_ && radio_->Engine.NumberOfActiveCommands() >= MAXIMUM_NUMBER_OF_RF_COMMANDS / 2) {
    return false;
  }
  RfCommandData data = ItemRead(kLocoConfigButton);
  data.U8(static_cast<std::uint8_t>(n));
  // Not replaceable, because reads of different buttons share one item and each must go out.
  Queue(*SelectedLocomotive, COMMAND_GET_CONFIGURATION, data.Bytes(), false, false, 0);
  return true;
}

void ProductControl::ReadLocomotiveOptions() {
  if (SelectedLocomotive == nullptr) return;
  // Keyed by the item, so asking twice leaves only one read queued.
  Queue(*SelectedLocomotive, COMMAND_GET_CONFIGURATION, ItemRead(kLocoConfigOptions).Bytes(), true,
        true, kLocoConfigOptions);
}

void ProductControl::SendButtonDefinition(int n, ButtonSend send) {
  if (SelectedLocomotive == nullptr || n < 0 || n >= static_cast<int>(kButtonDefinitions)) return;
  LocomotiveSlot& slot = *SelectedLocomotive;
  // The button setup version is raised and written, replaceable, before each definition, so only
  // the newest version number waits in the queue.
  ++ButtonSetupVersion;
  RfCommandData version = ItemWrite(slot.ControlHandle, kLocoConfigButtonSetup);
  version.U16(ButtonSetupVersion);
  Queue(slot, COMMAND_SET_CONFIGURATION, version.Bytes(), true, true, kLocoConfigButtonSetup);
  ButtonSetupChanged = true;
  RfCommandData definition = ItemWrite(slot.ControlHandle, kLocoConfigButton);
  definition.U8(static_cast<std::uint8_t>(n));
  std::array<std::uint8_t, ButtonDefinition::kBytes> bytes{};
  WriteButtonDefinitionBytes(ButtonDefinitions[static_cast<std::size_t>(n)], bytes);
  // The payload is the button number followed by its packed definition bytes.
  for (std::uint8_t b : bytes) definition.U8(b);
  // Live sends are keyed by their button, above every configuration item.
  constexpr int kLiveButtonKey = 0xE0;
  // A live send replaces an earlier live send of the same button; any other send is queued
  // unreplaceable and goes out in full.
  const bool live = send == ButtonSend::Live;
  Queue(slot, COMMAND_SET_CONFIGURATION, definition.Bytes(), live, live,
        live ? kLiveButtonKey + n : 0);
}

void ProductControl::RequestProductInformation() {
  if (SelectedLocomotive == nullptr) return;
  // Asks for information page 2, keyed by that page number.
  const std::array<std::uint8_t, 1> page{2};
  Queue(*SelectedLocomotive, COMMAND_GET_PRODUCT_INFORMATION, page, true, true, 2);
}

void ProductControl::RequestFileList(LocomotiveSlot& slot, std::uint8_t item) {
  // The arrival flag is cleared before the request goes out, so it no longer shows an earlier
  // list.
  slot.SlotStatus &= static_cast<std::uint16_t>(~kSlotFileListArrived);
  Queue(slot, COMMAND_GET_DATA, ItemRead(item).Bytes(), true, true, item);
}

void ProductControl::RequestFileName(LocomotiveSlot& slot, std::uint8_t id) {
  slot.SlotStatus &= static_cast<std::uint16_t>(~kSlotFileNameArrived);
  const std::array<std::uint8_t, 2> request{id, 0};
  // Unreplaceable, so the names of several files can be asked for in a row.
  Queue(slot, COMMAND_FILE_IO_GET_FILE_NAME, request, false, false, 0);
}

void ProductControl::ReadConfigurationItem(std::uint8_t item) {
  if (SelectedLocomotive == nullptr) return;
  Queue(*SelectedLocomotive, COMMAND_GET_CONFIGURATION, ItemRead(item).Bytes(), true, true, item);
}

void ProductControl::ReadAccessoryScreen() {
  // The marks and the stored screen are cleared even with no locomotive selected, which leaves an
  // empty screen.
  AccessoryScreenMarks &=
      static_cast<std::uint16_t>(~(kLocoScreenNameArrived | kLocoOutputWordArrived));
  LocomotiveConfiguration.AccessoryScreen = {};
  if (SelectedLocomotive == nullptr) return;
  // Three reads follow: the name, the screen setup and the current outputs, each keyed by its
  // item.
  ReadConfigurationItem(kLocoConfigName);
  ReadConfigurationItem(kLocoConfigAccessoryScreen);
  Queue(*SelectedLocomotive, COMMAND_GET_DATA, ItemRead(kLocoGetAccessoryOutputs).Bytes(), true,
        true, kLocoGetAccessoryOutputs);
}

// [h][100][word low][0]: the program drives eight outputs at most.
void ProductControl::SendAccessoryOutputs(std::uint16_t word) {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, kLocoSetAccessoryOutputs);
  data.U8(static_cast<std::uint8_t>(word & 0xFF)).U8(0);
  Queue(*SelectedLocomotive, COMMAND_SET_DATA, data.Bytes(), false, false,
        kLocoSetAccessoryOutputs);
}

void ProductControl::WriteConfigurationText(std::uint8_t item, const char* text,
                                            std::size_t maxChars) {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, item);
  data.Text(text, maxChars);
  Queue(*SelectedLocomotive, COMMAND_SET_CONFIGURATION, data.Bytes(), true, true, item);
}

void ProductControl::WriteMasterVolume(std::uint8_t volume) {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, kLocoConfigMasterVolume);
  data.U8(volume);
  Queue(*SelectedLocomotive, COMMAND_SET_CONFIGURATION, data.Bytes(), true, true,
        kLocoConfigMasterVolume);
}

void ProductControl::WriteConfigurationValue(std::uint8_t item,
                                             std::span<const std::uint8_t> value) {
  if (SelectedLocomotive == nullptr) return;
  RfCommandData data = ItemWrite(SelectedLocomotive->ControlHandle, item);
  for (std::uint8_t byte : value) data.U8(byte);
  Queue(*SelectedLocomotive, COMMAND_SET_CONFIGURATION, data.Bytes(), true, true, item);
}

void ProductControl::StartStoring() {
  if (SelectedLocomotive == nullptr) return;
  LocomotiveSlot& slot = *SelectedLocomotive;
  // Any earlier status poll is removed first, so at most one is registered.
  StopStoreStatus();
  const std::array<std::uint8_t, 2> store{slot.ControlHandle, 0};
  Queue(slot, COMMAND_SAVE_CONFIGURATION, store, true, true, 0);
  const std::array<std::uint8_t, 2> status{slot.ControlHandle, 1};
  // The status poll [handle][1] is a constant update for radio locomotives only. Its address and
  // handle are kept so StopStoreStatus removes the same entry even after the selection changes.
  if (radio_ && !slot.IsDcc()) {
    radio_->Engine.RfAddConstantUpdate(slot.SlotAddress, COMMAND_SAVE_CONFIGURATION, status, 1, 1,
                                       kRfLocomotive, slot.SlotIndex);
    storeAddress_ = slot.SlotAddress;
    storeHandle_ = slot.ControlHandle;
    storeStatusAsked_ = true;
  }
  // StoreStatus becomes 1 on every path that gets this far.
  StoreStatus = 1;
}

void ProductControl::StopStoreStatus() {
  // Does nothing unless StartStoring registered a poll.
  if (!storeStatusAsked_) return;
  storeStatusAsked_ = false;
  const std::array<std::uint8_t, 2> status{storeHandle_, 1};
  if (radio_)
    radio_->Engine.RfRemoveConstantUpdate(storeAddress_, COMMAND_SAVE_CONFIGURATION, status);
}

void ProductControl::SendFullState(LocomotiveSlot& slot) {
  if (slot.IsDcc()) {
    // The DCC form carries no user load.
    const RfCommandData data = DccStateData(DccAddress(slot), slot.ControlHandle, slot.Speed,
                                            slot.Direction, slot.Functions);
    QueueDcc(COMMAND_DCC_FULL_STATE, data.Bytes(), true);
    return;
  }
  const RfCommandData data = LocomotiveStateData(slot.ControlHandle, slot.Speed, slot.Direction,
                                                 slot.Functions, slot.UserLoad);
  // Keyed kKeyFullState, so a newer full state replaces one still queued.
  Queue(slot, COMMAND_SET_DATA, data.Bytes(), true, true, kKeyFullState);
}

void ProductControl::SendStop(LocomotiveSlot& slot) {
  const std::array<std::uint8_t, 1> data{slot.ControlHandle};
  // Replaceable without a key match.
  Queue(slot, COMMAND_STOP_ALL, data, true, false, 0);
}

int ProductControl::SendReadLink(LocomotiveSlot& slot) {
  if (slot.IsDcc()) {
    RfCommandData data;
    data.U16(DccAddress(slot));
    return QueueDcc(COMMAND_DCC_READ_LINK, data.Bytes(), false);
  }
  // Unreplaceable; AskLinkStep reads a result of 0 as unanswered.
  return Queue(slot, COMMAND_GET_DATA, ItemRead(kLocoGetLink).Bytes(), false, false, 0);
}

void ProductControl::SendReleaseControl(std::uint32_t previous, ProductAddress product) {
  if (!radio_) return;
  // Sent to the previous controller, as a hand controller, naming the product it is to let go; not
  // replaceable.
  radio_->Engine.RfQueueCommand(previous, COMMAND_RELEASE_CONTROL,
                                ReleaseControlData(product).Bytes(), false, false, 0,
                                kRfHandController, 0, 0, 0);
}

void ProductControl::RegisterPing(LocomotiveSlot& slot) {
  // Registering twice does nothing, and DCC slots never get a PING. PingRegistered is set even
  // without a radio.
  if (slot.PingRegistered != 0 || slot.IsDcc()) return;
  if (radio_) {
    radio_->Engine.RfAddConstantUpdate(slot.SlotAddress, COMMAND_PING, {}, 0, 0, kRfLocomotive,
                                       slot.SlotIndex);
  }
  slot.PingRegistered = 1;
}

void ProductControl::RemovePing(LocomotiveSlot& slot) {
  // Nothing is removed for a slot that holds no registration.
  if (slot.PingRegistered == 0) return;
  if (radio_) radio_->Engine.RfRemoveConstantUpdate(slot.SlotAddress, COMMAND_PING, {});
  slot.PingRegistered = 0;
}

void ProductControl::ReverseLink() {
  LocomotiveSlot* selected = SelectedLocomotive;
  if (selected == nullptr) return;
  // Each member's direction is toggled on its own, so a member facing against the lead keeps
  // facing against it. The loop skips the selected member because it was toggled above.
  selected->Direction ^= 1;
  SendDirection(*selected);
  Members members{};
  const std::size_t n = LinkSize(*selected) == 0 ? 0 : LinkMembers(*selected, members);
  for (std::size_t i = 0; i < n && i < kMaxLinkMembers; ++i) {
    if (members[i] == selected) continue;
    members[i]->Direction ^= 1;
    SendDirection(*members[i]);
  }
}

// ---- The main loop ------------------------------------------------------

void ProductControl::ProductControlStep() {
  // Events are handled before the sequence steps, so a locomotive lost in this pass is given up
  // before the sequence uses it.
  ControlTakenAwayCheck();
  RetakeRefusedCheck();
  ControlSequenceStep();
  if (timers_[kProductTimer].Expired()) {
    timers_[kProductTimer].Restart();
    IdleReleaseTick();
    // While a power supply is being asked to switch off, the wait grows by 100 ms per timer
    // expiry; the supply is passed over after 1000.
    if (stopAllStep_ == STOPALL_POWER_OFF)
      stopWaitMs_ = static_cast<std::uint16_t>(stopWaitMs_ + 100);
  }
  // A stop-all in progress advances every pass, not only when the timer expires.
  if (stopAllStep_ != STOPALL_IDLE) StopAllStep();
}

LocomotiveSlot* ProductControl::KnobSlot() const {
  for (const LocomotiveSlot& slot : LocomotiveSlots) {
    // The knob slot is the one whose Speed the knob points at; nullptr when the knob drives no
    // slot.
    if (&slot.Speed == knobTarget_) return const_cast<LocomotiveSlot*>(&slot);
  }
  return nullptr;
}

bool ProductControl::IsSelected(const LocomotiveSlot& slot) const {
  // Compared by address, not by slot.
  return SelectedLocomotive != nullptr && SelectedLocomotive->SlotAddress == slot.SlotAddress;
}

void ProductControl::SpeedChanged() {
  LocomotiveSlot* target = KnobSlot();
  // Knob moves are ignored with no selection, with no knob slot, or while a take control is still
  // pending.
  if (SelectedLocomotive == nullptr || target == nullptr || target->TakeControlPending != 0) {
    return;
  }
  Members members{};
  const std::size_t n = LinkSize(*target) == 0 ? 0 : LinkMembers(*target, members);
  // PINGs are registered only once the locomotive moves: a lone locomotive when its own speed is
  // above zero, and a link's members when the first member's speed is.
  if (n == 0) {
    if (target->Speed > 0) RegisterPing(*target);
  } else if (members[0]->Speed > 0) {
    for (std::size_t i = 0; i < n; ++i) RegisterPing(*members[i]);
  }
  // The speed goes only to the knob slot, which is set to the lead when control is taken.
  SendSpeed(*target);
}

// A locomotive kept in contact but standing still is let go after ten
// seconds; the one on the control page stays.
void ProductControl::IdleReleaseTick() {
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    if (slot.InUse == 0 || slot.PingRegistered == 0) continue;
    // A linked slot follows its lead's speed, since the knob sets only the lead's speed.
    const LocomotiveSlot* lead = LinkSize(slot) > 0 ? LinkLead(slot) : &slot;
    if (lead->Speed > 0) {
      // Moving resets the countdown to the full ten seconds.
      slot.IdleCountdown = kIdleReleaseMs;
      continue;
    }
    // The count is floored at -100, so a long standstill cannot overflow it; from 10000 it reaches
    // 0 after 100 ticks. A linked slot released here keeps its slot and loses only its PING.
    slot.IdleCountdown = std::max(slot.IdleCountdown - kIdleTickMs, -kIdleTickMs);
    if (slot.IdleCountdown <= 0 && &slot != SelectedLocomotive) ReleaseLocomotive(&slot, false);
  }
}

void ProductControl::FreeLocomotiveSlot(ProductAddress address) {
  LocomotiveSlotFree(address);
}

void ProductControl::LeaveLocomotivePages() {
  // Pages of the locomotive group keep everything as it is.
  if (std::ranges::find(kLocomotivePages, requestedPage_) != kLocomotivePages.end()) return;
  if (SelectedLocomotive == nullptr) return;
  // A held locomotive stays selected, but the knob is cleared either way.
  if (LocomotiveStatus.HoldFlag == 0) {
    ReleaseLink(SelectedLocomotive, false);
    SelectedLocomotive = nullptr;
  }
  knobTarget_ = nullptr;
}

// The constant updates stay; only the slots forget them.
void ProductControl::ReleasePingRegistrations() {
  for (LocomotiveSlot& slot : LocomotiveSlots) slot.PingRegistered = 0;
  startRequest_ = false;
  finishRequest_ = false;
}

// Also removes a PING whose registration the slot has forgotten.
void ProductControl::ReleaseAll() {
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    if (slot.InUse == 0) continue;
    // Every slot in use is freed, whether linked, DCC or selected, and the selection and knob are
    // cleared.
    slot.InUse = 0;
    if (radio_) radio_->Engine.RfRemoveConstantUpdate(slot.SlotAddress, COMMAND_PING, {});
    slot.PingRegistered = 0;
  }
  SelectedLocomotive = nullptr;
  knobTarget_ = nullptr;
}

void ProductControl::StopAll(StopAllType type, std::uint8_t* busy) {
  // Zero speed starts with the locomotives, and any other type with the power supplies. The busy
  // flag is cleared when the stop finishes.
  stopAllType_ = type;
  stopAllRemote_ = false;
  stopAllBusy_ = busy;
  StopAllStart();
  stopAllStep_ = type == kStopZeroSpeed ? STOPALL_LOCOMOTIVES : STOPALL_NEXT_POWER_SUPPLY;
}

void ProductControl::RemoteStopAll(StopAllType type) {
  stopAllType_ = type;
  stopAllRemote_ = true;
  StopAllStart();
  // A remote zero-speed stop halts the locomotives and ends without passing the stop on to other
  // controllers.
  if (type == kStopZeroSpeed) {
    Message("Received Remote Stop All - Type: Zero Speed!", kPageMain);
    stopAllStep_ = STOPALL_LOCOMOTIVES;
    return;
  }
  Message("Received Remote Stop All - Type: Power Off!", kPageMain);
  // A remote power-off is handled at once, and no power supply is contacted.
  RemotePowerOff();
  stopAllStep_ = STOPALL_DONE;
}

void ProductControl::StopAllStart() {
  // The cursors over slots, product records and power supplies are reset, and the record count for
  // the controllers step is fixed now.
  stopNext_ = 0;
  stopRecordNext_ = 0;
  stopRecordCount_ = products_.ProductListCount();
  stopPowerSupplyNext_ = 0;
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    // Speeds are zeroed locally only; the stop commands go out in StopLocomotivesStep.
    if (slot.PingRegistered != 0) slot.Speed = 0;
  }
  if (knobTarget_ != nullptr) *knobTarget_ = 0;
  knobValue_ = 0;
}

// With the track switched off there is nothing left to drive: the selected
// locomotive is let go, and every radio locomotive loses its PING.
void ProductControl::RemotePowerOff() {
  // SelectedLocomotive is cleared before ReleaseLink, so the selected locomotive is released too,
  // forced together with its link. A pending taken-away event is dropped, so no second message
  // follows.
  if (LocomotiveSlot* selected = SelectedLocomotive) {
    SelectedLocomotive = nullptr;
    knobTarget_ = nullptr;
    ReleaseLink(selected, true);
    LocomotiveEvents &= static_cast<std::uint16_t>(~kEventControlTakenAway);
    ControlSequence = CONTROL_START;
  }
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    if (slot.PingRegistered == 0 || slot.IsDcc()) continue;
    RemovePing(slot);
    // Linked slots keep their slot and lose only their PING.
    if (LinkSize(slot) == 0) LocomotiveSlotFree(slot.SlotAddress);
  }
}

// One pass of the stop; each step that finishes hands on to the next at once.
void ProductControl::StopAllStep() {
  // On the power-off path, NEXT_POWER_SUPPLY and POWER_OFF alternate until no supply is left, then
  // CONTROLLERS, then DONE. On the zero-speed path it is LOCOMOTIVES, then CONTROLLERS unless the
  // stop is remote, then DONE. The tests run in this order so a step that ends can hand on within
  // the same pass.
  if (stopAllStep_ == STOPALL_NEXT_POWER_SUPPLY || stopAllStep_ == STOPALL_POWER_OFF) {
    StopPowerSuppliesStep();
  }
  if (stopAllStep_ == STOPALL_LOCOMOTIVES && StopLocomotivesStep()) {
    stopAllStep_ = stopAllRemote_ ? STOPALL_DONE : STOPALL_CONTROLLERS;
  }
  if (stopAllStep_ == STOPALL_CONTROLLERS && StopControllersStep()) stopAllStep_ = STOPALL_DONE;
  if (stopAllStep_ != STOPALL_DONE) return;
  // The caller's busy byte is zeroed once and the pointer dropped.
  if (stopAllBusy_ != nullptr) *std::exchange(stopAllBusy_, nullptr) = 0;
  stopAllStep_ = STOPALL_IDLE;
}

namespace {
// Stops go out two per pass, leaving the queue room for other commands.
constexpr int kStopsPerPass = 2;
constexpr int kQueueRoomKept = 2;
}  // namespace

bool ProductControl::StopLocomotivesStep() {
  int sent = 0;
  // Slots without a PING are passed over without counting toward the stops of this pass.
  while (stopNext_ < LocomotiveSlots.size() && sent < kStopsPerPass) {
    // Stops while two or fewer queue places are free; the cursor stays, so the next pass resumes
    // here.
    if (radio_ &&
        MAXIMUM_NUMBER_OF_RF_COMMANDS - radio_->Engine.NumberOfActiveCommands() <= kQueueRoomKept) {
      return false;
    }
    LocomotiveSlot& slot = LocomotiveSlots[stopNext_++];
    if (slot.PingRegistered == 0) continue;
    slot.Speed = 0;
    SendStop(slot);
    ++sent;
  }
  // True only once every slot has been passed; the knob is zeroed again at the end.
  if (stopNext_ < LocomotiveSlots.size()) return false;
  if (knobTarget_ != nullptr) *knobTarget_ = 0;
  knobValue_ = 0;
  return true;
}

// One power supply at a time: taken, then switched off once it granted
// control; one that does not answer within a second is passed over.
void ProductControl::StopPowerSuppliesStep() {
  constexpr std::uint16_t kPowerSupplyWaitMs = 1000;
  // No step runs until the queue has room.
  if (radio_ &&
      MAXIMUM_NUMBER_OF_RF_COMMANDS - radio_->Engine.NumberOfActiveCommands() <= kQueueRoomKept) {
    return;
  }
  if (stopAllStep_ == STOPALL_POWER_OFF) {
    // The supply is switched off as soon as it grants control; otherwise it is passed over once
    // stopWaitMs_, which grows in ProductControlStep, exceeds 1000.
    if (powerSupplies_ != nullptr && powerSupplies_->StopControlGranted()) {
      powerSupplies_->StopSwitchOff();
      stopAllStep_ = STOPALL_NEXT_POWER_SUPPLY;
    } else if (stopWaitMs_ > kPowerSupplyWaitMs) {
      stopAllStep_ = STOPALL_NEXT_POWER_SUPPLY;
    }
    return;
  }
  ProductRecord record;
  // With no power-supply handler, or no further supply of that kind, the controllers come next.
  if (powerSupplies_ == nullptr ||
      !products_.ProductListFindNthOfKind(PRODUCT_POWER_SUPPLY, stopPowerSupplyNext_, record)) {
    stopAllStep_ = STOPALL_CONTROLLERS;
    return;
  }
  // The cursor moves on before the take, so a supply that never answers is not tried again.
  ++stopPowerSupplyNext_;
  stopWaitMs_ = 0;
  powerSupplies_->StopTakeControl(record);
  stopAllStep_ = STOPALL_POWER_OFF;
}

bool ProductControl::StopControllersStep() {
  int sent = 0;
  // Walks every record index counted at the start; records that cannot be read, or that are not
  // controllers, are skipped without counting.
  while (stopRecordNext_ < stopRecordCount_ && sent < kStopsPerPass) {
    if (radio_ &&
        MAXIMUM_NUMBER_OF_RF_COMMANDS - radio_->Engine.NumberOfActiveCommands() <= kQueueRoomKept) {
      return false;
    }
    ProductRecord record;
    if (!products_.ProductListReadRecord(stopRecordNext_++, record)) continue;
    if (record.Kind != PRODUCT_CONTROLLER) continue;
    // Each controller gets a stop of the same type, not replaceable.
    const std::array<std::uint8_t, 1> data{stopAllType_};
    if (radio_) {
      radio_->Engine.RfQueueCommand(record.Address, COMMAND_STOP_ALL, data, false, false, 0,
                                    kRfHandController, 0, 0, 0);
    }
    ++sent;
  }
  // True once every record has been visited.
  return stopRecordNext_ >= stopRecordCount_;
}

bool ProductControl::InSelectedLink(LocomotiveSlot& slot) {
  if (SelectedLocomotive == nullptr) return false;
  bool holdsSelected = &slot == SelectedLocomotive;
  Members members{};
  const std::size_t n = LinkSize(slot) == 0 ? 0 : LinkMembers(slot, members);
  // True when the slot is selected or any member of its link is.
  for (std::size_t i = 0; i < n; ++i) holdsSelected |= members[i] == SelectedLocomotive;
  return holdsSelected;
}

void ProductControl::ReleaseControlReceived(ProductAddress address) {
  LocomotiveSlot* slot = LocomotiveSlotFind(address);
  // Ignored for a locomotive not in a slot.
  if (slot == nullptr) return;
  if (InSelectedLink(*slot)) {
    // For the selected link, only the event is raised, and ControlTakenAwayCheck handles it next
    // pass. Any other link is released unless such an event is still pending.
    LocomotiveEvents |= kEventControlTakenAway;
  } else if ((LocomotiveEvents & kEventControlTakenAway) == 0) {
    ReleaseLink(slot, false);
  }
}

// The selected locomotive is no longer ours to drive, so it is let go with
// its link, itself included, and the knob drives nothing.
void ProductControl::GiveUpSelected() {
  LocomotiveSlot* selected = SelectedLocomotive;
  // Cleared before ReleaseLink so ReleaseLocomotive does not skip it; force frees the linked slots
  // too.
  SelectedLocomotive = nullptr;
  knobTarget_ = nullptr;
  ReleaseLink(selected, true);
  // The running operation is detached before EndOperation is called on it.
  if (RunningOperation != nullptr) std::exchange(RunningOperation, nullptr)->EndOperation();
}

// Another controller took the selected locomotive.
void ProductControl::ControlTakenAwayCheck() {
  if ((LocomotiveEvents & kEventControlTakenAway) == 0) return;
  // The event is cleared first, so it is handled once.
  LocomotiveEvents &= static_cast<std::uint16_t>(~kEventControlTakenAway);
  GiveUpSelected();
  // The sequence restarts at CONTROL_START, which begins a fresh link build.
  ControlSequence = CONTROL_START;
  Message("Control taken away!", kPageMain);
}

// A locomotive that restarted and then refused to be taken again is not
// ours, and must not be taken again by itself once it is free: the selected
// one is given up with the message, any other loses its PING.
void ProductControl::RetakeRefusedCheck() {
  for (LocomotiveSlot& slot : LocomotiveSlots) {
    if (slot.InUse == 0 || (slot.SlotStatus & kSlotRetakeRefused) == 0) continue;
    // Both flags are cleared, so the refusal is handled once.
    slot.SlotStatus &= static_cast<std::uint16_t>(~(kSlotRetakeRefused | kSlotBusy));
    if (!InSelectedLink(slot)) {
      ReleaseLink(&slot, false);
      continue;
    }
    GiveUpSelected();
    Message("Take control denied!", kPageSelectProduct);
  }
}

// ---- The take-control sequence ------------------------------------------

void ProductControl::PickLocomotive(LocomotiveSlot& slot) {
  // Consumed by IdleStep or LinkBuildStep on a later pass.
  picked_ = &slot;
  startRequest_ = true;
}

bool ProductControl::InLinkBuild(const LocomotiveSlot& slot) const {
  // Only the first LinkBuildMembers() entries count.
  const auto members = std::span(linkBuild_).first(LinkBuildMembers());
  return std::ranges::find(members, &slot) != members.end();
}

void ProductControl::SetLinkBuildFrom(LocomotiveSlot& lead) {
  Members members{};
  // Capped at kMaxLinkMembers; an unlinked lead becomes the only member.
  const std::size_t n = std::min(LinkMembers(lead, members), kMaxLinkMembers);
  for (std::size_t i = 0; i < n; ++i) linkBuild_[i] = members[i];
  if (n == 0) linkBuild_[0] = &lead;
  // The length is kept one above the number of members written, just as CONTROL_START sets 1 for
  // an empty build.
  linkBuildLength_ = static_cast<std::uint8_t>(std::max<std::size_t>(n, 1) + 1);
}

void ProductControl::ControlSequenceStep() {
  // On the main page any build is dropped, and the sequence is forced to idle on every pass.
  if (requestedPage_ == kPageMain) {
    linkBuildLength_ = 0;
    ControlSequence = CONTROL_IDLE;
  }
  switch (ControlSequence) {
    case CONTROL_START:
      linkBuildLength_ = 1;
      ControlSequence = CONTROL_LINK_BUILD;
      break;
    case CONTROL_LINK_BUILD:
      LinkBuildStep();
      break;
    case CONTROL_IDLE:
      IdleStep();
      break;
    case CONTROL_ASK_LINK:
      AskLinkStep();
      break;
    case CONTROL_CHECK_LINK:
      CheckLinkStep();
      break;
    case CONTROL_FOLLOWERS:
      FollowersStep();
      break;
    case CONTROL_WAIT_FOLLOWERS:
      WaitFollowersStep();
      break;
    case CONTROL_LEAD:
      LeadStep();
      break;
    case CONTROL_WAIT_LEAD:
      WaitLeadStep();
      break;
    case CONTROL_WAIT_DCC:
      WaitDccStep();
      break;
    case CONTROL_DENIED:
      DeniedStep();
      break;
    case CONTROL_ASK_UNLINK:
      AskUnlinkStep();
      break;
    case CONTROL_UNLINK_ANSWER:
      UnlinkAnswerStep();
      break;
    case CONTROL_FAILED:
      FailedStep();
      break;
  }
}

void ProductControl::LinkBuildStep() {
  if (picked_ != nullptr) {
    LocomotiveSlot& picked = *picked_;
    picked_ = nullptr;
    startRequest_ = false;
    // A locomotive in a link of two or more elsewhere, or one already in this build, is refused
    // with a message.
    if (LinkSize(picked) > 0) {
      Message("Cannot add locomotive because the locomotive is in another link!",
              kPageSelectProduct);
    } else if (InLinkBuild(picked)) {
      Message("Cannot add locomotive because locomotive is already added!", kPageSelectProduct);
    } else {
      linkBuild_[LinkBuildMembers()] = &picked;
      ++linkBuildLength_;
      // Reaching the most members finishes the build without waiting for the user.
      if (LinkBuildMembers() == kMaxLinkMembers) finishRequest_ = true;
    }
  }
  if (!finishRequest_) return;
  finishRequest_ = false;
  // A finish with fewer than two members is dropped, and the build goes on.
  if (LinkBuildMembers() >= 2) FinishLinkBuild();
}

void ProductControl::FinishLinkBuild() {
  const std::size_t n = LinkBuildMembers();
  const ProductAddress lead = linkBuild_[0]->SlotAddress;
  for (std::size_t i = 0; i < n; ++i) {
    // Each member points at the lead and at the member after it; the last gets 0, which ends the
    // chain.
    LinkSet(linkBuild_[i]->SlotAddress, lead, i + 1 < n ? linkBuild_[i + 1]->SlotAddress : 0);
  }
  // Without a selection, the link is only recorded locally.
  if (SelectedLocomotive == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  SelectedLocomotive = connectLead_ = linkBuild_[0];
  panel_.RequestPage(kPageControlLocomotive);
  SelectedLocomotive->SlotStatus |= kSlotConnecting;
  const auto members = std::span(linkBuild_).first(n);
  // If any member is DCC, the whole link is taken with one DCC take control on the lead; an
  // all-radio link takes the followers first, then the lead.
  if (std::ranges::any_of(members, [](const LocomotiveSlot* m) { return m->IsDcc(); })) {
    TakeControl(*linkBuild_[0], false);
    ControlSequence = CONTROL_WAIT_DCC;
    return;
  }
  newLink_ = true;
  ControlSequence = CONTROL_FOLLOWERS;
}

void ProductControl::IdleStep() {
  // Needs both a pick and a start request.
  if (picked_ == nullptr || !startRequest_) return;
  LocomotiveSlot& picked = *picked_;
  picked_ = nullptr;
  startRequest_ = false;
  picked.SlotStatus |= kSlotConnecting;
  SelectedLocomotive = &picked;
  panel_.RequestPage(kPageControlLocomotive);
  newLink_ = false;
  ControlSequence = CONTROL_ASK_LINK;
}

// A read that could not be queued counts as unanswered, like a refused take
// control.
void ProductControl::AskLinkStep() {
  LocomotiveSlot* selected = SelectedLocomotive;
  if (selected == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  LocomotiveEvents &= static_cast<std::uint16_t>(~kEventLinkReport);
  // Responding is set before the read so CheckLinkStep waits for an answer; a read that could not
  // be queued clears it at once.
  selected->Responding = 1;
  if (SendReadLink(*selected) == 0) selected->Responding = 0;
  ControlSequence = CONTROL_CHECK_LINK;
}

void ProductControl::CheckLinkStep() {
  LocomotiveSlot* selected = SelectedLocomotive;
  if (selected == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  // Keeps waiting while there is neither a link report nor a sign of silence.
  if ((LocomotiveEvents & kEventLinkReport) != 0) {
    LinkCheck(*selected);
    return;
  }
  if (selected->Responding == 0) {
    Message(
        "Error - Loco not responding to radio signal. Be sure loco is powered up and in radio "
        "range.",
        kPageMain);
    ControlSequence = CONTROL_FAILED;
  }
}

// What the locomotive says about its link against what this controller
// holds: either stands, or the locomotive's link is adopted.
void ProductControl::LinkCheck(LocomotiveSlot& selected) {
  const int size = LinkSize(selected);
  // A report of no link, or of no members, agrees with whatever is held here. Example: holding A,
  // B and told A, B keeps the link, while being told A, C, or three members, adopts the report.
  bool same = ReportedLink.linked == 0 || ReportedLink.count == 0;
  if (!same && ReportedLink.count == size) {
    Members members{};
    LinkMembers(selected, members);
    same = true;
    for (std::size_t i = 0; i < ReportedLink.count; ++i) {
      same &= members[i]->SlotAddress == ReportedLink.addresses[i];
    }
  }
  if (!same) {
    AdoptReportedLink(selected);
    return;
  }
  // Unlinked: the selected locomotive is taken as a lead of one.
  if (size == 0) {
    connectLead_ = &selected;
    ControlSequence = CONTROL_LEAD;
    return;
  }
  // Linked: the build list is refilled from the lead, and the followers are taken first.
  connectLead_ = LinkLead(selected);
  SetLinkBuildFrom(*connectLead_);
  ControlSequence = CONTROL_FOLLOWERS;
}

void ProductControl::AdoptReportedLink(LocomotiveSlot& selected) {
  const std::span<const ProductAddress> reported = Reported();
  for (ProductAddress address : reported) {
    // A reported member that is not loaded in this controller cannot be driven, so the user is
    // asked whether to unlink.
    if (!products_.ProductListContains(address)) {
      question_ =
          "Locomotive is linked. Not all linked locomotives are loaded in this controller. "
          "Unlink?";
      ControlSequence = CONTROL_ASK_UNLINK;
      return;
    }
  }
  Members members{};
  const std::size_t n = LinkMembers(selected, members);
  // The old link is dissolved before any release, so ReleaseLocomotive frees the old members; the
  // selected one is kept.
  for (std::size_t i = 0; i < n; ++i) {
    members[i]->LinkFirst = kNoLinkSlot;
    members[i]->LinkNext = kNoLinkSlot;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (members[i] != &selected) ReleaseLocomotive(members[i], false);
  }
  for (ProductAddress address : reported) {
    ProductRecord record;
    // The result goes unchecked here; the loop above found every address in the list.
    products_.ProductListFind(address, record);
    LocomotiveSlot* slot = LocomotiveSlotAdd(record);
    if (slot == nullptr) {
      Message("Maximum number of locomotives are in use.", kPageMain);
      ControlSequence = CONTROL_FAILED;
      return;
    }
    slot->LinkFirst = kNoLinkSlot;
    slot->LinkNext = kNoLinkSlot;
  }
  for (std::size_t i = 0; i < reported.size(); ++i) {
    // Chained in reported order, with the first address as the lead.
    LinkSet(reported[i], reported[0], i + 1 < reported.size() ? reported[i + 1] : 0);
  }
  connectLead_ = LocomotiveSlotFind(reported[0]);
  // SelectedLocomotive is found again by address, now as a slot of the new link.
  SelectedLocomotive = LocomotiveSlotFind(selected.SlotAddress);
  SetLinkBuildFrom(*connectLead_);
  ControlSequence = CONTROL_FOLLOWERS;
}

void ProductControl::FollowersStep() {
  // Refusals from the followers are collected afresh.
  nakReceived_ = false;
  // Entry 0 is the lead, which LeadStep takes after the followers have answered.
  for (std::size_t i = 1; i < LinkBuildMembers(); ++i) {
    LocomotiveSlot& follower = *linkBuild_[i];
    follower.Responding = 1;
    follower.SlotStatus &= static_cast<std::uint16_t>(~kSlotBadLink);
    answered_[i] = false;
    TakeControl(follower, false);
  }
  ControlSequence = CONTROL_WAIT_FOLLOWERS;
}

// A follower that refused is never marked answered, so a refusal ends the
// wait as well as a follower that went silent.
void ProductControl::WaitFollowersStep() {
  // Only the first unanswered follower is examined: if it is silent the take is denied, if it is
  // still waiting the step returns, and a refusal falls through to the denial below.
  for (std::size_t i = 1; i < LinkBuildMembers(); ++i) {
    if (answered_[i]) continue;
    if (linkBuild_[i]->Responding == 0) {
      Deny("No Connection");
      return;
    }
    if (!nakReceived_) return;
    break;
  }
  if (nakReceived_) {
    Deny("Follower Denied");
    return;
  }
  // Every follower answered without a refusal.
  ControlSequence = CONTROL_LEAD;
}

void ProductControl::LeadStep() {
  nakReceived_ = false;
  if (connectLead_ == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  connectLead_->Responding = 1;
  // Old refusal reasons are cleared so WaitLeadStep names only those of this answer.
  connectLead_->SlotStatus &= static_cast<std::uint16_t>(~(kSlotBusy | kSlotBadPassword));
  TakeControl(*connectLead_, false);
  ControlSequence = CONTROL_WAIT_LEAD;
}

void ProductControl::WaitLeadStep() {
  LocomotiveSlot* lead = connectLead_;
  if (lead == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  // While waiting, a locomotive that has fallen silent is refused at once.
  if (lead->TakeControlPending != 0) {
    if (lead->Responding == 0) Refuse("Lead Cannot Connect");
    return;
  }
  if (nakReceived_) {
    const std::uint16_t status = lead->SlotStatus;
    // The first status bit found, in this order, names the refusal.
    Refuse((status & kSlotBusy) != 0          ? "Lead Busy"
           : (status & kSlotBadPassword) != 0 ? "Lead Bad Password"
           : (status & kSlotBadLink) != 0     ? "Lead Bad Link"
                                              : "Lead Unknow");
    return;
  }
  if (lead->Responding == 0) {
    Refuse("Lead Cannot Connect");
    return;
  }
  // On success the selected locomotive gets its PING, loses kSlotConnecting and gains
  // kSlotControlTaken, and the knob drives the lead's speed.
  if (LocomotiveSlot* selected = SelectedLocomotive) {
    RegisterPing(*selected);
    selected->SlotStatus =
        static_cast<std::uint16_t>((selected->SlotStatus & ~kSlotConnecting) | kSlotControlTaken);
  }
  knobTarget_ = &lead->Speed;
  panel_.RequestPage(kPageControlLocomotive);
  ControlSequence = CONTROL_IDLE;
}

void ProductControl::WaitDccStep() {
  LocomotiveSlot* selected = SelectedLocomotive;
  if (selected == nullptr || connectLead_ == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  if (selected->TakeControlPending != 0) {
    if (selected->Responding == 0) Refuse("Cannot Connect");
    return;
  }
  if (nakReceived_) {
    const std::uint16_t status = connectLead_->SlotStatus;
    Refuse((status & kSlotBusy) != 0          ? "Busy"
           : (status & kSlotBadPassword) != 0 ? "Bad Password"
           : (status & kSlotBadLink) != 0     ? "Bad Link"
                                              : "Unknow");
    return;
  }
  if (selected->Responding == 0) {
    Refuse("Cannot Connect");
    return;
  }
  // No PING is registered here; the knob drives the lead's speed.
  knobTarget_ = &connectLead_->Speed;
  selected->SlotStatus &= static_cast<std::uint16_t>(~kSlotConnecting);
  panel_.RequestPage(kPageControlLocomotive);
  ControlSequence = CONTROL_IDLE;
}

void ProductControl::Deny(const char* reason) {
  // The reason is kept for DeniedStep, which decides whether to ask or to report.
  CopyText(reason_, reason);
  ControlSequence = CONTROL_DENIED;
}

// A linked lead asks whether to unlink; a single locomotive is simply
// refused, the reason named without its "Lead " prefix.
void ProductControl::Refuse(const char* reason) {
  if (connectLead_ != nullptr && LinkSize(*connectLead_) > 0) {
    Deny(reason);
    return;
  }
  CopyText(reason_, reason);
  const std::size_t prefix = std::strlen(kLeadPrefix);
  // Example: Lead Busy is shown as Take Control Denied: Busy, while reason_ keeps the full text.
  const char* shown = std::strncmp(reason, kLeadPrefix, prefix) == 0 ? reason + prefix : reason;
  std::array<char, 48> text{};
  // CopyText returns the number of characters written, so the reason is appended after the prefix
  // within the 48-character buffer.
  const std::size_t n = CopyText(text, kDenied);
  CopyText(std::span(text).subspan(n), shown);
  Message(text.data(), kPageMain);
  ControlSequence = CONTROL_FAILED;
}

void ProductControl::DeniedStep() {
  // A link that existed before this take is offered for unlinking; a link just built here is only
  // reported.
  if (!newLink_) {
    question_ = "At least one linked locomotive did not respond. Unlink?";
    ControlSequence = CONTROL_ASK_UNLINK;
    return;
  }
  if (SelectedLocomotive != nullptr) {
    SelectedLocomotive->SlotStatus &= static_cast<std::uint16_t>(~kSlotConnecting);
  }
  std::array<char, 48> text{};
  const std::size_t n = CopyText(text, kDenied);
  CopyText(std::span(text).subspan(n), reason_.data());
  Message(text.data(), kPageMain);
  ControlSequence = CONTROL_IDLE;
}

void ProductControl::AskUnlinkStep() {
  // The question is posed once, and UnlinkAnswerStep waits for the answer.
  panel_.AskYesNo(question_, kPageControlLocomotive);
  ControlSequence = CONTROL_UNLINK_ANSWER;
}

void ProductControl::UnlinkAnswerStep() {
  // None keeps waiting, and No returns to the main page.
  switch (panel_.TakeAnswer()) {
    case PanelAnswer::None:
      return;
    case PanelAnswer::No:
      panel_.RequestPage(kPageMain);
      ControlSequence = CONTROL_IDLE;
      return;
    case PanelAnswer::Yes:
      break;
  }
  LocomotiveSlot* selected = SelectedLocomotive;
  if (selected == nullptr) {
    ControlSequence = CONTROL_IDLE;
    return;
  }
  selected->Responding = 1;
  selected->SlotStatus &= static_cast<std::uint16_t>(~(kSlotBusy | kSlotBadPassword));
  nakReceived_ = false;
  // The selected locomotive becomes the lead to wait for; its refusal bits and the refusal flag
  // are cleared first.
  connectLead_ = selected;
  bool selectedAsked = false;
  for (ProductAddress address : Reported()) {
    LocomotiveSlot* slot = LocomotiveSlotFind(address);
    if (slot == nullptr) continue;
    // Each reported member held in a slot is asked to take control with an unlink request; members
    // not held are skipped.
    TakeControl(*slot, true);
    selectedAsked |= slot == selected;
  }
  // When the link that failed was this controller's own, the locomotive
  // reported none; it is taken all the same, or nothing would be waited for.
  if (!selectedAsked) TakeControl(*selected, true);
  // The local link is dissolved after the requests, which were built without a member list.
  UnlinkLocal();
  // WaitLeadStep reads the answer as it would for any lead.
  ControlSequence = CONTROL_WAIT_LEAD;
}

// The message that ended the sequence is already on its way to the screen.
void ProductControl::FailedStep() {
  // The selection and the knob are dropped, and the sequence returns to idle.
  SelectedLocomotive = nullptr;
  knobTarget_ = nullptr;
  ControlSequence = CONTROL_IDLE;
}

}  // namespace zk
