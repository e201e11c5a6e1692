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

// Makes `folder` and every missing folder above it, each one only its owner
// may enter. False when `folder` is not there afterwards. On Windows the
// folders take the rights of the folder they are made in.
bool MakeOwnerFolder(const std::filesystem::path& folder);

// Takes every right but its owner's from `folder` and from each plain file
// directly in it, never through a link: a copy or an older build may have
// widened them. On Windows the data folder keeps the rights its installer gave.
void KeepOwnerOnly(const std::filesystem::path& folder);

}  // namespace zk
