#include "products/button_definitions.h"

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace zk {

namespace {

ButtonDefinition Defined(std::uint8_t type, std::uint8_t momentary, const char* name,
                         std::uint16_t icon, const char* effect, std::uint8_t p1, std::uint8_t p2,
                         std::uint8_t p3) {
  ButtonDefinition d;
  d.ButtonType = type;
  d.Momentary = momentary;
  CopyText(d.ButtonName, name);
  d.ButtonIcon = icon;
  d.ButtonFlags = 2;
  CopyText(d.ButtonEffect, effect);
  d.ButtonParameter1 = p1;
  d.ButtonParameter2 = p2;
  d.ButtonParameter3 = p3;
  return d;
}

}  // namespace

const ButtonDefinitions& DefaultButtonDefinitions() {
  static const ButtonDefinitions table = [] {
    ButtonDefinitions t{};
    for (ButtonDefinition& d : t) d.ButtonFlags = 2;
    t[0] = Defined(kButtonLight, 0, "Frnt Light", kFrontLightIcon, "On/Off", 1, 0, 0);
    t[1] = Defined(kButtonLight, 0, "Dim", 13, "Dim", 1, 20, 1);
    t[2] = Defined(kButtonLight, 0, "Mars", 5, "Mars", 1, 0, 2);
    t[3] = Defined(kButtonLight, 0, "Ditch", 9, "Ditch", 3, 4, 2);
    t[4] = Defined(kButtonSound, 1, "Horn", 0, "Diesel Horn", 64, 0, 0);
    t[5] = Defined(kButtonSound, 0, "Bell", 1, "Diesel Bell", 64, 0, 0);
    t[6] = Defined(kButtonSound, 0, "Engine", 10, "Diesel Engine", 64, 0, 0);
    t[7] = Defined(kButtonLight, 0, "Back Light", kBackLightIcon, "On/Off", 2, 0, 0);
    t[8] = Defined(kButtonLight, 0, "Back Light", kBackLightIcon, "On/Off", 2, 0, 0);
    return t;
  }();
  return table;
}

bool UserButtonsFile::Load(const FileSystem& fs, ProductAddress address, std::uint16_t version,
                           ButtonDefinitions& table) {
  const int index = fs.FsFindFile(kFileName);
  if (index < 0) return false;
  const auto data = static_cast<std::uint32_t>(fs.FsHeaderLength(index));
  const std::uint32_t length = fs.FsFileLength(index);
  if (length <= data) return false;
  std::array<std::uint8_t, 1> count{};
  fs.FsReadFile(index, data, count);
  const std::uint32_t held = (length - data - 1) / static_cast<std::uint32_t>(kRecordSize);
  const std::uint32_t records = std::min<std::uint32_t>(count[0], held);
  std::array<std::uint8_t, kRecordSize> record{};
  for (std::uint32_t i = 0; i < records; ++i) {
    fs.FsReadFile(index, data + 1 + i * static_cast<std::uint32_t>(kRecordSize), record);
    if (GetU32(record, 0) != address) continue;
    if (GetU16(record, 4) != version) return false;
    for (std::size_t n = 0; n < kButtonDefinitions; ++n) {
      table[n] = ReadButtonDefinitionBytes(
          std::span(record).subspan(6 + n * ButtonDefinition::kBytes, ButtonDefinition::kBytes));
    }
    return true;
  }
  return false;
}

}  // namespace zk
