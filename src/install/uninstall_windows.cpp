// TravorinZkSimulatorUninstall.exe: asks, then removes the installation and
// has itself and its folder removed at the next restart.
#include "install/installer_dialog_windows.h"
#include "install/installer_resources.h"
#include "install/uninstall.h"
#include "platform/install_system_windows.h"
#include "platform/windows_text.h"

namespace {

constexpr int kRemoved = 0;
constexpr int kCancelled = 1;

// The install system arrives through DWLP_USER: WM_INITDIALOG stores the lParam that
// DialogBoxParamW passed, and any message that comes before it finds null and returns FALSE for
// default handling.
INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, l);
  auto* system = reinterpret_cast<zk::WindowsInstallSystem*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (system == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextW(dialog, zk::WideFromUtf8(zk::kUninstallCaption).c_str());
      zk::InstallerDialog::Prepare(dialog, zk::kUninstallQuestion);
      // The owner is set before any Continue click can reach Uninstall.
      system->SetOwner(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == ZK_IDC_CONTINUE) {
        // Uninstall runs inside the button's message, and the dialog then closes with kRemoved.
        zk::Uninstall(*system, zk::WindowsInstallPlaces());
        EndDialog(dialog, kRemoved);
      } else if (LOWORD(w) == IDCANCEL) {
        EndDialog(dialog, kCancelled);
      }
      return TRUE;
    default:
      return zk::InstallerDialog::Handle(dialog, message, w) ? TRUE : FALSE;
  }
}

}  // namespace

// The system lives on wWinMain's stack for the whole modal dialog, so the pointer stored in the
// dialog stays valid until DialogBoxParamW returns.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  zk::WindowsInstallSystem system(zk::WindowsInstallPlaces().record,
                                  "TravorinZkSimulatorUninstall");
  const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(ZK_IDD_MAIN), nullptr,
                                         Procedure, reinterpret_cast<LPARAM>(&system));
  // Any result other than kRemoved, including the -1 that DialogBoxParamW returns on failure,
  // exits as cancelled.
  return result == kRemoved ? kRemoved : kCancelled;
}
