#pragma once

#include <cstdint>

#include "core/frame_buffer.h"
#include "core/host.h"
#include "core/instance_guard.h"
#include "storage/storage_file.h"

namespace zk {

// Touch input record, written by the shell's mouse mapping and read by pages.
struct TouchInput {
  std::int32_t TouchState = 1;  // 0 pressed, 1 released, 2 moved
  std::int32_t TouchX = 0;
  std::int32_t TouchY = 0;
  std::int16_t TouchDownX = 0;
  std::int16_t TouchDownY = 0;
  std::uint32_t TouchPending = 0;
};

// What the controller needs from the program that runs it.
struct ControllerServices {
  Host& host;
  InstanceGuard& instanceGuard;
  StorageFile& storageFile;
};

// One hand controller: all of its state lives here, so tests can run many.
// The window and the headless driver drive it through these calls only.
class Controller {
 public:
  explicit Controller(ControllerServices services);

  // Start-up. False when another instance holds the data folder: then nothing
  // was loaded, imported or opened, and the caller must stop without saving.
  bool ControllerInit();
  // One pass of the controller's main loop; the shell runs four per 10 ms.
  void MainLoopPass();

  // Inputs the shell maps from the mouse.
  TouchInput Touch;
  std::uint16_t KnobValue = 0;
  std::uint16_t KnobUpHeld = 0;
  std::uint16_t KnobDownHeld = 0;
  void GoHome();
  void ImportUploadFolder();

  // What the shell shows and does at the stop.
  FrameBuffer& Screen();
  bool RadioInterfacePresent() const;
  bool SaveStorageImage();

 private:
  ControllerServices services_;
  // The rest is the controller's own.
};

}  // namespace zk
