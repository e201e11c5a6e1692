/*
 * Helpers shared by every page: loading widget records by index from the named layout, clearing
 * the screen, drawing a label cut to its width, and reading presses.
 */
#include "ui/pages/page_base.h"

#include <array>

#include "core/bytes.h"
#include "ui/draw.h"

namespace zk {

void ControllerPage::UseLayout(const char* layoutName) {
  c_.Ui.SetLayoutName(layoutName);
}

// Widget i gets record i, so the span's size decides how many records are read.
void ControllerPage::LoadButtons(std::span<Widget> widgets) {
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    c_.Ui.LoadButtonWidget(widgets[i], static_cast<int>(i));
  }
}

void ControllerPage::LoadFields(std::span<Widget> widgets) {
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    c_.Ui.LoadFieldWidget(widgets[i], static_cast<int>(i));
  }
}

void ControllerPage::LoadFields2(std::span<Widget> widgets) {
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    c_.Ui.LoadFieldWidget2(widgets[i], static_cast<int>(i));
  }
}

void ControllerPage::ClearScreen() {
  // Fills the whole frame buffer with colour 0xFFFF.
  c_.Draw.SetCurrentColour(0xFFFF);
  c_.Draw.FillRect(0, 0, FrameBuffer::kWidth, FrameBuffer::kHeight);
}

void ControllerPage::DrawFittedLabel(const Widget& field, const char* text) {
  std::array<char, Drawing::kMaxTextLength + 1> fitted{};
  // Starts from the copied length and drops one character at a time from the end until the text
  // fits the field's width or is empty.
  for (std::size_t n = CopyText(fitted, text);
       n > 0 && Drawing::TextWidth(field.font, fitted.data()) > field.width; --n) {
    fitted[n - 1] = '\0';
  }
  c_.Ui.DrawLabel(field, fitted.data());
}

bool ControllerPage::IsPress() const {
  // Touch state 0 counts as a press.
  return c_.Touch.TouchState == 0;
}

bool ControllerPage::Pressed(const Widget& widget) const {
  return IsPress() && Widgets::WidgetHit(&widget, c_.Touch.TouchX, c_.Touch.TouchY);
}

}  // namespace zk
