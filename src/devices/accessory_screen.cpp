/*
 * Turns an accessory screen file into buttons for the control page. U8 and I16 read a byte or a
 * little-endian pair and give nothing when it lies past the data, so the parser can stop or fall
 * back instead of overrunning. LoadAccessoryScreen finds the file, reads what follows its header
 * into a buffer sized for the largest count the file can announce, and passes those bytes to
 * ReadAccessoryScreen.
 */
#include "devices/accessory_screen.h"

#include <algorithm>
#include <optional>

#include "storage/file_system.h"

namespace zk {

namespace {
constexpr std::size_t kCountAt = 15;
constexpr std::size_t kButtonsAt = 52;
// Bytes a button takes in the blocks: picture, x, y, behaviour, name.
constexpr std::size_t kBytesPerButton = 1 + 2 + 2 + 1 + kScreenNameField;
// The longest file the count can announce.
constexpr std::size_t kLongestScreen = kButtonsAt + 255 * kBytesPerButton;

std::optional<std::uint8_t> U8(std::span<const std::uint8_t> data, std::size_t at) {
  if (at >= data.size()) return std::nullopt;
  return data[at];
}

// Both bytes must be inside the data, low byte first: 0x10, 0x01 gives 272, and a pair above
// 0x7FFF comes out negative through the cast.
std::optional<std::int16_t> I16(std::span<const std::uint8_t> data, std::size_t at) {
  if (at + 1 >= data.size()) return std::nullopt;
  return static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
}
}  // namespace

AccessoryScreen ReadAccessoryScreen(std::span<const std::uint8_t> data) {
  AccessoryScreen screen;
  const std::optional<std::uint8_t> announced = U8(data, kCountAt);
  if (!announced) return screen;
  const std::size_t n = *announced;
  // The block starts use the announced count, not the built one: with n = 3 the x block is at 55,
  // y at 61, behaviours at 67 and names at 70.
  const std::size_t xAt = kButtonsAt + n;
  const std::size_t yAt = kButtonsAt + 3 * n;
  const std::size_t behaviourAt = kButtonsAt + 5 * n;
  const std::size_t namesAt = kButtonsAt + 6 * n;
  const std::size_t built = std::min(n, kScreenButtons);
  for (std::size_t i = 0; i < built; ++i) {
    const std::optional<std::uint8_t> image = U8(data, kButtonsAt + i);
    const std::optional<std::int16_t> x = I16(data, xAt + 2 * i);
    const std::optional<std::int16_t> y = I16(data, yAt + 2 * i);
    // The count is raised only after a button is complete, so a break leaves it at the number of
    // whole buttons.
    if (!image || !x || !y) break;
    ScreenButton& button = screen.buttons[i];
    button.image = *image;
    button.x = *x;
    button.y = *y;
    button.behaviour = U8(data, behaviourAt + i).value_or(0);
    const std::size_t nameAt = namesAt + kScreenNameField * i;
    if (nameAt < data.size()) {
      // At most 12 bytes are copied; the array's zero fill and the forced last byte keep every
      // name terminated.
      const std::size_t length = std::min(kScreenNameField - 1, data.size() - nameAt);
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(nameAt), length, button.name.begin());
    }
    button.name.back() = '\0';
    screen.count = static_cast<std::uint8_t>(i + 1);
  }
  return screen;
}

AccessoryScreen LoadAccessoryScreen(const FileSystem& fs, const char* name) {
  // An empty name skips the lookup and gives no buttons.
  const int index = name[0] != '\0' ? fs.FsFindFile(name) : -1;
  if (index < 0) return {};
  const std::uint32_t length = fs.FsFileLength(index);
  const auto header = static_cast<std::uint32_t>(fs.FsHeaderLength(index));
  // A file that is no longer than its header has no data and gives an empty screen.
  if (length <= header) return {};
  std::array<std::uint8_t, kLongestScreen> bytes{};
  // A file longer than the buffer is cut to the buffer's size, which holds any count's full
  // layout.
  const std::size_t size = std::min<std::size_t>(length - header, bytes.size());
  fs.FsReadFile(index, header, std::span(bytes).first(size));
  return ReadAccessoryScreen(std::span(bytes).first(size));
}

}  // namespace zk
