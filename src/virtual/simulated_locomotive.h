#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "radio/locomotive_replies.h"
#include "virtual/locomotive_tuning.h"
#include "virtual/product_description.h"
#include "virtual/simulated_control.h"
#include "virtual/simulated_device.h"
#include "virtual/simulated_product.h"

namespace zk {

// A locomotive module (kind 1) as a controller meets it on the air: it is
// taken under control with its password, driven by handle-bearing SET_DATA,
// kept by PINGs, and linked with others, the lead passing its speed on to
// its followers. What its model has (sound, G series) follows the product
// catalogue. Commands and data items it has no answer for yet stay silent.
class SimulatedLocomotive : public SimulatedProduct {
 public:
  static constexpr std::uint8_t kKind = 1;
  static constexpr std::size_t kMaxLink = 9;

  // The faults and readings a layout may give a locomotive, with their
  // largest values.
  using Setting = DeviceSetting;
  static constexpr std::array<Setting, 1> kFaults{{{"faultWord", 0xFFFF}}};
  static constexpr std::array<Setting, 4> kReadings{
      {{"voltage", 255}, {"level", 255}, {"hold", 1}, {"volume", 100}}};
  // The first fault or reading of `spec` that a locomotive does not have or
  // whose value is out of range, as "faults.<name>" or "readings.<name>";
  // empty when all fit.
  static std::string RefusedSetting(const ProductDescription& spec);

  struct LinkMember {
    std::uint32_t address = 0;
    std::uint8_t handle = 0;
  };

  SimulatedLocomotive(VirtualAir& air, const ProductDescription& spec);

  // The store runs through writing and checking before it is done.
  static constexpr std::uint64_t kStoreWritingMs = 800;
  static constexpr std::uint64_t kStoreMs = 1600;

  // Power cycle: the module forgets its controller, its state, its link and
  // every setting changed since the last store.
  void Restart();

  std::int32_t Speed() const { return speed_; }
  std::uint8_t Direction() const { return direction_; }
  std::uint16_t Functions() const { return functions_; }
  std::uint8_t UserLoad() const { return userLoad_; }
  std::uint8_t MasterVolume() const { return masterVolume_; }
  // Running the accessory program, it answers for the accessory screen
  // that its configuration item 100 names and keeps the screen's output
  // word (data item 100); the standard program ignores both.
  bool RunsAccessoryProgram() const;
  std::uint16_t AccessoryOutputs() const { return accessoryOutputs_; }

  // The sound, DCC and QVM settings, live and kept by a store like the rest.
  struct SoundDccQvm {
    std::uint8_t item15 = 0;  // read by the sound page, never written
    std::uint8_t chuffRate = 100;
    std::uint16_t dccWord = 3;  // address in bits 0-13, mode flags 0x4000 and 0x8000
    std::uint8_t qvmOptions = 0;
    std::array<std::uint8_t, 4> qvmInputs{0, 5, 1, 5};  // button, seconds; button, seconds
  };
  const SoundDccQvm& SoundDccQvmSettings() const { return settings_; }
  const ButtonDefinitions& Buttons() const { return buttons_; }
  std::uint16_t ButtonSetupVersion() const { return buttonSetupVersion_; }
  const LocomotiveTuning& Tuning() const { return tuning_; }
  // The motor measurement runs this long after it was started.
  static constexpr std::uint64_t kMotorTestMs = 2000;
  // The controller in touch with it, or SimulatedControl::kNobody.
  std::uint32_t Controller() const { return control_.Controller(Now()); }
  bool HasController() const { return control_.HasController(); }
  std::uint8_t ControlHandle() const { return control_.Handle(); }
  // Lead first; empty when not linked.
  std::span<const LinkMember> Link() const { return std::span(link_).first(linkCount_); }
  const ProductDescription& Spec() const { return spec_; }

  void DescribeState(nlohmann::json& state) const override;

 protected:
  bool SetOwnStatus(std::string_view field, std::int64_t value) override {
    return SetSpecStatus(spec_, field, value, &RefusedSetting);
  }
  void Restarted() override { Restart(); }
  std::string CurrentName() const override { return spec_.name; }
  std::string CurrentPassword() const override;
  void ClearPassword() override {
    spec_.password.clear();
    saved_.password.clear();
  }
  // A software update waits for the locomotive to stand still.
  std::optional<std::uint8_t> UpdateRefusal() const override;

  // Every command carried out, after it took effect. A repeat answered from
  // memory is not carried out again and does not come here.
  virtual void Executed(const ProductCommand& /*command*/) {}

 private:
  using Answer = void (SimulatedLocomotive::*)(const ProductCommand&, ProductReply&);
  // A command, or a data item of SET_DATA or GET_DATA, with the fewest data
  // bytes it needs.
  struct Row {
    std::uint8_t code;
    std::size_t minimumData;
    Answer answer;
  };
  static const std::array<Row, 9> kCommands;
  static const std::array<Row, 7> kSetDataItems;
  static const std::array<Row, 6> kGetDataItems;
  static const std::array<Row, 6> kGetConfigurationItems;
  static const std::array<Row, 6> kSetConfigurationItems;
  static const std::array<Row, 5> kSoundDccQvmGetItems;
  static const std::array<Row, 4> kSoundDccQvmSetItems;

