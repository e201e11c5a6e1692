#include <gtest/gtest.h>

#include <vector>

#include "platform/program_folder.h"
#include "shell/simulator.h"
#include "support/fakes.h"
#include "virtual/virtual_di1.h"

namespace zk {
namespace {

// A virtual DI-1 that, when armed, makes the radio interface send an
// over-long packet from inside the receive poll of a main-loop pass: the
// controller then raises its "too long" box in the middle of a pass.
class OverlongSendDi1 final : public HidTransport {
 public:
  bool Open(std::uint16_t vendorId, std::uint16_t productId) override {
    return di1.Open(vendorId, productId);
  }
  void Close() override { di1.Close(); }
  std::size_t InputReportLength() const override { return di1.InputReportLength(); }
  std::size_t OutputReportLength() const override { return di1.OutputReportLength(); }
  int Write(std::span<const std::uint8_t> report, int timeoutMs) override {
    return di1.Write(report, timeoutMs);
  }
  int Read(std::span<std::uint8_t> report, int timeoutMs) override {
    if (radio != nullptr) {
      UsbRadioInterface* usb = radio;
      radio = nullptr;
      const std::vector<std::uint8_t> overlong(kRfMaxPayload + 1, 0x55);
      usb->UsbWriteData(1, 1, overlong);
    }
    return di1.Read(report, timeoutMs);
  }

  VirtualDi1 di1{0x12345678};
  UsbRadioInterface* radio = nullptr;
};

// Shows boxes as a modal loop of the window system would: while a box is up
// the 10 ms timer keeps firing, so a tick runs from inside the box.
class ModalHost final : public Host {
 public:
  void ShowMessageBox(const char* caption, const char* text) override {
    boxes.push_back(std::string(caption) + ": " + text);
    depthAtBox.push_back(simulator->TickDepth());
    simulator->Tick();
  }
  void RequestWindowRepaint() override {}

  Simulator* simulator = nullptr;
  std::vector<std::string> boxes;
  std::vector<int> depthAtBox;
};

TEST(MessageBoxes, ABoxRaisedInsideAPassWaitsForTheTickToEnd) {
  test::TempFolder folder;
  OverlongSendDi1 radio;
  ModalHost host;
  Simulator simulator(host, Paths{folder.path()}, ProgramFolder(), &radio);
  host.simulator = &simulator;
  ASSERT_TRUE(simulator.Start());
  ASSERT_TRUE(simulator.controller().RadioInterfacePresent());

  radio.radio = &simulator.controller().Radio->Usb;
  const std::uint64_t before = simulator.controller().Clock.Milliseconds();
  simulator.Tick();
  simulator.Tick();

  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Message: RF Transmit Data too long.");
  // Shown after the passes of its tick, never inside one; the tick the box
  // ran was a whole one of its own.
  EXPECT_EQ(host.depthAtBox[0], 0);
  EXPECT_EQ(simulator.TickDepth(), 0);
  const std::uint64_t passes = (simulator.controller().Clock.Milliseconds() - before) * 156 / 391;
  EXPECT_NEAR(static_cast<double>(passes), 3 * Simulator::kPassesPerTick, 1.0);
}

}  // namespace
}  // namespace zk
