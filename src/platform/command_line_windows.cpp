/*
 * Rebuilds the argument list as UTF-8 from the wide command line, and connects a window program's
 * standard streams to the console of the process that started it.
 */
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/command_line.h"
#include "platform/windows_text.h"

namespace zk {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // If the wide command line cannot be split, the narrow argv is used instead.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

void UseCallerConsole() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // A valid standard error handle means output was redirected or a console already exists, so the
  // streams are left alone.
  if (error != nullptr && error != INVALID_HANDLE_VALUE) return;
  // Without a parent console, such as when started from the desktop, nothing changes.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONIN$", "r", stdin);
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

}  // namespace zk
