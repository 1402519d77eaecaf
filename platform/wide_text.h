// Text between UTF-8, in which the program keeps every name and message, and UTF-16, which
// the wide Windows functions take and give. A Windows name may hold a surrogate without
// its partner; such a unit travels through UTF-8 as the three bytes its code would have,
// so that every name the system allows comes back as it was. Portable, so that both
// systems' tests check it.
#pragma once
#include <cstddef>
#include <string_view>

namespace zarn::platform {

// Converts utf8 into at most capacity units at out (no terminator is written) and returns
// how many units the whole text needs: when that is more than capacity, out holds only the
// first units. Bytes that are not UTF-8 become U+FFFD each.
std::size_t WideFromUtf8(std::string_view utf8, char16_t* out, std::size_t capacity);

// Converts wide into at most capacity bytes at out (no terminator is written, and no
// character is cut in two: writing stops at the first that does not fit) and returns how
// many bytes the whole text needs; *written (when given) gets the bytes written.
std::size_t Utf8FromWide(std::u16string_view wide, char* out, std::size_t capacity, std::size_t* written = nullptr);

}  // namespace zarn::platform
