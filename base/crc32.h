// The CRC-32 of the zlib polynomial (reflected 0xEDB88320): the checksum of the frame
// traces, over bytes and over the rows of a picture plane.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn {

// crc is the value so far (0 to start).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);
// The rows of a plane cropped to width x height, one after the other (pitch: bytes from
// a row to the next).
std::uint32_t PlaneCrc32(const std::uint8_t* plane, std::size_t pitch, std::uint32_t width, std::uint32_t height);

}  // namespace zarn
