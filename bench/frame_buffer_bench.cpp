#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/frame_buffer.h"

namespace zk {
namespace {

// A full-screen fill pixel by pixel: 76,800 SetPixel calls, the path of
// every pixel a primitive cannot draw a row at a time.
void BM_FullScreenSetPixel(benchmark::State& state) {
  auto fb = std::make_unique<FrameBuffer>();
  std::uint16_t colour = 0;
  for (auto _ : state) {
    fb->SetCurrentColour(++colour);
    for (int y = 0; y < FrameBuffer::kHeight; ++y) {
      for (int x = 0; x < FrameBuffer::kWidth; ++x) fb->SetPixel(x, y);
    }
    benchmark::DoNotOptimize(fb->Cell(1, 1));
  }
}
BENCHMARK(BM_FullScreenSetPixel)->Unit(benchmark::kMicrosecond);

void BM_BlitConversion(benchmark::State& state) {
  auto fb = std::make_unique<FrameBuffer>();
  std::vector<std::uint8_t> out(FrameBuffer::kBlitBytes);
  for (auto _ : state) {
    fb->BlitFrameBuffer(std::span<std::uint8_t, FrameBuffer::kBlitBytes>(out.data(), out.size()));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BlitConversion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zk
