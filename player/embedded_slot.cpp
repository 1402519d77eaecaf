/*
 * Locates the option slot in an executable file, reads its text, and writes a patched copy.
 * FindEmbeddedSlot does the groundwork for the other two public functions: it scans for the
 * marker, insists on exactly one, and checks that the whole slot lies within the file. Each of
 * them then opens the file again and works from the returned offset.
 */
#include "player/embedded_slot.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/memory.h"
#include "platform/file.h"
#include "platform/options_source.h"

namespace zarn::player {

namespace {

using platform::kEmbeddedMarkerSize;
using platform::kEmbeddedSlotSize;

constexpr std::uint32_t kChunk = 16384;

// Closes the handle when it leaves scope, on early returns too. Copying is deleted because two
// owners would close one handle twice.
class ReadFile {
 public:
  explicit ReadFile(const char* name) : file_(platform::OpenFileForReading(name, platform::FileSharing::ReadOnly)) {}
  ~ReadFile() { platform::CloseFile(file_); }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  bool ok() const { return file_ != platform::kNoFile; }
  platform::FileHandle handle() const { return file_; }

 private:
  platform::FileHandle file_;
};

// Counts the markers in the file (stopping at two) and notes where the first one's text starts.
bool CountMarkers(platform::FileHandle file, std::uint32_t& count, std::uint64_t& textOffset) {
  char marker[kEmbeddedMarkerSize];
  platform::EmbeddedMarker(marker);
  // One byte less than a marker is carried over: enough to catch a marker split between two reads,
  // too little to hold a complete one, so none is counted twice.
  constexpr std::uint32_t kKeep = kEmbeddedMarkerSize - 1;
  char buffer[kKeep + kChunk];
  std::uint32_t held = 0;     // bytes at the front of buffer carried from the last read
  std::uint64_t start = 0;    // file position of buffer[0]
  count = 0;
  if (!platform::SeekFile(file, 0)) return false;
  for (;;) {
    std::uint32_t got = platform::ReadFromFile(file, buffer + held, kChunk);
    std::uint32_t filled = held + got;
    // Adding on the left avoids the unsigned wrap that filled - kEmbeddedMarkerSize would give for
    // a short read.
    for (std::uint32_t i = 0; i + kEmbeddedMarkerSize <= filled; ++i) {
      if (buffer[i] == marker[0] && std::memcmp(buffer + i, marker, kEmbeddedMarkerSize) == 0) {
        if (count == 0) textOffset = start + i + kEmbeddedMarkerSize;
        if (++count == 2) return true;
      }
    }
    if (got == 0) return true;
    held = filled < kKeep ? filled : kKeep;
    std::memmove(buffer, buffer + filled - held, held);
    // start moves by the number of bytes dropped, so start + i stays the file position of
    // buffer[i].
    start += filled - held;
  }
}

}  // namespace

bool FindEmbeddedSlot(const char* fileName, std::uint64_t& textOffset) {
  ReadFile file(fileName);
  if (!file.ok()) {
    SetLastErrorText("Error opening file.");
    return false;
  }
  std::uint32_t count = 0;
  std::uint64_t offset = 0;
  if (!CountMarkers(file.handle(), count, offset)) {
    SetLastErrorText("Error reading file.");
    return false;
  }
  if (count == 0) {
    SetLastErrorText("The file has no embedded option slot.");
    return false;
  }
  if (count > 1) {
    SetLastErrorText("The file has more than one embedded option slot.");
    return false;
  }
  std::int64_t size = platform::FileSize(file.handle());
  // The whole slot must fit: text starting at 1000 needs a file of at least 1512 bytes.
  if (size < 0 || static_cast<std::uint64_t>(size) < offset + kEmbeddedSlotSize) {
    SetLastErrorText("The file's embedded option slot is cut short.");
    return false;
  }
  textOffset = offset;
  return true;
}

bool ReadEmbeddedSlot(const char* fileName, char* text, std::uint32_t size) {
  if (size == 0) return false;
  text[0] = 0;
  std::uint64_t offset = 0;
  if (!FindEmbeddedSlot(fileName, offset)) return false;
  ReadFile file(fileName);
  char slot[kEmbeddedSlotSize];
  // The file may have changed since the search, so a full slot is demanded again.
  if (!file.ok() || !platform::SeekFile(file.handle(), offset) ||
      platform::ReadFromFile(file.handle(), slot, kEmbeddedSlotSize) != kEmbeddedSlotSize) {
    SetLastErrorText("Error reading file.");
    return false;
  }
  std::uint32_t limit = size - 1 < kEmbeddedSlotSize - 1 ? size - 1 : kEmbeddedSlotSize - 1;
  std::uint32_t n = 0;
  while (n < limit && slot[n] != '~' && slot[n] != 0) {
    text[n] = slot[n];
    ++n;
  }
  text[n] = 0;
  return true;
}

bool PatchEmbeddedSlotCopy(const char* source, const char* destination, std::string_view text) {
  // At least one byte of the slot stays '~', so even the longest text has an end mark.
  if (text.size() > kEmbeddedSlotSize - 1) {
    SetLastErrorText("The option text is longer than 511 characters.");
    return false;
  }
  // ReadEmbeddedSlot stops at either byte, so text holding one would come back cut.
  if (text.find('~') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    SetLastErrorText("The option text may not hold a '~' or a zero byte.");
    return false;
  }
  std::uint64_t offset = 0;
  if (!FindEmbeddedSlot(source, offset)) return false;
  std::error_code error;
  // Opening the destination for writing would empty the source if both name one file. A
  // destination that does not exist yet gives false here, and the copy goes on.
  if (std::filesystem::equivalent(source, destination, error)) {
    SetLastErrorText("The copy would replace the original file.");
    return false;
  }

  char slot[kEmbeddedSlotSize];
  std::memset(slot, '~', sizeof slot);
  if (!text.empty()) std::memcpy(slot, text.data(), text.size());

  ReadFile in(source);
  if (!in.ok() || !platform::SeekFile(in.handle(), 0)) {
    SetLastErrorText("Error opening file.");
    return false;
  }
  std::FILE* out = std::fopen(destination, "wb");
  if (out == nullptr) {
    SetLastErrorText("Error creating file.");
    return false;
  }
  char buffer[kChunk];
  std::uint64_t position = 0;
  bool ok = true;
  for (;;) {
    std::uint32_t got = platform::ReadFromFile(in.handle(), buffer, kChunk);
    if (got == 0) break;
    // Lay the new slot over the part of it that falls in this chunk.
    std::uint64_t chunkEnd = position + got;
    std::uint64_t slotEnd = offset + kEmbeddedSlotSize;
    if (offset < chunkEnd && slotEnd > position) {
      // from and to bound the overlap in file positions. For a slot at 16000, the first chunk
      // takes slot bytes 0 to 383, and the second, starting at 16384, takes 384 to 511.
      std::uint64_t from = offset > position ? offset : position;
      std::uint64_t to = slotEnd < chunkEnd ? slotEnd : chunkEnd;
      std::memcpy(buffer + (from - position), slot + (from - offset), static_cast<std::size_t>(to - from));
    }
    if (std::fwrite(buffer, 1, got, out) != got) {
      ok = false;
      break;
    }
    position = chunkEnd;
  }
  // fclose writes out buffered data, so a full disk may show up only here.
  if (std::fclose(out) != 0) ok = false;
  if (ok && position < offset + kEmbeddedSlotSize) ok = false;  // the source shrank meanwhile
  if (ok) {
    // An executable's copy must stay executable.
    std::filesystem::file_status status = std::filesystem::status(source, error);
    if (!error) {
      std::filesystem::permissions(destination, status.permissions(), std::filesystem::perm_options::replace, error);
    }
  }
  if (!ok) {
    std::remove(destination);
    SetLastErrorText("Error writing file.");
    return false;
  }
  return true;
}

}  // namespace zarn::player
