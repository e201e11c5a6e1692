#pragma once

#include <string>
#include <string_view>

namespace zk {

// UTF-8, the program's own text, to and from UTF-16, the Windows API's. Text
// that is not valid UTF-8 gives an empty result.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace zk
