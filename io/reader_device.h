// The device a file reader reads: its file, or a device of the caller's
// (OpenDeviceReader). Called with the reading lock held.
#pragma once
#include <cstdint>

#include "io/stream_reader.h"

namespace zarn::reader_detail {

// Reads size bytes at the device's position; the count read (short at the end, or on
// a failure).
std::uint32_t DeviceRead(StreamReader* reader, void* destination, std::uint32_t size);
// Moves the device to `position` (for a file: from the file's start); false on failure.
bool DeviceSeek(StreamReader* reader, std::uint64_t position);
// Closes the file (unless it is the caller's) or the caller's device.
void DeviceClose(StreamReader* reader);

}  // namespace zarn::reader_detail
