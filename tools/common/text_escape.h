// Text from files (names, a player's embedded option text) shown on a terminal or in
// JSON: the bytes of well-formed UTF-8 pass, the rest is escaped, so that no file can
// put terminal controls on the screen or make the JSON output invalid.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::tools {

// The length (1 to 4) of the well-formed UTF-8 sequence that starts text[at], 0 when
// none starts there (a stray continuation byte, an overlong or surrogate form, a cut
// sequence).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether the sequence of `length` bytes at text[at] is a control character: C0, DEL or
// the C1 range (U+0080 to U+009F), which terminals take as commands.
bool IsControl(std::string_view text, std::size_t at, std::size_t length);

// The text as a terminal may show it: controls and bytes that are not UTF-8 become
// "\xNN" (every byte of a C1 control), a backslash "\\".
std::string PrintableText(std::string_view text);

}  // namespace zarn::tools
