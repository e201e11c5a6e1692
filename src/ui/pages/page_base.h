#pragma once

#include <cstddef>
#include <span>

#include "ui/page_manager.h"
#include "ui/widget.h"

namespace zk {

class Controller;

// What every page of the controller shares: its controller, and the steps
// each page's load, draw and touch repeat.
class ControllerPage : public Page {
 protected:
  explicit ControllerPage(Controller& controller) : c_(controller) {}

  // Name the layout file the records below come from.
  void UseLayout(const char* layoutName);
  // Records 0..n-1 of the button table, the first and the second field table.
  void LoadButtons(std::span<Widget> widgets);
  void LoadFields(std::span<Widget> widgets);
  void LoadFields2(std::span<Widget> widgets);
  void ClearScreen();
  // A press (not a move or release) strictly inside the widget.
  bool Pressed(const Widget& widget) const;
  bool IsPress() const;

  Controller& c_;
};

}  // namespace zk
