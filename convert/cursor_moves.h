// Address steps of the conversion cursors. Cursors may step past the rows they served
// (to a row below the picture, or in front of a bottom-up buffer) without being used
// there, so the steps are taken on the address value.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn {

template <class T>
inline T* MoveBy(T* p, std::ptrdiff_t bytes) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(bytes));
}

}  // namespace zarn
