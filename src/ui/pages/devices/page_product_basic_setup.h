#pragma once

#include <array>
#include <cstdint>

#include "core/slider_target.h"
#include "devices/basic_setup.h"
#include "ui/pages/page_base.h"

namespace zk {

class PageSelectText;

// Basic setup of an accessory module, a DCC command station or a DCC
// locomotive: its name, password, picture and (on modules with sound) master
// volume, and the save that stores them in the product and the product list.
class PageProductBasicSetup final : public ControllerPage, public SliderTarget {
 public:
  static constexpr PageId kId = kPageProductBasicSetup;

  PageProductBasicSetup(PageContext& context, PageSelectText& selectText)
      : ControllerPage(context, kId), selectText_(selectText) {}

  // The way in: the page that sets a product up fills the target and calls
  // this, which requests the page. The back button returns to
  // `target.returnPage`.
  void Open(const BasicSetupTarget& target);
  // A DCC locomotive of the product list, whose settings live only there.
  void OpenDccLocomotive(const ProductRecord& record, PageId returnPage);

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  // The master volume slider sends the volume while the knob turns.
  void ApplySliderValue(std::uint8_t kind, std::int32_t value) override;

 private:
  // Save steps: a kind 7 picture choice answered, then the module's store
  // status through its stages, then the product list.
  enum class Save : std::uint8_t { Idle, PictureChosen, Started, Storing, Finishing, ListWrite };
  // Picture steps: the product's list of picture files, each one's name,
  // the choice, then the store and the product list.
  enum class Picture : std::uint8_t {
    Idle,
    ListAsked,
    NextName,
    NameAsked,
    Choosing,
    Written,
    Storing1,
    Storing2,
    Storing3,
    ListWrite,
  };

  bool Radio() const { return target_.link != nullptr; }
  bool Returned();
  void NameTyped(const char* text);
  void PasswordTyped(const char* text);
  void DrawPicture();
  void DrawBack();
  void HideBack();
  void Hold();
  void Release();
  void DrawVolume();
  void StartSave();
  void SaveStep();
  void SaveTimeout();
  void StartPictureChoice();
  void LocalPictureChoice();
  void PictureStep();
  void PictureChosen();
  void PictureFailed();
  void WriteRecord();
  void SaveFinished();

  PageSelectText& selectText_;
  std::array<Widget, 11> b_{};
  std::array<Widget, 5> f_{};
  std::array<Widget, 2> r_{};

  BasicSetupTarget target_{};
  // A DCC locomotive's texts, copied from its product record.
  std::array<char, 32> recordName_{};
  std::array<char, 32> recordPicture_{};
  std::array<char, 13> recordPassword_{};

  bool subPage_ = false;  // a keyboard, slider or list page was opened
  bool saveTimerArmed_ = false;
  bool passwordChanged_ = false;
  bool leavingByBack_ = false;
  bool listWriteAsked_ = false;
  Save save_ = Save::Idle;
  Picture picture_ = Picture::Idle;
  std::array<std::uint8_t, 6> pictureFiles_{};
  std::size_t pictureCount_ = 0;
  std::size_t pictureNext_ = 0;
  std::array<int, 64> localPictures_{};
  int progress_ = 0;

  // What the screen shows; -1 and empty texts: nothing yet.
  int shownProgress_ = -1;
  int shownResponding_ = -1;
  int shownVolume_ = -1;
  std::array<char, 32> shownName_{};
  std::array<char, 13> shownPassword_{};
  bool textsShown_ = false;
};

}  // namespace zk
