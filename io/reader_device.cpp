// Readers over a device of the caller's instead of a file: the same ring, fill step and
// direct reads as the file reader, with the device's functions where the file's calls
// would be.
#include "io/file_reader_ops.h"
#include "io/reader_device.h"
#include "io/stream_reader.h"

namespace zarn {

bool OpenDeviceReader(StreamReader* reader, const void* source, OpenFlags) {
  if (!reader) return false;
  *reader = StreamReader{};
  const auto* device = static_cast<const ReaderDevice*>(source);
  // The movie starts where the device is told to go first, whatever it read before.
  if (!device || !device->read || !device->seek || !device->seek(device->context, 0)) return false;
  reader->device = *device;
  reader_detail::InstallFileOperations(reader);
  return true;
}

std::int64_t ReaderSourceSize(const StreamReader& reader) {
  if (reader.device.read) return reader.device.size ? reader.device.size(reader.device.context) : -1;
  if (reader.file == platform::kNoFile) return -1;
  const std::int64_t fileSize = platform::FileSize(reader.file);
  if (fileSize < 0 || static_cast<std::uint64_t>(fileSize) < reader.baseOffset) return -1;
  return fileSize - static_cast<std::int64_t>(reader.baseOffset);
}

namespace reader_detail {

std::uint32_t DeviceRead(StreamReader* reader, void* destination, std::uint32_t size) {
  if (!reader->device.read) return platform::ReadFromFile(reader->file, destination, size);
  return reader->device.read(reader->device.context, destination, size);
}

bool DeviceSeek(StreamReader* reader, std::uint64_t position) {
  if (!reader->device.read) return platform::SeekFile(reader->file, position);
  return reader->device.seek(reader->device.context, position);
}

void DeviceClose(StreamReader* reader) {
  if (reader->device.read) {
    if (reader->device.close) reader->device.close(reader->device.context);
    reader->device = ReaderDevice{};
  } else if (!reader->handleFromCaller) {
    platform::CloseFile(reader->file);
  }
  reader->file = platform::kNoFile;
}

}  // namespace reader_detail
}  // namespace zarn
