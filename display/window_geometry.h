// The geometry that ties the picture to its window.
#pragma once

namespace zarn {

struct DisplayBuffer;

// Fills the window fields of a new buffer from its window: borders, non-client size,
// the client area's screen position; the picture at the client area's top-left.
void TakeWindowGeometry(DisplayBuffer& buffer);

}  // namespace zarn
