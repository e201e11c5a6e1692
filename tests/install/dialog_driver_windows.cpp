// Stands in for the user of the Windows installers, for the scripts that
// test them under Wine.
//   zk-dialog-driver run PROGRAM.exe [BUTTON...]
//     starts the program in the current folder; for each button id in turn,
//     waits for a shown dialog of the program that has that button, prints
//     the dialog's caption and texts and presses the button; then waits for
//     the program to end and ends with its status.
//   zk-dialog-driver link FILE.lnk
//     prints the target, working folder and icon of a shell link as the
//     shell reads them.
//   zk-dialog-driver icon FILE SIZE
//     loads the icon of an icon file, or a program's icon resource 128, at
//     SIZE pixels and prints the size it got.
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

constexpr int kStepMs = 50;
constexpr int kWaitMs = 60000;
constexpr int kFailed = 99;

std::string Narrow(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string out(static_cast<std::size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), length, nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

struct Search {
  DWORD process;
  int button;
  const std::set<HWND>* pressed;
  HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM l) {
  auto* search = reinterpret_cast<Search*>(l);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t kind[16] = {};
  GetClassNameW(window, kind, 16);
  if (owner != search->process || !IsWindowVisible(window) || std::wstring(kind) != L"#32770" ||
      search->pressed->count(window) != 0) {
    return TRUE;
  }
  HWND button = GetDlgItem(window, search->button);
  if (button == nullptr || !IsWindowEnabled(button)) return TRUE;
  search->found = window;
  return FALSE;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  const std::wstring text = TextOf(child);
  if (std::wstring(kind) == L"Static" && !text.empty()) std::printf(" | %s", Narrow(text).c_str());
  return TRUE;
}

int Run(int count, wchar_t** args) {
  std::wstring commandLine = L"\"" + std::wstring(args[0]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(args[0], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("cannot start: %lu\n", GetLastError());
    return kFailed;
  }
  std::set<HWND> pressed;
  for (int i = 1; i < count; ++i) {
    Search search{process.dwProcessId, _wtoi(args[i]), &pressed};
    for (int waited = 0; search.found == nullptr && waited < kWaitMs; waited += kStepMs) {
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) Sleep(kStepMs);
    }
    if (search.found == nullptr) {
      std::printf("no dialog with button %d\n", search.button);
      TerminateProcess(process.hProcess, kFailed);
      return kFailed;
    }
    std::printf("dialog \"%s\"", Narrow(TextOf(search.found)).c_str());
    EnumChildWindows(search.found, PrintStatic, 0);
    std::printf("\n");
    std::fflush(stdout);
    pressed.insert(search.found);
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(search.button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(search.found, search.button)));
  }
  if (WaitForSingleObject(process.hProcess, kWaitMs) != WAIT_OBJECT_0) {
    std::printf("the program did not end\n");
    TerminateProcess(process.hProcess, kFailed);
    return kFailed;
  }
  DWORD status = kFailed;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("status %lu\n", status);
  return static_cast<int>(status);
}

int PrintLink(const wchar_t* file) {
  if (FAILED(CoInitialize(nullptr))) return kFailed;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  int result = kFailed;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(file, STGM_READ))) {
    wchar_t target[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    wchar_t icon[MAX_PATH] = {};
    int index = 0;
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &index);
    std::printf("target %s\nfolder %s\nicon %s,%d\n", Narrow(target).c_str(),
                Narrow(folder).c_str(), Narrow(icon).c_str(), index);
    result = 0;
  }
  if (persist != nullptr) persist->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return result;
}

int PrintIcon(const std::wstring& file, int size) {
  HICON icon = nullptr;
  if (file.size() > 4 && _wcsicmp(file.c_str() + file.size() - 4, L".exe") == 0) {
    HMODULE program = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (program != nullptr) {
      icon = static_cast<HICON>(
          LoadImageW(program, MAKEINTRESOURCEW(128), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    }
  } else {
    icon = static_cast<HICON>(
        LoadImageW(nullptr, file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
  }
  ICONINFO info{};
  BITMAP colour{};
  if (icon == nullptr || !GetIconInfo(icon, &info) ||
      GetObjectW(info.hbmColor, sizeof colour, &colour) == 0) {
    std::printf("no icon\n");
    return kFailed;
  }
  std::printf("icon %ldx%ld, %u bits\n", colour.bmWidth, colour.bmHeight, colour.bmBitsPixel);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"run") return Run(argc - 2, argv + 2);
  if (argc == 3 && std::wstring(argv[1]) == L"link") return PrintLink(argv[2]);
  if (argc == 4 && std::wstring(argv[1]) == L"icon") return PrintIcon(argv[2], _wtoi(argv[3]));
  std::fprintf(stderr,
               "usage: zk-dialog-driver run PROGRAM [BUTTON...] | link FILE | icon FILE SIZE\n");
  return 2;
}
