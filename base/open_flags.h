// The bits of an open's flag set, kept as the Movie's working flags; the copy flags
// use the same positions for the bits they share.
#pragma once
#include <cstdint>

namespace zarn {

using OpenFlags = std::uint32_t;

inline constexpr OpenFlags UseFrameRate = 0x1000;
inline constexpr OpenFlags Preload = 0x2000;
inline constexpr OpenFlags UseTrack = 0x4000;
inline constexpr OpenFlags EarlyRevision = 0x8000;
inline constexpr OpenFlags ChromaSwapped = 0x10000;
inline constexpr OpenFlags Grayscale = 0x20000;
inline constexpr OpenFlags NeverSkip = 0x80000;
inline constexpr OpenFlags HasAlpha = 0x100000;
inline constexpr OpenFlags NoPrefill = 0x200000;
inline constexpr OpenFlags UseReadSpeed = 0x400000;
inline constexpr OpenFlags OpenByHandle = 0x800000;
inline constexpr OpenFlags UseBufferSize = 0x1000000;
inline constexpr OpenFlags UseReaderFactory = 0x2000000;
inline constexpr OpenFlags FromMemory = 0x4000000;
inline constexpr OpenFlags NoThreads = 0x8000000;

// The scaling mode sits in bits 28 to 30.
inline constexpr int ScalingModeShift = 28;
inline constexpr OpenFlags ScalingModeMask = 0x70000000;
inline constexpr std::uint32_t ScalingModeOf(OpenFlags flags) { return (flags & ScalingModeMask) >> ScalingModeShift; }

}  // namespace zarn
