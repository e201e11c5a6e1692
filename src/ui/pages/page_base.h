#pragma once

#include <cstddef>
#include <span>

#include "ui/page_context.h"
#include "ui/page_manager.h"
#include "ui/widget.h"

namespace zk {

// What every page of the controller shares: what it reaches, its place in the
// page manager's table, and the steps each page's load, draw and touch repeat.
class ControllerPage : public Page {
 protected:
  // The page takes its place under `id` in the page manager's table.
  ControllerPage(PageContext& context, PageId id) : c_(context) { c_.Pages.Register(id, *this); }

  // Name the layout file the records below come from.
  void UseLayout(const char* layoutName);
  // Records 0..n-1 of the button table, the first and the second field table.
  void LoadButtons(std::span<Widget> widgets);
  void LoadFields(std::span<Widget> widgets);
  void LoadFields2(std::span<Widget> widgets);
  void ClearScreen();
  // The label with as much of `text` as fits its width: names and composed
  // texts longer than their field are cut, never wrapped.
  void DrawFittedLabel(const Widget& field, const char* text);
  // A press (not a move or release) strictly inside the widget.
  bool Pressed(const Widget& widget) const;
  bool IsPress() const;

  PageContext& c_;
};

}  // namespace zk
