// The embedded option slot of an executable file, as the packaging step sees it: the marker
// of platform/options_source.h, then 512 bytes of option text padded with '~'. The running
// player reads its own slot through platform::ReadEmbeddedOptionText.
#pragma once
#include <cstdint>
#include <string_view>

namespace zarn::player {

// Finds the one slot in the file: the offset of its first text byte, right after the
// marker. Fails (with the last error text set) when the file cannot be read, holds no slot,
// holds more than one, or ends inside it.
bool FindEmbeddedSlot(const char* fileName, std::uint64_t& textOffset);

// Reads the option text of the file's slot: what stands before the first '~' or zero byte,
// at most 511 characters, cut to size - 1; zero-terminated.
bool ReadEmbeddedSlot(const char* fileName, char* text, std::uint32_t size);

// Writes a copy of source to destination, with text in the slot padded with '~' and the
// source's permissions. The text must fit in 511 characters and hold no '~' or zero byte;
// the destination must not be the source itself. A copy that fails half-way is removed.
bool PatchEmbeddedSlotCopy(const char* source, const char* destination, std::string_view text);

}  // namespace zarn::player
