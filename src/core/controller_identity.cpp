/*
 * Fills the hardware description either from the file's 20 bytes (address at bytes 0 to 3, serial
 * from byte 4, version from byte 14) or from given values. Either way, each text field ends
 * terminated.
 */
#include "core/controller_identity.h"

#include "core/bytes.h"

namespace zk {

void HardwareDescription::Parse(const std::array<std::uint8_t, kBytes>& bytes) {
  address = GetU32(bytes, 0);
  for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = static_cast<char>(bytes[4 + i]);
  for (std::size_t i = 0; i < hardwareVersion.size(); ++i) {
    hardwareVersion[i] = static_cast<char>(bytes[14 + i]);
  }
  // Bytes 13 and 18 end the texts whatever the file holds.
  serial.back() = '\0';
  hardwareVersion.back() = '\0';
}

void HardwareDescription::Set(std::uint32_t newAddress, const char* newSerial,
                              const char* newVersion) {
  address = newAddress;
  CopyText(serial, newSerial);
  CopyText(hardwareVersion, newVersion);
}

}  // namespace zk
