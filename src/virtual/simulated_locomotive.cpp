/*
 * Simulates a locomotive module that answers radio commands. kCommands maps each command code to a
 * handler, and the data, configuration and tuning commands fan out again by their item byte
 * through DispatchItem and the item tables. Handlers that change state first pass Controlled,
 * which checks the handle at data[0] against SimulatedControl; most reads answer anyone. Live
 * values such as speed, functions, link, texts, settings and tuning are kept in members.
 * SaveConfiguration copies the storable ones into saved_, savedSettings_ and savedTuning_, and
 * Restart brings these back while clearing the rest. As lead of a link, the module forwards its
 * speed to its followers by transmitting set-data commands itself.
 */
#include "virtual/simulated_locomotive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/bytes.h"
#include "products/button_definitions.h"
#include "products/product_catalogue.h"
#include "radio/locomotive_replies.h"
#include "radio/rf_commands.h"
#include "virtual/product_maintenance.h"

namespace zk {

namespace {

// The password field follows the controller's four-byte address.
constexpr std::size_t kPasswordAt = 4;
// At most 12 password characters are compared, reported or accepted; longer passwords are cut.
constexpr std::size_t kMaxPassword = 12;
// After the 4-byte controller and the 13-byte password field comes the member count, then five
// bytes per member.
constexpr std::size_t kCountAt = 17;
constexpr std::size_t kMembersAt = 18;
// A count of 1 is not a link but a request to leave the current one, so a real link has at least
// two members.
constexpr std::uint8_t kUnlinkRequest = 1;

constexpr std::uint8_t kItemSpeed = 3;
// Names, pictures and the accessory screen are answered and accepted up to 31 characters.
constexpr std::size_t kMaxText = 31;
constexpr std::uint8_t kMinVolume = 20, kMaxVolume = 100, kDefaultVolume = 80;
constexpr std::uint8_t kStoreStart = 0, kStoreStatus = 1;
constexpr std::uint8_t kStoreWriting = 3, kStoreChecking = 5, kStoreDone = 0;
// Speeds are clamped to 0..1000; Ping reports them divided by 10 as a percentage.
constexpr std::int32_t kMaxSpeed = 1000;
constexpr std::uint8_t kChuffRateOptions = 0x04, kAutoCompressor = 0x20;
// What the motor measurement finds: a non-G module counts in 10 mA, a G
// series module in mA, whose low byte must not read 1 ("still running").
constexpr std::uint16_t kMeasuredCurrent = 450, kMeasuredCurrentG = 350;
// Value of r0 while the measurement runs, and the byte reported when it failed.
constexpr std::uint8_t kMotorTestRunning = 1, kMotorTestFailed = 255;

// Models that count their track voltage in tenths of a volt; the others
// count fifths of a volt.
bool VoltageInTenths(std::string_view model) {
  return model == "VD-4S-G" || model == "VD-5S-G";
}

}  // namespace

// Each row gives the command code, the data length the handler may rely on, and the handler. Take
// control needs only the controller and password, 17 bytes, because the member count is optional.
const std::array<SimulatedLocomotive::Row, 9> SimulatedLocomotive::kCommands{{
    {COMMAND_PING, 0, &SimulatedLocomotive::Ping},
    {COMMAND_TAKE_CONTROL, kMembersAt - 1, &SimulatedLocomotive::TakeControl},
    {COMMAND_SET_DATA, 2, &SimulatedLocomotive::SetData},
    {COMMAND_GET_DATA, 1, &SimulatedLocomotive::GetData},
    {COMMAND_GET_CONFIGURATION, 1, &SimulatedLocomotive::GetConfiguration},
    {COMMAND_SET_CONFIGURATION, 3, &SimulatedLocomotive::SetConfiguration},
    {COMMAND_SAVE_CONFIGURATION, 2, &SimulatedLocomotive::SaveConfiguration},
    {COMMAND_UNLINK, 1, &SimulatedLocomotive::Unlink},
    {COMMAND_STOP_ALL, 1, &SimulatedLocomotive::StopAll},
}};

// [handle][item][value...]
const std::array<SimulatedLocomotive::Row, 7> SimulatedLocomotive::kSetDataItems{{
    {0, 8, &SimulatedLocomotive::SetFullState},
    {1, 4, &SimulatedLocomotive::SetFunction},
    {2, 4, &SimulatedLocomotive::SetDirection},
    {kItemSpeed, 4, &SimulatedLocomotive::SetSpeed},
    {kLocoSetMotorTest, 2, &SimulatedLocomotive::StartMotorTest},
    {5, 3, &SimulatedLocomotive::SetUserLoad},
    {kLocoSetAccessoryOutputs, 4, &SimulatedLocomotive::SetAccessoryOutputs},
}};

// [item]
const std::array<SimulatedLocomotive::Row, 6> SimulatedLocomotive::kGetDataItems{{
    {kLocoGetSoundFiles, 1, &SimulatedLocomotive::GetFileList},
    {kLocoGetLightFiles, 1, &SimulatedLocomotive::GetFileList},
    {kLocoGetPictureFiles, 1, &SimulatedLocomotive::GetFileList},
    {kLocoGetMotorTest, 1, &SimulatedLocomotive::GetMotorTest},
    {kLocoGetLink, 1, &SimulatedLocomotive::GetLink},
    {kLocoGetAccessoryOutputs, 1, &SimulatedLocomotive::GetAccessoryOutputs},
}};

// [item]
const std::array<SimulatedLocomotive::Row, 6> SimulatedLocomotive::kGetConfigurationItems{{
    {kLocoConfigName, 1, &SimulatedLocomotive::GetName},
    {kLocoConfigPicture, 1, &SimulatedLocomotive::GetPicture},
    {kLocoConfigPassword, 1, &SimulatedLocomotive::GetPassword},
    {kLocoConfigMasterVolume, 1, &SimulatedLocomotive::GetMasterVolume},
    {kLocoConfigButton, 2, &SimulatedLocomotive::GetButton},
    {kLocoConfigAccessoryScreen, 1, &SimulatedLocomotive::GetAccessoryScreen},
}};

// [handle][item][value...]
const std::array<SimulatedLocomotive::Row, 6> SimulatedLocomotive::kSetConfigurationItems{{
    {kLocoConfigName, 3, &SimulatedLocomotive::SetName},
    {kLocoConfigPicture, 3, &SimulatedLocomotive::SetPicture},
    {kLocoConfigPassword, 3, &SimulatedLocomotive::SetPassword},
    {kLocoConfigMasterVolume, 3, &SimulatedLocomotive::SetMasterVolume},
    {kLocoConfigButtonSetup, 4, &SimulatedLocomotive::SetButtonSetup},
    {kLocoConfigButton, 3 + ButtonDefinition::kBytes, &SimulatedLocomotive::SetButton},
}};

// [item]; item 14 is the tuning's.
const std::array<SimulatedLocomotive::Row, 5> SimulatedLocomotive::kSoundDccQvmGetItems{{
    {kLocoConfigItem15, 1, &SimulatedLocomotive::GetSoundDccQvm},
    {kLocoConfigChuffRate, 1, &SimulatedLocomotive::GetSoundDccQvm},
    {kLocoConfigDccWord, 1, &SimulatedLocomotive::GetSoundDccQvm},
    {kLocoConfigQvmOptions, 1, &SimulatedLocomotive::GetSoundDccQvm},
    {kLocoConfigQvmInputs, 1, &SimulatedLocomotive::GetSoundDccQvm},
}};

// [handle][item][value...]
const std::array<SimulatedLocomotive::Row, 4> SimulatedLocomotive::kSoundDccQvmSetItems{{
    {kLocoConfigChuffRate, 3, &SimulatedLocomotive::SetSoundDccQvm},
    {kLocoConfigDccWord, 4, &SimulatedLocomotive::SetSoundDccQvm},
    {kLocoConfigQvmOptions, 3, &SimulatedLocomotive::SetSoundDccQvm},
    {kLocoConfigQvmInputs, 6, &SimulatedLocomotive::SetSoundDccQvm},
}};

std::string SimulatedLocomotive::RefusedSetting(const ProductDescription& spec) {
  return RefusedDeviceSetting(spec, kFaults, kReadings);
}

SimulatedLocomotive::SimulatedLocomotive(VirtualAir& air, const ProductDescription& spec)
    : SimulatedProduct(air, spec),
      spec_(spec),
      sound_(ModelHasSound(spec.model)),
      gSeries_(ModelIsGSeries(spec.model)),
      buttons_(DefaultButtonDefinitions()),
      masterVolume_(sound_ ? kDefaultVolume : 0),
      saved_{spec.name, spec.password, spec.picture, masterVolume_, 0, buttons_} {
  // Sound models leave the factory with the chuff rate and the compressor on.
  if (sound_) tuning_.options = kChuffRateOptions | kAutoCompressor;
  // Copied after the factory tuning is set, so a restart before any store returns to the factory
  // state.
  savedSettings_ = settings_;
  savedTuning_ = tuning_;
  // Every command goes through Dispatch, so acked commands are also passed to Executed.
  for (const Row& row : kCommands) {
    Handle(row.code, row.minimumData,
           [this, answer = row.answer](const ProductCommand& command, ProductReply& reply) {
             Dispatch(command, reply, answer);
           });
  }
}

void SimulatedLocomotive::Dispatch(const ProductCommand& command, ProductReply& reply,
                                   Answer answer) {
  (this->*answer)(command, reply);
  // Only acked commands reach Executed; NAKs and commands left unanswered do not.
  if (reply.Type() == ProductReply::Kind::Ack) Executed(command);
}

// An item without a row, or shorter than its row, gets no answer.
void SimulatedLocomotive::DispatchItem(std::span<const Row> items, std::size_t itemAt,
                                       const ProductCommand& command, ProductReply& reply) {
  // itemAt is 0 for reads and 1 for writes, which carry the handle first. A row's minimumData
  // counts the whole data: SetSpeed's 4 is handle, item and a u16.
  const std::uint8_t item = command.data[itemAt];
  const auto row = std::ranges::find_if(items, [&](const Row& r) { return r.code == item; });
  // An unknown item or short data leaves the reply untouched, so nothing is sent.
  if (row == items.end() || command.data.size() < row->minimumData) return;
  (this->*(row->answer))(command, reply);
}

bool SimulatedLocomotive::Controlled(const ProductCommand& command, ProductReply& reply) {
  switch (control_.Command(command.data[0], command.source, Now())) {
    case SimulatedControl::Check::Accepted:
      return true;
    case SimulatedControl::Check::NotController:
      reply.Nak(kNakNotControllingDevice);
      return false;
    case SimulatedControl::Check::NoController:
      reply.Nak(kNakFailReset);
      return false;
  }
  return false;
}

std::string SimulatedLocomotive::CurrentPassword() const {
  // Reports at most 12 characters, the same cut PasswordMatches compares against.
  return spec_.password.substr(0, std::min(spec_.password.size(), kMaxPassword));
}

std::optional<std::uint8_t> SimulatedLocomotive::UpdateRefusal() const {
  // A software update is refused as busy while the locomotive moves.
  if (speed_ != 0) return kNakBusy;
  return std::nullopt;
}

void SimulatedLocomotive::Restart() {
  control_.Restart();
  // After a power cycle the next take control reports that the module holds no state.
  holdsState_ = false;
  speed_ = 0;
  direction_ = 1;
  functions_ = 0;
  userLoad_ = 0;
  accessoryOutputs_ = 0;
  linkCount_ = 0;
  storeRunning_ = false;
  // Stored values come back; anything set since the last store is lost.
  spec_.name = saved_.name;
  spec_.password = saved_.password;
  spec_.picture = saved_.picture;
  masterVolume_ = saved_.masterVolume;
  settings_ = savedSettings_;
  buttonSetupVersion_ = saved_.buttonSetupVersion;
  buttons_ = saved_.buttons;
  tuning_ = savedTuning_;
  motorTestRan_ = false;
}

// ---- Commands -------------------------------------------------------------

// ACK [fault word][percent][voltage][hold][level][status 1][status 2]; a
// module that started without a controller since says so with NAK [1].
void SimulatedLocomotive::Ping(const ProductCommand& command, ProductReply& reply) {
  if (!control_.Ping(command.source, Now())) {
    reply.Nak(kNakFailReset);
    return;
  }
  std::array<std::uint8_t, 8> status{};
  PutU16(status, 0, static_cast<std::uint16_t>(Fault("faultWord")));
  // Converts 0..1000 to a percentage: a speed of 455 reports 45.
  status[2] = static_cast<std::uint8_t>(speed_ / 10);
  // Readings the layout did not give come from the defaults in Reading.
  status[3] = static_cast<std::uint8_t>(Reading("voltage"));
  status[4] = static_cast<std::uint8_t>(Reading("hold"));
  status[5] = static_cast<std::uint8_t>(Reading("level"));
  status[6] = userLoad_;
  status[7] = static_cast<std::uint8_t>(Reading("volume"));
  reply.Ack(status);
}

// [controller u32][password, 13][member count][count x (address u32, handle)]
// A count of 1 asks to leave any link first.
void SimulatedLocomotive::TakeControl(const ProductCommand& command, ProductReply& reply) {
  // The password is checked before the link, so a wrong password leaves the link as it was.
  if (!PasswordMatches(command.data.subspan(kPasswordAt, kPasswordField))) {
    reply.Nak(kNakBadPassword);
    return;
  }
  // Data may stop at 17 bytes; then the count reads as 0, a plain take control.
  const std::uint8_t count = command.data.size() > kCountAt ? command.data[kCountAt] : 0;
  if (count == kUnlinkRequest) {
    linkCount_ = 0;
  } else if (count == 0) {
    // A plain take control of a linked module is refused with the link it belongs to.
    if (linkCount_ != 0) {
      RefuseLink(reply);
      return;
    }
  } else {
    std::array<LinkMember, kMaxLink> members{};
    std::size_t n = 0;
    if (!ReadLink(command, members, n)) {
      reply.Nak(kNakBadData);
      return;
    }
    // Only addresses are compared, so a controller naming the same members in the same order may
    // bring new handles.
    const bool differs =
        linkCount_ != 0 &&
        (n != linkCount_ || !std::equal(members.begin(), members.begin() + n, link_.begin(),
                                        [](const LinkMember& a, const LinkMember& b) {
                                          return a.address == b.address;
                                        }));
    if (differs) {
      RefuseLink(reply);
      return;
    }
    // Copies the whole array; entries past n stay zeroed.
    link_ = members;
    linkCount_ = n;
  }

  const SimulatedControl::Grant grant =
      control_.Take(GetU32(command.data, 0), Now(), command.source);
  // The answer is [previous u32][handle][holds state][speed u16][direction][functions u16][button
  // setup version u16][user load].
  std::array<std::uint8_t, 14> answer{};
  PutU32(answer, 0, grant.previous);
  answer[4] = grant.handle;
  answer[5] = holdsState_ ? 1 : 0;
  PutU16(answer, 6, static_cast<std::uint16_t>(speed_));
  answer[8] = direction_;
  PutU16(answer, 9, functions_);
  PutU16(answer, 11, buttonSetupVersion_);
  answer[13] = userLoad_;
  // Set after the answer is built, so the first take after construction or restart reports 0 and
  // later ones report 1.
  holdsState_ = true;
  reply.Ack(answer);
}

void SimulatedLocomotive::SetData(const ProductCommand& command, ProductReply& reply) {
  DispatchItem(kSetDataItems, 1, command, reply);
}

void SimulatedLocomotive::GetData(const ProductCommand& command, ProductReply& reply) {
  DispatchItem(kGetDataItems, 0, command, reply);
}

// An item is in one table at most, so only one of them answers.
void SimulatedLocomotive::GetConfiguration(const ProductCommand& command, ProductReply& reply) {
  // Tuning items take precedence and are looked up in data[0], since reads carry no handle.
  if (LocomotiveTuning::Holds(command.data[0])) return GetTuning(command.data[0], reply);
  DispatchItem(kGetConfigurationItems, 0, command, reply);
  DispatchItem(kSoundDccQvmGetItems, 0, command, reply);
}

void SimulatedLocomotive::SetConfiguration(const ProductCommand& command, ProductReply& reply) {
  // Writes carry the handle first, so the item is data[1].
  if (LocomotiveTuning::Holds(command.data[1])) return SetTuning(command, reply);
  DispatchItem(kSetConfigurationItems, 1, command, reply);
  DispatchItem(kSoundDccQvmSetItems, 1, command, reply);
}

// [h][0] stores what is live now, refused while the locomotive moves;
// [h][1] answers [1][status].
void SimulatedLocomotive::SaveConfiguration(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  if (command.data[1] == kStoreStatus) {
    const std::array<std::uint8_t, 2> answer{kStoreStatus, StoreStatus()};
    reply.Ack(answer);
    return;
  }
  // Values other than 0 and 1 are refused as bad data.
  if (command.data[1] != kStoreStart) {
    reply.Nak(kNakBadData);
    return;
  }
  // A store is refused while the locomotive moves; status requests are still answered.
  if (speed_ != 0) {
    reply.Nak(kNakNotProperState);
    return;
  }
  // Snapshots everything Restart restores; runtime state such as speed and link is not stored.
  saved_ = Stored{spec_.name,    spec_.password,      spec_.picture,
                  masterVolume_, buttonSetupVersion_, buttons_};
  savedSettings_ = settings_;
  savedTuning_ = tuning_;
  storeRunning_ = true;
  storeStarted_ = Now();
  reply.Ack();
}

std::uint8_t SimulatedLocomotive::StoreStatus() {
  // Clears storeRunning_ once the time is up, which is why this is not const.
  if (!storeRunning_) return kStoreDone;
  const std::uint64_t elapsed = Now() - storeStarted_;
  if (elapsed < kStoreWritingMs) return kStoreWriting;
  if (elapsed < kStoreMs) return kStoreChecking;
  storeRunning_ = false;
  return kStoreDone;
}

void SimulatedLocomotive::Unlink(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Leaves the module's own control untouched; only the link is forgotten.
  linkCount_ = 0;
  reply.Ack();
}

void SimulatedLocomotive::StopAll(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Going through ChangeSpeed makes a lead stop its followers too.
  ChangeSpeed(0);
  reply.Ack();
}

// ---- Data items -----------------------------------------------------------

// [handle][0][speed u16][direction][functions u16][user load]
void SimulatedLocomotive::SetFullState(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Only the low bit counts: 3 means direction 1.
  direction_ = command.data[4] & 1;
  functions_ = GetU16(command.data, 5);
  // User load is capped at 100: 150 becomes 100.
  userLoad_ = std::min<std::uint8_t>(command.data[7], 100);
  // Speed is set last and clamped; 1500 becomes 1000 before it is passed to followers.
  ChangeSpeed(GetU16(command.data, 2));
  reply.Ack();
}

// [handle][1][function][on]
void SimulatedLocomotive::SetFunction(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t n = command.data[2];
  // A function number above 15 gets no reply at all, even from a sender that is not the
  // controller.
  if (n > 15) return;
  if (!Controlled(command, reply)) return;
  // Function 3 gives the mask 0x0008, set when the on byte is non-zero and cleared otherwise.
  const auto bit = static_cast<std::uint16_t>(1u << n);
  functions_ = command.data[3] != 0 ? functions_ | bit : functions_ & ~bit;
  reply.Ack();
}

// [handle][2][0][direction]
void SimulatedLocomotive::SetDirection(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  direction_ = command.data[3] & 1;
  reply.Ack();
}

// [handle][3][speed u16]
void SimulatedLocomotive::SetSpeed(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  ChangeSpeed(GetU16(command.data, 2));
  reply.Ack();
}

// [handle][5][user load]
void SimulatedLocomotive::SetUserLoad(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  userLoad_ = std::min<std::uint8_t>(command.data[2], 100);
  reply.Ack();
}

bool SimulatedLocomotive::RunsAccessoryProgram() const {
  // The maintenance record's capabilities win when present; otherwise those of the description are
  // used.
  const std::uint8_t capabilities =
      Maintenance() != nullptr ? Maintenance()->Capabilities() : spec_.capabilities;
  return (capabilities & CAPABILITY_ACCESSORY_PROGRAM) != 0;
}

// [h][100][word low][word high]
void SimulatedLocomotive::SetAccessoryOutputs(const ProductCommand& command, ProductReply& reply) {
  // Without the accessory program the command goes unanswered.
  if (!RunsAccessoryProgram() || !Controlled(command, reply)) return;
  accessoryOutputs_ = GetU16(command.data, 2);
  reply.Ack();
}

// [100] -> [100][word u16]
void SimulatedLocomotive::GetAccessoryOutputs(const ProductCommand&, ProductReply& reply) {
  if (!RunsAccessoryProgram()) return;
  std::array<std::uint8_t, 3> answer{kLocoGetAccessoryOutputs};
  PutU16(answer, 1, accessoryOutputs_);
  reply.Ack(answer);
}

void SimulatedLocomotive::GetAccessoryScreen(const ProductCommand&, ProductReply& reply) {
  if (!RunsAccessoryProgram()) return;
  AnswerText(kLocoConfigAccessoryScreen, spec_.screen, kMaxText, reply);
}

// [12][n] -> [12][n][definition].
void SimulatedLocomotive::GetButton(const ProductCommand& command, ProductReply& reply) {
  const std::uint8_t n = command.data[1];
  // An index past the definitions is refused with bad data before anything is read.
  if (n >= kButtonDefinitions) {
    reply.Nak(kNakBadData);
    return;
  }
  std::array<std::uint8_t, 2 + ButtonDefinition::kBytes> answer{kLocoConfigButton, n};
  WriteButtonDefinitionBytes(buttons_[n], std::span(answer).subspan<2>());
  reply.Ack(answer);
}

// [h][11][version u16]
void SimulatedLocomotive::SetButtonSetup(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  buttonSetupVersion_ = GetU16(command.data, 2);
  reply.Ack();
}

// [h][12][n][definition]
void SimulatedLocomotive::SetButton(const ProductCommand& command, ProductReply& reply) {
  // The index is checked before control, so a bad index gets bad data even from a sender that is
  // not the controller.
  const std::uint8_t n = command.data[2];
  if (n >= kButtonDefinitions) {
    reply.Nak(kNakBadData);
    return;
  }
  if (!Controlled(command, reply)) return;
  buttons_[n] = ReadButtonDefinitionBytes(command.data.subspan(3, ButtonDefinition::kBytes));
  reply.Ack();
}

void SimulatedLocomotive::AnswerText(std::uint8_t item, const std::string& text,
                                     std::size_t maxChars, ProductReply& reply) const {
  // The array is zero-filled, so the byte after the text is 0. "Ab" for the name answers four
  // bytes: [item]['A']['b'][0].
  std::array<std::uint8_t, 2 + kMaxText> answer{item};
  const std::size_t length = std::min(text.size(), maxChars);
  std::memcpy(answer.data() + 1, text.data(), length);
  reply.Ack(std::span(answer).first(length + 2));
}

void SimulatedLocomotive::GetName(const ProductCommand&, ProductReply& reply) {
  AnswerText(kLocoConfigName, spec_.name, kMaxText, reply);
}

void SimulatedLocomotive::GetPicture(const ProductCommand&, ProductReply& reply) {
  AnswerText(kLocoConfigPicture, spec_.picture, kMaxText, reply);
}

void SimulatedLocomotive::GetPassword(const ProductCommand&, ProductReply& reply) {
  AnswerText(kLocoConfigPassword, spec_.password, kMaxPassword, reply);
}

void SimulatedLocomotive::GetMasterVolume(const ProductCommand&, ProductReply& reply) {
  const std::array<std::uint8_t, 2> answer{kLocoConfigMasterVolume, masterVolume_};
  reply.Ack(answer);
}

bool SimulatedLocomotive::ReadText(const ProductCommand& command, std::size_t maxChars,
                                   ProductReply& reply, std::string& out) {
  if (!Controlled(command, reply)) return false;
  // The text starts after the handle and item and ends at its terminator, at maxChars or at the
  // end of the data.
  const std::span<const std::uint8_t> value = command.data.subspan(2);
  std::size_t length = 0;
  while (length < value.size() && length < maxChars && value[length] != 0) ++length;
  out.assign(reinterpret_cast<const char*>(value.data()), length);
  reply.Ack();
  return true;
}

void SimulatedLocomotive::SetName(const ProductCommand& command, ProductReply& reply) {
  std::string name;
  // The name changes only when Controlled accepted the command, which has already acked it.
  if (ReadText(command, kMaxText, reply, name)) spec_.name = name;
}

void SimulatedLocomotive::SetPicture(const ProductCommand& command, ProductReply& reply) {
  std::string picture;
  if (ReadText(command, kMaxText, reply, picture)) spec_.picture = picture;
}

void SimulatedLocomotive::SetPassword(const ProductCommand& command, ProductReply& reply) {
  std::string password;
  if (ReadText(command, kMaxPassword, reply, password)) spec_.password = password;
}

void SimulatedLocomotive::SetMasterVolume(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Volume is clamped to 20..100: 0 becomes 20 and 120 becomes 100.
  masterVolume_ = std::clamp(command.data[2], kMinVolume, kMaxVolume);
  reply.Ack();
}

// ---- Tuning ---------------------------------------------------------------

void SimulatedLocomotive::GetTuning(std::uint8_t item, ProductReply& reply) const {
  std::array<std::uint8_t, LocomotiveTuning::kMaxAnswer> answer{};
  // tuning_.Answer fills the buffer and returns how many bytes to send.
  reply.Ack(std::span(answer).first(tuning_.Answer(item, answer)));
}

// [h][item][value...]
void SimulatedLocomotive::SetTuning(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Take checks the value; when it is refused the reply is bad data.
  if (!tuning_.Take(command.data[1], command.data.subspan(2))) {
    reply.Nak(kNakBadData);
    return;
  }
  reply.Ack();
}

// [h][4]: the module runs its motor and measures the full-load current.
void SimulatedLocomotive::StartMotorTest(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // Only the start time is kept; GetMotorTest works out the result from the elapsed time when
  // asked.
  motorTestRan_ = true;
  motorTestStarted_ = Now();
  reply.Ack();
}

// ACK [3][r0][r1][r2]: r0 1 while measuring; then the result, in 10 mA
// (255 failed) or for the G series in mA (65535 failed). Asked without a
// measurement, the module reports one that failed.
void SimulatedLocomotive::GetMotorTest(const ProductCommand&, ProductReply& reply) {
  std::array<std::uint8_t, 4> answer{kLocoGetMotorTest};
  if (!motorTestRan_) {
    answer[1] = kMotorTestFailed;
    // For the G series both bytes read 255, which is 65535 as a u16; other modules send only r0 as
    // 255.
    answer[2] = gSeries_ ? kMotorTestFailed : 0;
  } else if (Now() - motorTestStarted_ < kMotorTestMs) {
    answer[1] = kMotorTestRunning;
  } else if (gSeries_) {
    // 350 mA as a u16 in bytes 1 and 2.
    PutU16(answer, 1, kMeasuredCurrentG);
  } else {
    // 450 mA in 10 mA units reads 45.
    answer[1] = static_cast<std::uint8_t>(kMeasuredCurrent / 10);
  }
  reply.Ack(answer);
}

// ACK [4][linked][count][count x address u32], lead first.
void SimulatedLocomotive::GetLink(const ProductCommand&, ProductReply& reply) {
  // Room for [4][linked][count] and up to kMaxLink addresses.
  std::array<std::uint8_t, 3 + 4 * kMaxLink> answer{};
  answer[0] = 4;
  answer[1] = linkCount_ != 0 ? 1 : 0;
  answer[2] = static_cast<std::uint8_t>(linkCount_);
  for (std::size_t i = 0; i < linkCount_; ++i) PutU32(answer, 3 + 4 * i, link_[i].address);
  // A two-member link answers 3 + 8 = 11 bytes; no link answers [4][0][0].
  reply.Ack(std::span(answer).first(3 + 4 * linkCount_));
}

// ---- Sound, DCC and QVM settings ------------------------------------------

// What the settings do in the module is the module's own; it keeps them as
// sent, so every controller reads back what any one wrote.
void SimulatedLocomotive::GetSoundDccQvm(const ProductCommand& command, ProductReply& reply) {
  // Reads carry no handle, so the item is data[0].
  const std::uint8_t item = command.data[0];
  std::array<std::uint8_t, 5> answer{item};
  std::size_t length = 2;
  switch (item) {
    case kLocoConfigItem15:
      answer[1] = settings_.item15;
      break;
    case kLocoConfigChuffRate:
      answer[1] = settings_.chuffRate;
      break;
    case kLocoConfigDccWord:
      PutU16(answer, 1, settings_.dccWord);
      length = 3;
      break;
    case kLocoConfigQvmOptions:
      answer[1] = settings_.qvmOptions;
      break;
    case kLocoConfigQvmInputs:
      // Copies the inputs after the item, answered as five bytes in all.
      std::ranges::copy(settings_.qvmInputs, answer.begin() + 1);
      length = 5;
      break;
    default:
      return;
  }
  reply.Ack(std::span(answer).first(length));
}

// [handle][item][value...]
void SimulatedLocomotive::SetSoundDccQvm(const ProductCommand& command, ProductReply& reply) {
  if (!Controlled(command, reply)) return;
  // The value follows handle and item; the row minimums guarantee its length, such as 6 bytes of
  // data for four QVM inputs.
  const std::span<const std::uint8_t> value = command.data.subspan(2);
  switch (command.data[1]) {
    case kLocoConfigChuffRate:
      settings_.chuffRate = value[0];
      break;
    case kLocoConfigDccWord:
      settings_.dccWord = GetU16(value, 0);
      break;
    case kLocoConfigQvmOptions:
      settings_.qvmOptions = value[0];
      break;
    case kLocoConfigQvmInputs:
      std::copy_n(value.begin(), settings_.qvmInputs.size(), settings_.qvmInputs.begin());
      break;
    default:
      // Items without a case here get no reply.
      return;
  }
  reply.Ack();
}

void SimulatedLocomotive::DescribeSoundDccQvm(nlohmann::json& state) const {
  state["chuffRate"] = settings_.chuffRate;
  state["dccWord"] = settings_.dccWord;
  state["qvmOptions"] = settings_.qvmOptions;
  state["qvmInputs"] = settings_.qvmInputs;
}

// [item][n][n ids]; light effects and pictures add a byte per file (a
// picture's is 0). As many files as the controller keeps from one reply.
void SimulatedLocomotive::GetFileList(const ProductCommand& command, ProductReply& reply) {
  // The item byte picks the file type from this table.
  static constexpr std::array<const char*, 3> kTypes = {"Sound", "Light Effect", "Picture"};
  const std::uint8_t item = command.data[0];
  const bool extraByte = item != kLocoGetSoundFiles;
  // With an extra byte per file, 15 files fill the same 30 bytes that hold 30 ids.
  const std::size_t most = extraByte ? 15 : 30;
  std::array<std::uint8_t, 2 + 2 * 30> answer{item, 0};
  std::size_t n = 0;
  const std::span<const StoredFile> files =
      Maintenance() != nullptr ? Maintenance()->Files().Files() : std::span<const StoredFile>();
  for (std::size_t id = 0; id < files.size() && n < most; ++id) {
    if (files[id].type != kTypes[item]) continue;
    answer[2 + n] = static_cast<std::uint8_t>(id);
    // A light effect's byte is its file's version: effects from version 2
    // on drive a second output. Gathered after the ids, moved behind them below.
    if (item == kLocoGetLightFiles) {
      answer[2 + most + n] =
          static_cast<std::uint8_t>(std::clamp(std::atoi(files[id].version.c_str()), 0, 255));
    }
    ++n;
  }
  answer[1] = static_cast<std::uint8_t>(n);
  // Moves the gathered bytes behind the ids. Light files 3 and 7 with versions 1 and 2 give
  // [item][2][3][7][1][2]. For pictures the moved bytes are the zeros of the array.
  std::copy_n(answer.begin() + 2 + static_cast<std::ptrdiff_t>(most), n,
              answer.begin() + 2 + static_cast<std::ptrdiff_t>(n));
  // Sound lists send only the ids; the other lists send two bytes per file.
  reply.Ack(std::span(answer).first(2 + (extraByte ? 2 * n : n)));
}

// ---- Helpers --------------------------------------------------------------

// The texts up to their terminators, at most 12 characters each.
bool SimulatedLocomotive::PasswordMatches(std::span<const std::uint8_t> field) const {
  std::size_t length = 0;
  while (length < field.size() && length < kMaxPassword && field[length] != 0) ++length;
  // The own password is cut to 12 characters as well, so both sides compare the same prefix.
  const std::string_view own =
      std::string_view(spec_.password).substr(0, std::min(spec_.password.size(), kMaxPassword));
  return own == std::string_view(reinterpret_cast<const char*>(field.data()), length);
}

bool SimulatedLocomotive::ReadLink(const ProductCommand& command,
                                   std::array<LinkMember, kMaxLink>& members,
                                   std::size_t& count) const {
  count = command.data[kCountAt];
  // Two members need 18 + 10 = 28 bytes; more than kMaxLink members or fewer bytes than that is
  // bad data.
  if (count > kMaxLink || command.data.size() < kMembersAt + 5 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    members[i].address = GetU32(command.data, kMembersAt + 5 * i);
    members[i].handle = command.data[kMembersAt + 5 * i + 4];
  }
  return true;
}

// NAK [11][count][count x address u32]: the link this module belongs to.
void SimulatedLocomotive::RefuseLink(ProductReply& reply) const {
  // Called only while linked, so the count is at least 2.
  std::array<std::uint8_t, 1 + 4 * kMaxLink> more{static_cast<std::uint8_t>(linkCount_)};
  for (std::size_t i = 0; i < linkCount_; ++i) PutU32(more, 1 + 4 * i, link_[i].address);
  reply.Nak(kNakBadLink, std::span(more).first(1 + 4 * linkCount_));
}

void SimulatedLocomotive::ChangeSpeed(std::int32_t speed) {
  // Clamped to 0..1000: a negative speed becomes 0.
  speed_ = std::clamp<std::int32_t>(speed, 0, kMaxSpeed);
  PassSpeedToFollowers();
}

// The controller sends the speed to the lead only; the lead drives its
// followers with the handles the controller gave it.
void SimulatedLocomotive::PassSpeedToFollowers() {
  // Only a module listed first in a link of two or more forwards its speed; a follower does not.
  if (linkCount_ < 2 || link_[0].address != Address()) return;
  for (std::size_t i = 1; i < linkCount_; ++i) {
    std::array<std::uint8_t, 5> payload{COMMAND_SET_DATA, link_[i].handle, kItemSpeed};
    PutU16(payload, 3, static_cast<std::uint16_t>(speed_));
    // Each forwarded command takes the next sequence number.
    Transmit(link_[i].address, ++sequence_, payload);
  }
}

std::int64_t SimulatedLocomotive::Fault(const char* name) const {
  const auto it = spec_.faults.find(name);
  // A fault the layout did not give reads as 0.
  return it != spec_.faults.end() ? it->second : 0;
}

// Sixteen volts on the track, the level in the middle of its bar, no hold,
// and a sound volume for the models that have sound.
std::int64_t SimulatedLocomotive::Reading(const char* name) const {
  const auto it = spec_.readings.find(name);
  if (it != spec_.readings.end()) return it->second;
  const std::string_view reading(name);
  // 160 tenths and 80 fifths are both sixteen volts.
  if (reading == "voltage") return VoltageInTenths(spec_.model) ? 160 : 80;
  if (reading == "level") return 100;
  // The volume defaults to 80 on sound models and 0 on the others.
  if (reading == "volume") return sound_ ? 80 : 0;
  return 0;
}

void SimulatedLocomotive::DescribeState(nlohmann::json& state) const {
  SimulatedProduct::DescribeState(state);
  state["kind"] = kKind;
  state["model"] = spec_.model;
  state["name"] = spec_.name;
  state["sound"] = sound_;
  state["gSeries"] = gSeries_;
  state["speed"] = speed_;
  state["direction"] = direction_;
  state["functions"] = functions_;
  state["userLoad"] = userLoad_;
  // The output word is shown only when the accessory program runs, matching when it is answered.
  if (RunsAccessoryProgram()) state["outputWord"] = accessoryOutputs_;
  state["masterVolume"] = masterVolume_;
  state["picture"] = spec_.picture;
  state["buttonSetupVersion"] = buttonSetupVersion_;
  nlohmann::json buttons = nlohmann::json::array();
  for (const ButtonDefinition& b : buttons_) {
    buttons.push_back(
        {{"type", b.ButtonType},
         {"momentary", b.Momentary},
         {"name", b.ButtonName.data()},
         {"icon", b.ButtonIcon},
         {"flags", b.ButtonFlags},
         {"effect", b.ButtonEffect.data()},
         {"parameters", {b.ButtonParameter1, b.ButtonParameter2, b.ButtonParameter3}}});
  }
  state["buttons"] = buttons;
  tuning_.Describe(state);
  const std::uint32_t controller = Controller();
  state["controller"] =
      controller == SimulatedControl::kNobody ? nlohmann::json() : nlohmann::json(controller);
  state["handle"] = HasController() ? nlohmann::json(ControlHandle()) : nlohmann::json();
  nlohmann::json link = nlohmann::json::array();
  // Lists the member addresses in link order, the lead first.
  for (const LinkMember& member : Link()) link.push_back(member.address);
  state["link"] = link;
  nlohmann::json faults = nlohmann::json::object();
  // Every known fault and reading is listed, defaults included, whether or not the layout gave it.
  for (const Setting& fault : kFaults) faults[fault.name] = Fault(fault.name);
  state["faults"] = faults;
  nlohmann::json readings = nlohmann::json::object();
  for (const Setting& reading : kReadings) readings[reading.name] = Reading(reading.name);
  state["readings"] = readings;
  DescribeSoundDccQvm(state);
}

}  // namespace zk
