/*
 * Helpers shared by the device pages. They draw the link symbol and the fault marker only when the
 * value changes, using a cache the caller holds. They also build text lines for product
 * information and turnout times, and read the transfer engine's failure message once: call
 * PageOpened on entry and Take on each poll.
 */
#include "ui/pages/devices/device_page.h"

#include <cstdio>

#include "radio/transfer_engine.h"

namespace zk {

namespace {
constexpr std::uint16_t kRespondingImage = 14, kNotRespondingImage = 13;
constexpr std::uint16_t kWhite = 0xFFFF;
}  // namespace

void DrawLinkIndicator(Widgets& ui, Widget& widget, std::uint8_t responding, int& shown) {
  // Any nonzero value counts as answering, so the cache only ever holds 0 or 1 after a draw.
  const int now = responding != 0 ? 1 : 0;
  if (now == shown) return;
  shown = now;
  widget.ImageNumber = now != 0 ? kRespondingImage : kNotRespondingImage;
  ui.DrawWidget(widget);
}

void DrawFaultMarker(Widgets& ui, const Widget& widget, std::uint16_t faultWord, int& shown) {
  // A 16-bit word never equals -1, so a reset cache always draws.
  if (faultWord == shown) return;
  shown = faultWord;
  if (faultWord != 0) {
    ui.DrawWidget(widget);
  } else {
    ui.FillWidget(widget, kWhite);
  }
}

void ProgramLine(const ProductInfo& info, std::span<char> out) {
  if (out.empty()) return;
  std::snprintf(out.data(), out.size(), "%s, Rev %s", info.programName.data(),
                info.programRevision.data());
}

void HardwareLine(const char* model, const ProductInfo& info, std::span<char> out) {
  if (out.empty()) return;
  std::snprintf(out.data(), out.size(), "%.31s - %s, Rev %s", model, info.hardwareName.data(),
                info.hardwareRevision.data());
}

void TurnoutTimeText(std::uint16_t ms, std::span<char> out) {
  if (out.empty()) return;
  // Adding 50 rounds to the nearest tenth: 1249 ms gives 1299, shown as 1.2 Sec; 1250 gives 1300,
  // shown as 1.3 Sec.
  const unsigned rounded = ms + 50u;
  std::snprintf(out.data(), out.size(), "%u.%u Sec", rounded / 1000, (rounded / 100) % 10);
}

void EngineMessage::PageOpened(const TransferEngine& engine) {
  earlier_ = !engine.TransferRunning() && (engine.TransferFlags & TRANSFER_FAILED) != 0;
}

const char* EngineMessage::Take(TransferEngine& engine) {
  // A new run clears earlier_, so a failure it ends with is shown even if one was pending when the
  // page opened.
  if (engine.TransferRunning()) {
    earlier_ = false;
    return nullptr;
  }
  if (earlier_ || (engine.TransferFlags & TRANSFER_FAILED) == 0) return nullptr;
  // Clearing the flag makes each message come out once.
  engine.TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_FAILED);
  return engine.TransferStatusText.data();
}

}  // namespace zk
