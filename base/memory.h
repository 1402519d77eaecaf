// The library's memory hooks and its last error text.
#pragma once
#include <cstdint>

namespace zarn {

// Takes size bytes aligned to 32; null for 0, 0xFFFFFFFF, or when memory runs out.
// The byte before the block holds its distance from the underlying memory (33..64),
// the byte before that the kind of memory (0).
void* Allocate(std::uint32_t size);
// Gives back a block from Allocate; null does nothing.
void Free(void* block);

// Keeps a copy of text (at most 255 characters) as the last failure's reason.
void SetLastErrorText(const char* text);
// The last failure's reason; empty when none was set since it was last cleared.
const char* GetLastErrorText();

}  // namespace zarn
