#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace zk {

// What a controller file is to the pages, by its name: "KE Help" is the help
// file; "KE Common", "KE Buttons" and "KE Page..." are page layouts; anything
// else ("KE Loco" is a picture) is data the pages do not read as either.
enum class ResourceKind : std::uint8_t { kOther, kLayout, kHelp };

inline ResourceKind ResourceKindOf(std::string_view name) {
  if (name == "KE Help") return ResourceKind::kHelp;
  if (name == "KE Common" || name == "KE Buttons" || name.starts_with("KE Page")) {
    return ResourceKind::kLayout;
  }
  return ResourceKind::kOther;
}

// Whether a whole file (header included) of `length` bytes loads as what
// `kind` says: its header is whole, and every table, image, topic and text
// the layout readers or the help page reach lies inside the file. A copy
// that does not load must never replace one that does: a main page without
// buttons leaves no way to Tools and a new update. `read(offset, out)`
// fills `out` from the file; every read stays inside `length`.
template <typename ReadAt>
bool ResourceLoads(ResourceKind kind, std::uint64_t length, ReadAt&& read);

namespace resource_check {

inline constexpr std::size_t kHeaderWindow = 256;
inline constexpr std::uint32_t kMaxImageWidth = 320;
inline constexpr std::size_t kMaxHelpText = 80;

template <typename ReadAt>
class Reader {
 public:
  Reader(std::uint64_t length, ReadAt& read) : length_(length), read_(read) {}

  bool Inside(std::uint64_t at, std::uint64_t size) const {
    return at <= length_ && size <= length_ - at;
  }
  bool Byte(std::uint64_t at, std::uint32_t& value) { return Number(at, 1, value); }
  bool U16(std::uint64_t at, std::uint32_t& value) { return Number(at, 2, value); }
  bool U32(std::uint64_t at, std::uint32_t& value) { return Number(at, 4, value); }
  // The header's data offset and its version field (field 3), as the file
  // system reads them; false without 0x02 first and 0x03 at its end.
  bool Header(std::uint64_t& data, std::array<char, 8>& version) {
    std::array<std::uint8_t, kHeaderWindow> window{};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length_, kHeaderWindow));
    read_(std::uint64_t{0}, std::span(window).first(n));
    const auto end = std::find(window.begin(), window.begin() + n, std::uint8_t{0x03});
    if (n == 0 || window[0] != 0x02 || end == window.begin() + n) return false;
    data = static_cast<std::uint64_t>(end - window.begin()) + 1;
    std::size_t pos = 1;
    for (int field = 0; field < 3; ++field) {
      while (pos < n && window[pos] != 0) ++pos;
      ++pos;
    }
    version = {};
    for (std::size_t i = 0; i + 1 < version.size() && pos + i < n && window[pos + i] != 0; ++i) {
      version[i] = static_cast<char>(window[pos + i]);
    }
    return true;
  }
  // Width and height of the picture whose size words start at `at`, and
  // whether its pixels behind them lie inside.
  bool Picture(std::uint64_t at, std::uint64_t& end) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!U16(at, width) || !U16(at + 2, height) || width > kMaxImageWidth) return false;
    end = at + 4 + 2 * std::uint64_t{width} * height;
    return Inside(at + 4, end - at - 4);
  }
  // A table: a 16-bit count and that many records inside.
  bool Table(std::uint64_t at, std::uint64_t recordSize) {
    std::uint32_t count = 0;
    return U16(at, count) && Inside(at + 2, recordSize * count);
  }

 private:
  bool Number(std::uint64_t at, std::size_t size, std::uint32_t& value) {
    if (!Inside(at, size)) return false;
    std::array<std::uint8_t, 4> bytes{};
    read_(at, std::span(bytes).first(size));
    value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
    return true;
  }

  std::uint64_t length_;
  ReadAt& read_;
};

template <typename ReadAt>
bool LayoutLoads(Reader<ReadAt>& file, std::uint64_t data) {
  std::array<std::uint32_t, 4> offsets{};
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (!file.U32(data + 4 * i, offsets[i])) return false;
  }
  const std::uint64_t index = data + offsets[0];
  std::uint32_t images = 0;
  if (!file.U16(index, images)) return false;
  for (std::uint32_t k = 0; k < images; ++k) {
    std::uint32_t at = 0;
    std::uint64_t end = 0;
    if (!file.U32(index + 2 + 4 * std::uint64_t{k}, at) || !file.Picture(data + at, end)) {
      return false;
    }
  }
  return file.Table(data + offsets[1], 11) && file.Table(data + offsets[2], 16) &&
         file.Table(data + offsets[3], 16);
}

// The elements of a topic from `at` up to the first kind that is neither a
// picture (1) nor a text (2).
template <typename ReadAt>
bool TopicLoads(Reader<ReadAt>& file, std::uint64_t at) {
  while (true) {
    std::uint32_t kind = 0;
    if (!file.Byte(at, kind)) return false;
    if (kind == 1) {
      if (!file.Picture(at + 5, at)) return false;
    } else if (kind == 2) {
      std::uint64_t text = at + 17;
      std::uint32_t c = 1;
      for (std::size_t n = 0; c != 0; ++n, ++text) {
        if (n == kMaxHelpText || !file.Byte(text, c)) return false;
      }
      at = text;
    } else {
      return true;
    }
  }
}

template <typename ReadAt>
bool HelpLoads(Reader<ReadAt>& file, std::uint64_t data, const std::array<char, 8>& version) {
  if (version[0] != '1' || version[1] != '.') return false;
  std::uint32_t topics = 0;
  if (!file.U16(data, topics) || !file.Inside(data + 2, 36 * std::uint64_t{topics})) return false;
  for (std::uint32_t i = 0; i < topics; ++i) {
    std::uint32_t at = 0;
    if (!file.U32(data + 2 + 36 * std::uint64_t{i} + 32, at) || !file.Inside(data + at, 64) ||
        !TopicLoads(file, data + at + 64)) {
      return false;
    }
  }
  return true;
}

}  // namespace resource_check

template <typename ReadAt>
bool ResourceLoads(ResourceKind kind, std::uint64_t length, ReadAt&& read) {
  if (kind == ResourceKind::kOther) return true;
  resource_check::Reader<std::remove_reference_t<ReadAt>> file(length, read);
  std::uint64_t data = 0;
  std::array<char, 8> version{};
  if (!file.Header(data, version)) return false;
  return kind == ResourceKind::kLayout ? resource_check::LayoutLoads(file, data)
                                       : resource_check::HelpLoads(file, data, version);
}

}  // namespace zk
