#pragma once

#include <array>
#include <cstdint>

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

// File transfers, searches, removals and product programming, run in steps
// of the main loop; the controller's own update comes over the companion link.
class TransferEngine {
 public:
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
  // While a file transfer or programming operation runs, this controller
  // answers other devices' file, search and channel commands as busy.
  bool TransferRunning() const;
};

}  // namespace zk
