// The library's memory hooks and its last error text.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn {

// A caller's allocator: allocate answers `bytes` bytes at any alignment (or null),
// release gives back what allocate answered. Blocks taken through one remember it, so
// Free gives them back to it whoever frees them.
struct Allocator {
  void* (*allocate)(void* context, std::size_t bytes);
  void (*release)(void* context, void* block);
  void* context;
};

// Takes size bytes aligned to 32; null for 0, 0xFFFFFFFF, or when memory runs out.
// The byte before the block holds its distance from the underlying memory (33..64),
// the byte before that the kind of memory: 0 for the system's, 1 for a caller's
// allocator, whose release function and context are kept in the bytes before that.
void* Allocate(std::uint32_t size);
// The same from the given allocator; null means the system's memory.
void* Allocate(const Allocator* allocator, std::uint32_t size);
// Gives back a block from Allocate, to where it came from; null does nothing.
void Free(void* block);

// Keeps a copy of text (at most 255 characters) as the last failure's reason. Each
// thread has its own: a failure on one thread never changes another's text.
void SetLastErrorText(const char* text);
// The calling thread's last failure's reason; empty when none was set since it was
// last cleared.
const char* GetLastErrorText();

}  // namespace zarn
