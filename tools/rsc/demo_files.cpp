/*
 * Builds the demo controller files listed in demo-files.txt. DemoFiles dispatches each statement
 * on its first word to Sound, Light, Project or a picture drawn with MakeImage, and pairs the
 * statement's second word with the whole file: a FileHeader followed by a body in the layout the
 * constants above describe. Any bad key or kind is rejected through the statement's Fail, and a
 * missing source gives an empty list.
 */
#include "demo_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "source.h"

namespace zk::rsc {

namespace {

// Sounds: 8-bit unsigned samples at 8 kHz behind their rate (u16).
constexpr int kSampleRate = 8000;
// At 8000 samples a second, the cap allows at most 16000 sample bytes.
constexpr int kLongestSoundMs = 2000;
// Light effects: the step time in ms (u16), the step count (u16), then one
// brightness byte (0..255) a step.
constexpr int kLightStepMs = 20;
// Fifty steps of 20 ms make a one-second effect.
constexpr int kLightSteps = 50;
// Accessory projects: the output count, then per output its style byte and
// its 12-byte name.
constexpr int kMaxProjectOutputs = 4;
constexpr std::size_t kOutputNameBytes = 12;

// t is seconds since the start of the sound; both waves stay within -1..1, and Sound clamps
// anyway.
double Wave(const Statement& s, const std::string& wave, double t) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  if (wave == "bell") {
    // Two inharmonic partials that ring out.
    return std::exp(-6 * t) *
           (0.6 * std::sin(kTwoPi * 880 * t) + 0.4 * std::sin(kTwoPi * 2211 * t));
  }
  if (wave == "horn") {
    // A three-chime chord with a soft start and end.
    const double envelope = std::min({1.0, t * 20, std::max(0.0, 0.3 - t) * 20 + 0.2});
    return envelope *
           (std::sin(kTwoPi * 311 * t) + std::sin(kTwoPi * 370 * t) + std::sin(kTwoPi * 466 * t)) /
           3;
  }
  // Any wave name other than the two above ends here.
  s.Fail("wave must be bell or horn");
}

Bytes Sound(const Statement& s) {
  const int ms = s.KeyInt("ms", 0);
  if (ms <= 0 || ms > kLongestSoundMs) s.Fail("ms must be 1.." + std::to_string(kLongestSoundMs));
  const std::string wave = s.Key("wave");
  Bytes out = FileHeader(s.Word(1), "Sound", "1");
  PutU16(out, kSampleRate);
  // The sample count is whole milliseconds scaled; 250 ms gives 2000 samples.
  const int samples = kSampleRate * ms / 1000;
  for (int i = 0; i < samples; ++i) {
    const double v = Wave(s, wave, static_cast<double>(i) / kSampleRate);
    // -1..1 maps to 0.5..254.5 before rounding, so silence becomes 128, -1 becomes 1 and +1
    // becomes 255.
    out.push_back(static_cast<std::uint8_t>(std::lround(127.5 + 127 * std::clamp(v, -1.0, 1.0))));
  }
  return out;
}

Bytes Light(const Statement& s) {
  const std::string pattern = s.Key("pattern");
  Bytes out = FileHeader(s.Word(1), "Light Effect", "1");
  PutU16(out, kLightStepMs);
  PutU16(out, kLightSteps);
  // A fixed little generator, so every build makes the same bytes.
  std::uint32_t noise = 0x2545F491;
  for (int i = 0; i < kLightSteps; ++i) {
    // A 32-bit xorshift with shifts 13, 17 and 5; it advances on every step, even for strobe,
    // which ignores it.
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    int level = 0;
    if (pattern == "flicker") {
      // noise % 106 is 0..105, so a flicker step is 150..255 bright.
      level = 150 + static_cast<int>(noise % 106);
    } else if (pattern == "strobe") {
      // Steps 0, 1, 25 and 26 are lit, giving two 40 ms flashes a second.
      level = i % 25 < 2 ? 255 : 0;
    } else {
      // The pattern is checked inside the loop, so an unknown one fails on the first step.
      s.Fail("pattern must be flicker or strobe");
    }
    out.push_back(static_cast<std::uint8_t>(level));
  }
  return out;
}

Bytes Project(const Statement& s) {
  const int outputs = s.KeyInt("outputs", 0);
  if (outputs < 1 || outputs > kMaxProjectOutputs) s.Fail("outputs must be 1..4");
  Bytes out = FileHeader(s.Word(1), "Acc. Project", "1");
  out.push_back(static_cast<std::uint8_t>(outputs));
  for (int n = 1; n <= outputs; ++n) {
    // Style bytes cycle 1, 2, 0, 1 for outputs 1 to 4.
    out.push_back(static_cast<std::uint8_t>(n % 3));
    std::string name = "Output " + std::to_string(n);
    // "Output 1" and the others are padded with zero bytes to the fixed 12-byte field.
    name.resize(kOutputNameBytes, '\0');
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> DemoFiles(const std::filesystem::path& root,
                                                     const Style& style) {
  std::vector<std::pair<std::string, Bytes>> files;
  // A missing source is not an error; it simply yields no demo files.
  if (!std::filesystem::exists(root / "demo-files.txt")) return files;
  for (const Statement& s : ReadSource(root, "demo-files.txt")) {
    const std::string& kind = s.Word(0);
    Bytes bytes;
    if (kind == "sound") {
      bytes = Sound(s);
    } else if (kind == "light") {
      bytes = Light(s);
    } else if (kind == "project") {
      bytes = Project(s);
    } else if (kind == "picture") {
      int w = 0, h = 0;
      // The third word is the picture's size; the second word names the file, as for every kind.
      ParseSize(s, s.Word(2), w, h);
      bytes = PictureFile(s.Word(1), MakeImage(s, "picture", w, h, style));
    } else {
      s.Fail("expected 'sound', 'light', 'project' or 'picture'");
    }
    files.emplace_back(s.Word(1), std::move(bytes));
  }
  return files;
}

}  // namespace zk::rsc
