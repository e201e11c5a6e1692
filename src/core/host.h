#pragma once

namespace zk {

// What the controller asks of the program that hosts it. The window and the
// headless driver implement this; tests use a fake that records the calls.
class Host {
 public:
  virtual ~Host() = default;

  // A modal message box with one OK button; returns when it was answered.
  virtual void ShowMessageBox(const char* caption, const char* text) = 0;

  // Something outside the controller screen changed (the radio interface
  // picture): repaint the whole window.
  virtual void RequestWindowRepaint() = 0;
};

}  // namespace zk
