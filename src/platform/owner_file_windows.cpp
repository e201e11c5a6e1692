#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include "platform/owner_file.h"

namespace zk {

namespace {

// A protected access list that lets the file's owner alone in: nothing is
// inherited from the shared data folder.
constexpr wchar_t kOwnerOnly[] = L"D:P(A;;FA;;;OW)";

class OwnerOnlyDescriptor {
 public:
  OwnerOnlyDescriptor() {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1, &descriptor_,
                                                         nullptr);
  }
  ~OwnerOnlyDescriptor() { LocalFree(descriptor_); }
  OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
  OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;

  PSECURITY_DESCRIPTOR Get() const { return descriptor_; }
  PACL Dacl() const {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (descriptor_ == nullptr ||
        !GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted) || !present) {
      return nullptr;
    }
    return dacl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

std::optional<std::string> ReadOwnerFile(const std::filesystem::path& path, bool& missing) {
  missing = false;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | WRITE_DAC, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  // A copy may have brought the folder's rights with it; they are taken again.
  const OwnerOnlyDescriptor owner;
  PACL dacl = owner.Dacl();
  bool ok = dacl != nullptr &&
            SetSecurityInfo(file, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ok) {
    ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0;
    if (!ok || n == 0) break;
    text.append(buffer, n);
  }
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return text;
}

bool WriteOwnerFile(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const OwnerOnlyDescriptor owner;
  if (owner.Get() == nullptr) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, owner.Get(), FALSE};
  // Written aside and moved into place, so no reader meets half a file.
  std::filesystem::path temp = path;
  temp += L".new";
  const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
            written == text.size() && FlushFileBuffers(file) != 0;
  ok = CloseHandle(file) != 0 && ok;
  ok = ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace zk
