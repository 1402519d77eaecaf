// The stretch classes the surface service's effects capability word allows: one bit a
// kind of size change for overlays, another for blits. A table alone, with no system
// header, so that every system's tests can check it.
#pragma once
#include <cstdint>

#include "display/display_device.h"

namespace zarn::win32 {

inline StretchAbilities StretchingFromFx(std::uint32_t fx) {
  struct Entry {
    std::uint32_t overlayBit, blitBit, classes;
  };
  static constexpr Entry kTable[] = {
      {0x800000, 0x4000, 0xC0000000u},   // stretch x
      {0x1000000, 0x8000, 0x80000000u},  // stretch x by whole factors
      {0x80000, 0x400, 0x30000000},      // shrink x
      {0x100000, 0x800, 0x20000000},     // shrink x by whole factors
      {0x2000000, 0x10000, 0x0C000000},  // stretch y
      {0x4000000, 0x20000, 0x08000000},  // stretch y by whole factors
      {0x200000, 0x1000, 0x03000000},    // shrink y
      {0x400000, 0x2000, 0x02000000},    // shrink y by whole factors
  };
  StretchAbilities caps{0, 0};
  for (const Entry& e : kTable) {
    if ((fx & e.overlayBit) != 0) caps.overlay |= e.classes;
    if ((fx & e.blitBit) != 0) caps.blit |= e.classes;
  }
  return caps;
}

}  // namespace zarn::win32