  void Dispatch(const ProductCommand& command, ProductReply& reply, Answer answer);
  void DispatchItem(std::span<const Row> items, std::size_t itemAt, const ProductCommand& command,
                    ProductReply& reply);
  // False when the handle is refused; the reply then says why.
  bool Controlled(const ProductCommand& command, ProductReply& reply);

  void Ping(const ProductCommand& command, ProductReply& reply);
  void TakeControl(const ProductCommand& command, ProductReply& reply);
  void SetData(const ProductCommand& command, ProductReply& reply);
  void GetData(const ProductCommand& command, ProductReply& reply);
  void GetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SetConfiguration(const ProductCommand& command, ProductReply& reply);
  void SaveConfiguration(const ProductCommand& command, ProductReply& reply);
  void Unlink(const ProductCommand& command, ProductReply& reply);
  void StopAll(const ProductCommand& command, ProductReply& reply);

  void SetFullState(const ProductCommand& command, ProductReply& reply);
  void SetFunction(const ProductCommand& command, ProductReply& reply);
  void SetDirection(const ProductCommand& command, ProductReply& reply);
  void SetSpeed(const ProductCommand& command, ProductReply& reply);
  void SetUserLoad(const ProductCommand& command, ProductReply& reply);
  void GetLink(const ProductCommand& command, ProductReply& reply);
  void SetAccessoryOutputs(const ProductCommand& command, ProductReply& reply);
  void GetAccessoryOutputs(const ProductCommand& command, ProductReply& reply);
  void GetAccessoryScreen(const ProductCommand& command, ProductReply& reply);
  // Items 14 to 20 but the speed table: stored and echoed as they came.
  void GetSoundDccQvm(const ProductCommand& command, ProductReply& reply);
  void SetSoundDccQvm(const ProductCommand& command, ProductReply& reply);
  void DescribeSoundDccQvm(nlohmann::json& state) const;
  // Items 0, 1 and 2: the ids of its sound, light-effect or picture files.
  void GetFileList(const ProductCommand& command, ProductReply& reply);
  void GetButton(const ProductCommand& command, ProductReply& reply);
  void SetButtonSetup(const ProductCommand& command, ProductReply& reply);
  void SetButton(const ProductCommand& command, ProductReply& reply);
  void GetName(const ProductCommand& command, ProductReply& reply);
  void GetPicture(const ProductCommand& command, ProductReply& reply);
  void GetPassword(const ProductCommand& command, ProductReply& reply);
  void GetMasterVolume(const ProductCommand& command, ProductReply& reply);
  void SetName(const ProductCommand& command, ProductReply& reply);
  void SetPicture(const ProductCommand& command, ProductReply& reply);
  void SetPassword(const ProductCommand& command, ProductReply& reply);
  void SetMasterVolume(const ProductCommand& command, ProductReply& reply);
  // The tuning pages' items, and the motor measurement.
  void GetTuning(std::uint8_t item, ProductReply& reply) const;
  void SetTuning(const ProductCommand& command, ProductReply& reply);
  void StartMotorTest(const ProductCommand& command, ProductReply& reply);
  void GetMotorTest(const ProductCommand& command, ProductReply& reply);
  void AnswerText(std::uint8_t item, const std::string& text, std::size_t maxChars,
                  ProductReply& reply) const;
  // [h][item][text NUL], cut to `maxChars`; false when the handle is refused.
  bool ReadText(const ProductCommand& command, std::size_t maxChars, ProductReply& reply,
                std::string& out);
  std::uint8_t StoreStatus();

  bool PasswordMatches(std::span<const std::uint8_t> field) const;
  // False for a malformed member list.
  bool ReadLink(const ProductCommand& command, std::array<LinkMember, kMaxLink>& members,
                std::size_t& count) const;
  void RefuseLink(ProductReply& reply) const;
  void ChangeSpeed(std::int32_t speed);
  void PassSpeedToFollowers();
  // A fault or reading as the layout gave it, else the module's own.
  std::int64_t Fault(const char* name) const;
  std::int64_t Reading(const char* name) const;

  ProductDescription spec_;
  bool sound_ = false;
  bool gSeries_ = false;
  SimulatedControl control_;
  // Set once a controller had it: until then it has no state to report.
  bool holdsState_ = false;
  std::int32_t speed_ = 0;
  std::uint8_t direction_ = 1;
  std::uint16_t functions_ = 0;
  std::uint8_t userLoad_ = 0;
  std::uint16_t accessoryOutputs_ = 0;
  std::uint16_t buttonSetupVersion_ = 0;
  ButtonDefinitions buttons_;
  std::uint8_t masterVolume_ = 0;
  // What the last store kept, brought back by a restart.
  struct Stored {
    std::string name;
    std::string password;
    std::string picture;
    std::uint8_t masterVolume = 0;
    std::uint16_t buttonSetupVersion = 0;
    ButtonDefinitions buttons;
  } saved_;
  SoundDccQvm settings_;
  SoundDccQvm savedSettings_;
  LocomotiveTuning tuning_;
  LocomotiveTuning savedTuning_;
  bool motorTestRan_ = false;
  std::uint64_t motorTestStarted_ = 0;
  bool storeRunning_ = false;
  std::uint64_t storeStarted_ = 0;
  std::array<LinkMember, kMaxLink> link_{};
  std::size_t linkCount_ = 0;
  std::uint8_t sequence_ = 0;  // of the commands it sends its followers
};

}  // namespace zk
