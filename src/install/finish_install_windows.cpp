// ZkSimulatorFinishInstall.exe: completes the installation from the files in
// its current folder under a one-line waiting dialog, then says how it went.
#include "install/finish_install.h"
#include "install/installer_dialog_windows.h"
#include "install/installer_resources.h"
#include "platform/install_system_windows.h"

namespace {

constexpr UINT_PTR kTimer = 1;

struct Program {
  zk::WindowsInstallSystem& system;
  zk::FinishInstall& install;
  zk::FinishInstall::Result result = zk::FinishInstall::Result::kRunning;
  // A message box shown inside a tick runs its own message loop, where the
  // timer goes on: those ticks are passed by, not run inside the first one.
  bool ticking = false;
};

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, l);
  auto* program = reinterpret_cast<Program*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (program == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      zk::InstallerDialog::Prepare(dialog, zk::kFinishInstallWaitText);
      program->system.SetOwner(dialog);
      SetTimer(dialog, kTimer, zk::FinishInstall::kTickMs, nullptr);
      return TRUE;
    case WM_TIMER:
      if (w != kTimer || program->ticking) return TRUE;
      program->ticking = true;
      program->result = program->install.Tick();
      program->ticking = false;
      if (program->result != zk::FinishInstall::Result::kRunning) {
        KillTimer(dialog, kTimer);
        EndDialog(dialog, IDOK);
      }
      return TRUE;
    case WM_COMMAND:
      // The dialog has no buttons; Escape and Enter do not end the installation.
      return TRUE;
    default:
      return zk::InstallerDialog::Handle(dialog, message, w) ? TRUE : FALSE;
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const zk::InstallPlaces places = zk::WindowsInstallPlaces();
  zk::WindowsInstallSystem system(places.record, "ZkSimulatorFinishInstall");
  zk::FinishInstall install(system, places);
  Program program{system, install};
  DialogBoxParamW(instance, MAKEINTRESOURCEW(ZK_IDD_MAIN), nullptr, Procedure,
                  reinterpret_cast<LPARAM>(&program));
  // The dialog is gone; the final message stands alone.
  system.SetOwner(nullptr);
  if (program.result == zk::FinishInstall::Result::kRunning) return 1;
  system.ShowMessage(install.FinalMessage().c_str());
  return program.result == zk::FinishInstall::Result::kFinished ? 0 : 1;
}
