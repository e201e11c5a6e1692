/*
 * Finds a product's picture file, trying its own name first and the generic picture second.
 */
#include "ui/pages/products/product_picture.h"

#include "storage/file_system.h"

namespace zk {

int ProductPictureFile(const FileSystem& fs, const std::array<char, 32>& pictureName) {
  const int own = pictureName[0] != '\0' ? fs.FsFindFile(pictureName.data()) : -1;
  return own >= 0 ? own : fs.FsFindFile("NotRecognized");
}

}  // namespace zk
