/*
 * Holds the dialog parts both installers share. Prepare runs once at WM_INITDIALOG, and Handle
 * takes the about command and the minimised painting from each dialog procedure's default branch.
 */
#include "install/installer_dialog_windows.h"

#include "install/installer_resources.h"
#include "platform/windows_text.h"

namespace zk {

namespace {

// Loads the program icon at the given square size from the running module.
HICON ProgramIcon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZK_IDI_PROGRAM),
                                       IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

INT_PTR CALLBACK AboutProcedure(HWND about, UINT message, WPARAM w, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  // The about box ends on OK or Cancel; every other message goes to the default dialog handling.
  if (message == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(about, LOWORD(w));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void InstallerDialog::Prepare(HWND dialog, std::string_view text) {
  SetDlgItemTextW(dialog, ZK_IDC_TEXT, WideFromUtf8(text).c_str());
  // The separator and the about entry are added only when the about text loads.
  if (HMENU menu = GetSystemMenu(dialog, FALSE); menu != nullptr) {
    wchar_t about[128] = {};
    if (LoadStringW(GetModuleHandleW(nullptr), ZK_IDS_ABOUT, about, 128) > 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, ZK_IDM_ABOUT, about);
    }
  }
  SendMessageW(dialog, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXICON))));
  SendMessageW(dialog, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXSMICON))));
}

bool InstallerDialog::Handle(HWND dialog, UINT message, WPARAM w) {
  // Windows uses the low four bits of a system command's value internally, so they are masked off
  // before comparing.
  if (message == WM_SYSCOMMAND && (w & 0xFFF0) == ZK_IDM_ABOUT) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZK_IDD_ABOUT), dialog,
                    AboutProcedure, 0);
    return true;
  }
  if (message == WM_PAINT && IsIconic(dialog)) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client;
    GetClientRect(dialog, &client);
    const int size = GetSystemMetrics(SM_CXICON);
    // Centres the icon: a 100-pixel-wide client and a 32-pixel icon give x = (100 - 32 + 1) / 2 =
    // 34.
    DrawIcon(dc, (client.right - size + 1) / 2, (client.bottom - size + 1) / 2, ProgramIcon(size));
    EndPaint(dialog, &paint);
    return true;
  }
  return false;
}

}  // namespace zk
