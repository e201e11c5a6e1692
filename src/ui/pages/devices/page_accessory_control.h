#pragma once

#include <array>
#include <cstdint>

#include "devices/accessory_screen.h"
#include "ui/pages/page_base.h"

namespace zk {

class PageLocomotiveInformation;
class PageLocomotiveSetup;
class PageProductBasicSetup;
class PageTurnoutInformation;

// Where the user works an accessory module, or a locomotive module that runs
// the accessory program: the buttons its screen file lays out, each driving
// one bit of the product's output word, with the way to its setup, its
// information and faults, and to another product.
class PageAccessoryControl final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageAccessoryControl;

  // The pages its setup and information buttons open: a module's own, or a
  // locomotive module's.
  struct SidePages {
    PageTurnoutInformation& information;
    PageProductBasicSetup& basicSetup;
    PageLocomotiveInformation& locomotiveInformation;
    PageLocomotiveSetup& locomotiveSetup;
  };

  PageAccessoryControl(PageContext& context, SidePages pages)
      : ControllerPage(context, kId), pages_(pages) {}

  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

  // The screen file the product named, which the page shows; empty until it
  // has answered.
  const char* ScreenFileName() const;

 private:
  bool Locomotive() const { return kind_ == 1; }
  std::uint8_t Responding() const;
  std::uint16_t FaultWord() const;
  // The screen items as the product's reply handler keeps them.
  std::uint16_t& ScreenMarks();
  std::uint16_t ReportedOutputs() const;
  void DrawScreen();
  void DrawLamps();
  void ButtonPressed(std::size_t n);
  void Released();
  void SendOutputs();
  void OpenSetup();
  void OpenInformation();
  void LeaveFor(PageId next);

  SidePages pages_;
  std::array<Widget, 8> b_{};
  std::array<Widget, 2> f_{};

  std::uint8_t kind_ = 0;
  AccessoryScreen screen_{};
  bool screenBuilt_ = false;
  std::array<Widget, kScreenButtons> buttons_{};
  std::uint16_t outputs_ = 0;
  // What the screen shows; -1: nothing yet.
  int shownFault_ = -1;
  int shownResponding_ = -1;
};

}  // namespace zk
