#pragma once

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

namespace zk {

// A protected access list that lets the file's owner alone in: nothing is
// inherited from the shared data folder.
inline constexpr wchar_t kOwnerOnly[] = L"D:P(A;;FA;;;OW)";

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

// Gives a file opened with WRITE_DAC the owner-only list, whatever rights it
// had; false when it could not.
inline bool MakeOwnerOnly(HANDLE file) {
  const OwnerOnlyDescriptor owner;
  PACL dacl = owner.Dacl();
  return dacl != nullptr &&
         SetSecurityInfo(file, SE_FILE_OBJECT,
                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                         nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

}  // namespace zk
