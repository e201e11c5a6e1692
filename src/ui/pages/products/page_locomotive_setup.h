#pragma once

#include <array>
#include <cstdint>

#include "core/slider_target.h"
#include "products/product_control.h"
#include "ui/operation_busy.h"
#include "ui/pages/page_base.h"

namespace zk {

class PageSelectText;

// What the selected locomotive keeps about itself: its name, password,
// picture and master volume, changed on the locomotive and stored there with
// a save, after which the product list follows. Leads on to the tuning pages.
class PageLocomotiveSetup final : public ControllerPage,
                                  public LocomotiveOperation,
                                  public SliderTarget {
 public:
  static constexpr PageId kId = kPageLocomotiveSetup;
  // Names typed here are cut to this length; the locomotive may hold longer ones.
  static constexpr std::size_t kTypedNameChars = 24;
  static constexpr std::size_t kPasswordChars = 12;
  static constexpr std::uint32_t kReplyMs = 4000;

  enum SaveStep : std::uint8_t {
    SAVE_IDLE = 0,
    SAVE_WRITING = 1,
    SAVE_CHECKING = 2,
    SAVE_FINISHING = 3,
    SAVE_PRODUCT_LIST = 4,
    SAVE_DONE = 5,
  };

  // The picture choice: the locomotive's picture files, their names one
  // by one, the user's choice on the text selection page.
  enum PictureStep : std::uint8_t {
    PICTURE_IDLE = 0,
    PICTURE_LISTING = 1,
    PICTURE_NEXT_NAME = 2,
    PICTURE_NAMING = 3,
    PICTURE_CHOOSING = 4,
  };
  static constexpr std::size_t kPictureChoices = 6;

  PageLocomotiveSetup(PageContext& context, PageSelectText& selectText)
      : ControllerPage(context, kId), selectText_(selectText) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  // Home: the next visit comes from the control page again.
  void PageLeave() override { ReturnPage = kPageControlLocomotive; }
  // Control was taken away meanwhile: the save ends as a timeout would.
  void EndOperation() override;
  // The master volume slider: each value goes to the locomotive at once.
  void ApplySliderValue(std::uint8_t kind, std::int32_t value) override;

  // Where the back button leads; a tuning page sets itself before it opens
  // this one, and it is the control page again afterwards.
  PageId ReturnPage = kPageControlLocomotive;
  SaveStep Step() const { return saveStep_; }
  PictureStep Picture() const { return pictureStep_; }

 private:
  void DrawValues();
  void DrawNavigation();
  void ClearNavigation();
  void DrawPicture(const char* name);
  void TakeDialogs(LocomotiveSlot& selected);
  void SettingSent();
  void StartSave();
  void SaveStepPoll(LocomotiveSlot& selected);
  void SaveRefused(LocomotiveSlot& selected);
  void EngineError();
  void EndSave();
  void LeaveFor(PageId page);
  bool SoundModel() const;
  void StartPictureChoice();
  void PictureStepPoll(LocomotiveSlot& selected);
  void PictureChosen(LocomotiveSlot& selected);
  void EndPictureChoice(const char* prompt);

  std::array<Widget, 13> b_{};
  std::array<Widget, 5> f_{};
  std::array<Widget, 2> r_{};

  PageSelectText& selectText_;
  BusyHold busy_;
  SaveStep saveStep_ = SAVE_IDLE;
  int shownStep_ = -1;
  bool saveRunning_ = false;
  // Name or password changed since the last save.
  bool changed_ = false;
  // A setting was sent; its acknowledgement starts the save.
  bool settingPending_ = false;
  // The buttons' store was started by this save.
  bool storingButtons_ = false;
  std::int32_t* savedKnobTarget_ = nullptr;
  PictureStep pictureStep_ = PICTURE_IDLE;
  std::array<std::uint8_t, kPictureChoices> pictureFiles_{};
  std::array<std::array<char, 32>, kPictureChoices> pictureNames_{};
  std::size_t pictureCount_ = 0;
  std::size_t pictureNamed_ = 0;
  // What the screen shows, so that a poll redraws only what changed.
  std::array<char, 32> shownName_{};
  std::array<char, 13> shownPassword_{};
  bool namesShown_ = false;
  int shownVolume_ = -1;
};

}  // namespace zk
