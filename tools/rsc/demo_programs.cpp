/*
 * Reads "program NAME version=V size=BYTES" statements and gives each a file made of a FileHeader
 * and `size` filler bytes. The filler comes from a xorshift64 generator seeded by an FNV-1a hash
 * of name and version, so the same statement gives the same bytes on every build.
 */
#include "demo_programs.h"

#include "source.h"

namespace zk::rsc {

namespace {

constexpr int kLargestProgram = 256 * 1024;

// FNV-1a of the text, the seed of the filler.
std::uint64_t Seed(const std::string& text) {
  // The standard 64-bit FNV-1a offset basis; each byte is XORed in and then multiplied by the FNV
  // prime.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  // Setting the low bit keeps the seed nonzero, since a xorshift state of zero never leaves zero.
  return h | 1;
}

}  // namespace

std::vector<DemoProgram> ReadDemoPrograms(const std::filesystem::path& root,
                                          const std::filesystem::path& programs) {
  std::vector<DemoProgram> out;
  if (!std::filesystem::exists(root / programs)) return out;
  for (const Statement& s : ReadSource(root, programs)) {
    if (s.Word(0) != "program" || !s.Has("version") || !s.Has("size")) {
      s.Fail("expected 'program NAME version=V size=BYTES'");
    }
    const std::string& name = s.Word(1);
    const std::string version = s.Key("version");
    const int size = s.KeyInt("size", 0);
    // 256 * 1024 is the 262144 named in the message.
    if (size < 1 || size > kLargestProgram) s.Fail("size must be 1 to 262144 bytes");
    DemoProgram program{name, FileHeader(name, "Program", version)};
    std::uint64_t x = Seed(name + version);
    for (int i = 0; i < size; ++i) {
      // xorshift64
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Bits 32..39 of each state become one filler byte.
      program.file.push_back(static_cast<std::uint8_t>(x >> 32));
    }
    out.push_back(std::move(program));
  }
  return out;
}

}  // namespace zk::rsc
