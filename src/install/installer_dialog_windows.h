#pragma once

#include <windows.h>
// The install system's CopyFile and DeleteFile are its own, not the API's.
#undef CopyFile
#undef DeleteFile

#include <string_view>

namespace zk {

// What the two installers' main dialogs share: the about entry in the system
// menu, the program's icon as the large and the small icon, and the icon
// drawn in the middle while the dialog is minimised.
class InstallerDialog {
 public:
  // At WM_INITDIALOG: fills in `text` and takes the icon and about entry.
  static void Prepare(HWND dialog, std::string_view text);
  // The shared messages; true when `message` was one of them.
  static bool Handle(HWND dialog, UINT message, WPARAM w);
};

}  // namespace zk
