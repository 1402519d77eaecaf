// The file reader's six operations, installed by OpenFileReader.
#pragma once
#include <cstdint>

#include "io/stream_reader.h"

namespace zarn::reader_detail {

// Puts the six operations into a reader whose file or device is set.
void InstallFileOperations(StreamReader* reader);

std::uint32_t FileReadAt(StreamReader* reader, std::uint32_t offset, void* destination, std::uint32_t size);
std::uint32_t FileReadFrame(StreamReader* reader, std::uint32_t frame, std::uint32_t offset, void* destination,
                            std::uint32_t size);
// Rounds up to whole fill blocks, capped at 0xFFFFF000.
std::uint32_t FileAdjustBufferSize(StreamReader* reader, std::uint32_t requested);
// Uses whole blocks only, and seeks back to the first undelivered byte because the ring restarts
// empty.
void FileSetBuffer(StreamReader* reader, void* buffer, std::uint32_t size, std::uint32_t endOffset,
                   std::uint32_t simulatedSpeed);
// Never waits for the lock: yields and returns -1 without it, otherwise the bytes added, possibly
// 0.
std::int32_t FileFillStep(StreamReader* reader);
// A handle the caller supplied stays open.
void FileCloseReader(StreamReader* reader);

}  // namespace zarn::reader_detail
