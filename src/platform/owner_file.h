#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

// Small files of the host that only their owner may read or change, for
// settings that may hold a key.

// The whole text of the file, after taking every right but its owner's
// from it. Nothing when it cannot be read or made owner-only; `missing`
// then says whether it simply does not exist.
std::optional<std::string> ReadOwnerFile(const std::filesystem::path& path, bool& missing);

// Writes `text` as a new owner-only file, whole or not at all; its folder is
// made when missing. False when it cannot be written.
bool WriteOwnerFile(const std::filesystem::path& path, std::string_view text);

}  // namespace zk
