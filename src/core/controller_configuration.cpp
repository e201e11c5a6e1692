/*
 * Keeps the 72-byte configuration record as raw bytes and reads or writes each setting at the
 * header's fixed offsets, numbers least significant byte first. Texts go in through PutText, which
 * zero-fills the rest of the field. Read forces the last byte of each text field to 0, so Password
 * and Name always point at a terminated text.
 */
#include "core/controller_configuration.h"

#include <algorithm>

#include "core/bytes.h"

namespace zk {

namespace {

void PutText(std::span<std::uint8_t> field, const char* text, std::size_t maxChars) {
  std::size_t n = 0;
  // One byte is kept for the terminator: maxChars 20 into the 13-byte password field copies at
  // most 12 characters.
  const std::size_t limit = std::min(maxChars, field.size() - 1);
  if (text != nullptr) {
    while (n < limit && text[n] != '\0') {
      field[n] = static_cast<std::uint8_t>(text[n]);
      ++n;
    }
  }
  // Zeroing from the text's end to the field's end leaves no old characters behind a shorter new
  // text.
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), std::uint8_t{0});
}

}  // namespace

void ControllerConfiguration::ApplyDefaults() {
  bytes[0] = 65;
  // With maxChars 0 nothing is copied, so the whole field becomes zeros.
  PutText(std::span(bytes).subspan(kPasswordAt, kPasswordField), "", 0);
  PutText(std::span(bytes).subspan(kNameAt, kNameField), "", 0);
  bytes[kKeyboardLayoutAt] = 0;
  PutU32(bytes, kRepeatersAt, 0);
  PutU16(bytes, kFlagsAt, kAutoPowerOff);
}

void ControllerConfiguration::Read(std::span<const std::uint8_t> data) {
  // A shorter input leaves the remaining bytes as they were; a longer one is cut at 72 bytes.
  std::copy_n(data.begin(), std::min(data.size(), kBytes), bytes.begin());
  // A file from outside may lack the terminators.
  bytes[kPasswordAt + kPasswordField - 1] = 0;
  bytes[kNameAt + kNameField - 1] = 0;
}

void ControllerConfiguration::SetPassword(const char* text, std::size_t maxChars) {
  PutText(std::span(bytes).subspan(kPasswordAt, kPasswordField), text, maxChars);
}

void ControllerConfiguration::SetName(const char* text, std::size_t maxChars) {
  PutText(std::span(bytes).subspan(kNameAt, kNameField), text, maxChars);
}

std::uint32_t ControllerConfiguration::Repeater(std::size_t i) const {
  // Index 0 to 3 reads offset 48, 52, 56 or 60; any other index reads 0, and SetRepeater ignores
  // it.
  return i < 4 ? GetU32(bytes, kRepeatersAt + 4 * i) : 0;
}

void ControllerConfiguration::SetRepeater(std::size_t i, std::uint32_t address) {
  if (i < 4) PutU32(bytes, kRepeatersAt + 4 * i, address);
}

std::uint16_t ControllerConfiguration::Flags() const {
  return GetU16(bytes, kFlagsAt);
}

void ControllerConfiguration::SetAutoPowerOff(bool on) {
  const std::uint16_t flags = Flags();
  PutU16(bytes, kFlagsAt,
         static_cast<std::uint16_t>(on ? flags | kAutoPowerOff : flags & ~kAutoPowerOff));
}

}  // namespace zk
