/*
 * Tests StorageImage, a storage image of kSize bytes loaded from and saved to a MemoryStorageFile.
 * Erased bytes read as 0xFF, programming can only clear bits, and erasing sets a whole 4096-byte
 * sector back to 0xFF. In stored form, each byte holds its value plus ScramblePattern[address %
 * 256], and reading subtracts that again. Access beyond the image is checked as well.
 */
#include "storage/storage_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fakes.h"

namespace zk {
namespace {

TEST(StorageImage, MissingOrShortFileStartsErased) {
  // An empty file and a file one byte short are both treated as no stored image.
  for (std::size_t size : {std::size_t{0}, StorageImage::kSize - 1}) {
    test::MemoryStorageFile file;
    file.exists = size > 0;
    file.content.assign(size, 0x00);
    StorageImage image(file);
    image.LoadStorageImage();
    EXPECT_TRUE(image.StorageLoaded);
    EXPECT_FALSE(image.StorageFromFile);
    for (std::uint32_t at :
         {0u, 4095u, 123456u, static_cast<std::uint32_t>(StorageImage::kSize - 1)}) {
      EXPECT_EQ(image.ReadByte(at), 0xFF) << at;
    }
  }
}

TEST(StorageImage, WholeFileIsTakenAsStoredAndSecondLoadChangesNothing) {
  test::MemoryStorageFile file;
  file.exists = true;
  file.content.assign(StorageImage::kSize, 0);
  // The stored byte is the value plus the pattern byte, so ReadByte(7) gives back 0x42.
  file.content[7] = static_cast<std::uint8_t>(0x42 + StorageImage::ScramblePattern[7]);
  StorageImage image(file);
  image.LoadStorageImage();
  EXPECT_TRUE(image.StorageFromFile);
  EXPECT_EQ(image.ReadByte(7), 0x42);
  // The file is changed before the second load; the read below shows that the file was not read
  // again.
  file.content[7] = 0;
  // 0x42 & 0x40 = 0x40, since programming keeps only the bits both values share.
  image.ProgramByte(7, 0x40);
  image.LoadStorageImage();
  EXPECT_EQ(image.ReadByte(7), 0x40);
}

TEST(StorageImage, SecondLoadAfterMissingFileKeepsProgrammedBytes) {
  test::MemoryStorageFile file;
  StorageImage image(file);
  image.LoadStorageImage();
  image.ProgramByte(100, 0x00);
  image.LoadStorageImage();
  EXPECT_EQ(image.ReadByte(100), 0x00);
}

TEST(StorageImage, ProgrammingOnlyClearsBitsAndEraseRestores) {
  test::MemoryStorageFile file;
  StorageImage image(file);
  image.LoadStorageImage();
  const std::uint32_t at = 5 * 4096 + 17;
  image.ProgramByte(at, 0xF0);
  // 0xF0 & 0x3C = 0x30.
  image.ProgramByte(at, 0x3C);
  EXPECT_EQ(image.ReadByte(at), 0x30);
  const std::uint8_t block[3] = {0x00, 0x5A, 0xFF};
  image.Program(at + 1, block);
  std::uint8_t back[3];
  image.Read(at + 1, back);
  EXPECT_EQ(back[0], 0x00);
  EXPECT_EQ(back[1], 0x5A);
  EXPECT_EQ(back[2], 0xFF);
  image.EraseSector(5);
  for (std::uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(image.ReadByte(5 * 4096 + i), 0xFF);
  // An erased byte 0xFF is stored as the pattern byte plus 0xFF, which wraps to the pattern byte
  // minus 1.
  EXPECT_EQ(image.Stored()[at],
            static_cast<std::uint8_t>(StorageImage::ScramblePattern[at % 256] - 1));
}

// Reads go eight bytes at a time where they can; every start, length and
// byte value must still read back as byte by byte, also across the pattern's
// wrap at 256.
TEST(StorageImage, ReadsOfEveryStartAndLengthMatchByteByByte) {
  test::MemoryStorageFile file;
  StorageImage image(file);
  image.LoadStorageImage();
  std::vector<std::uint8_t> data(1024);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  image.Program(4096, data);
  // The starts run from offset 230 to 261 in the sector, so many reads cross address 4096 + 256,
  // where the pattern index wraps to 0.
  for (std::uint32_t start = 4096 + 230; start < 4096 + 262; ++start) {
    for (std::size_t length = 0; length <= 40; ++length) {
      std::vector<std::uint8_t> back(length);
      image.Read(start, back);
      for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(back[i], image.ReadByte(start + static_cast<std::uint32_t>(i)))
            << start << " +" << i << " of " << length;
      }
    }
  }
  std::vector<std::uint8_t> whole(data.size());
  image.Read(4096, whole);
  EXPECT_EQ(whole, data);
}

TEST(StorageImage, AccessBeyondTheImageIsHarmless) {
  test::MemoryStorageFile file;
  StorageImage image(file);
  image.LoadStorageImage();
  const auto end = static_cast<std::uint32_t>(StorageImage::kSize);
  // Programming at kSize and erasing far outside the image change nothing.
  image.ProgramByte(end, 0x00);
  image.EraseSector(8000);
  image.EraseSector(0xFFFFFFFF);
  EXPECT_EQ(image.ReadByte(end), 0xFF);
  EXPECT_EQ(image.ReadByte(0xFFFFFFFF), 0xFF);
  const std::uint8_t data[4] = {0, 0, 0, 0};
  // Only the two bytes inside the image are programmed, so the two bytes past the end still read
  // 0xFF.
  image.Program(end - 2, data);
  std::uint8_t back[4];
  image.Read(end - 2, back);
  EXPECT_EQ(back[0], 0x00);
  EXPECT_EQ(back[1], 0x00);
  EXPECT_EQ(back[2], 0xFF);
  EXPECT_EQ(back[3], 0xFF);
}

TEST(StorageImage, SaveWritesTheStoredFormWhole) {
  test::MemoryStorageFile file;
  StorageImage image(file);
  image.LoadStorageImage();
  image.ProgramByte(9, 0x12);
  ASSERT_TRUE(image.SaveStorageImage());
  // The save writes the whole stored form, kSize bytes.
  ASSERT_EQ(file.content.size(), StorageImage::kSize);
  StorageImage again(file);
  again.LoadStorageImage();
  EXPECT_TRUE(again.StorageFromFile);
  EXPECT_EQ(again.ReadByte(9), 0x12);
}

}  // namespace
}  // namespace zk
