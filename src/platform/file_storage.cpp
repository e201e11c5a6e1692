/*
 * Recognises the names that save temporaries take and builds the name a damaged storage file is
 * moved to; the platform storage code uses both.
 */
#include "platform/file_storage.h"

#include <algorithm>
#include <cctype>

namespace zk {

bool IsSaveTemporary(std::string_view name, std::string_view storageName) {
  // Example: for a storage file named "S", only "S.saving-" followed by 6 characters, 15 in all,
  // passes the length test.
  if (name.size() != storageName.size() + kSavingMark.size() + kSavingUniqueChars) return false;
  if (!name.starts_with(storageName)) return false;
  name.remove_prefix(storageName.size());
  if (!name.starts_with(kSavingMark)) return false;
  name.remove_prefix(kSavingMark.size());
  // The six trailing characters must all be letters or digits, so "S.saving-ab_123" is rejected
  // and left on disk.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::filesystem::path DiskStorageFile::DamagedName(const std::string& stamp, int attempt) const {
  std::string name = path_.filename().string();
  name.append(kDamagedMark).append(stamp);
  // The first attempt has no counter, as in "S.damaged-20250131-235959"; attempt 2 appends "-2".
  if (attempt > 1) name.append("-").append(std::to_string(attempt));
  return path_.parent_path() / name;
}

}  // namespace zk
