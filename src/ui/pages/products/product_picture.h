#pragma once

#include <array>

namespace zk {

class FileSystem;

// The file index of a product's picture, or of "NotRecognized" when the
// product's own picture is not in storage; -1 when neither is.
int ProductPictureFile(const FileSystem& fs, const std::array<char, 32>& pictureName);

}  // namespace zk
