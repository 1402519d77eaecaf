#include "tools/packing/player_file.h"

#include <cstring>

#include "platform/options_source.h"
#include "platform/wide_text.h"
#include "tools/packing/elf_image.h"

namespace zarn::tools {

namespace {

using platform::kEmbeddedMarkerSize;
using platform::kEmbeddedSlotSize;

constexpr std::uint32_t kMostTextUnits = kEmbeddedSlotSize - 1;

// Counts the markers that begin inside [0, end) and end there too (stopping at two);
// notes where the first one's text starts.
bool CountMarkers(InputFile& file, std::uint64_t end, std::uint32_t* count, std::uint64_t* textOffset) {
  char marker[kEmbeddedMarkerSize];
  platform::EmbeddedMarker(marker);
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<std::uint8_t> buffer(kChunk + kEmbeddedMarkerSize);
  *count = 0;
  for (std::uint64_t at = 0; at < end && *count < 2; at += kChunk) {
    // Each window overlaps the next by the marker's size less one.
    const std::uint64_t size = std::min<std::uint64_t>(kChunk + kEmbeddedMarkerSize - 1, end - at);
    if (!file.ReadAt(at, buffer.data(), static_cast<std::size_t>(size))) return false;
    const auto starts = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size));
    for (std::size_t i = 0; i < starts && i + kEmbeddedMarkerSize <= size; ++i) {
      if (buffer[i] == static_cast<std::uint8_t>(marker[0]) &&
          std::memcmp(&buffer[i], marker, kEmbeddedMarkerSize) == 0) {
        if (*count == 0) *textOffset = at + i + kEmbeddedMarkerSize;
        if (++*count == 2) break;
      }
    }
  }
  return true;
}

// UTF-16 units into UTF-8, as the Windows player reads its slot (platform/wide_text.h).
std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(units.data()), units.size());
  std::string out(platform::Utf8FromWide(wide, nullptr, 0), '\0');
  platform::Utf8FromWide(wide, out.data(), out.size());
  return out;
}

// UTF-8 into UTF-16 units; false for bytes that are not UTF-8 (they would not come back).
bool Utf8ToUtf16(std::string_view text, std::vector<std::uint16_t>* units) {
  std::u16string wide(platform::WideFromUtf8(text, nullptr, 0), u'\0');
  platform::WideFromUtf8(text, wide.data(), wide.size());
  if (Utf16ToUtf8(std::vector<std::uint16_t>(wide.begin(), wide.end())) != text) return false;
  units->assign(wide.begin(), wide.end());
  return true;
}

// What stands before the first '~' or zero, at most kMostTextUnits characters.
template <class Unit>
std::size_t TextUnits(const Unit* slot) {
  std::size_t n = 0;
  while (n < kMostTextUnits && slot[n] != '~' && slot[n] != 0) ++n;
  return n;
}

PlayerRead ReadLinuxSlot(InputFile& file, PlayerFile* player, std::string* error) {
  if (!ReadElfImageEnd(file, &player->imageEnd, error)) return PlayerRead::Refused;
  std::uint32_t count = 0;
  std::uint64_t offset = 0;
  if (!CountMarkers(file, player->imageEnd, &count, &offset)) {
    *error = "Error reading file.";
    return PlayerRead::Refused;
  }
  if (count == 0) {
    *error = "The executable has no embedded option slot.";
    return PlayerRead::NoSlot;
  }
  if (count > 1) {
    *error = "The executable has more than one embedded option slot.";
    return PlayerRead::Refused;
  }
  char slot[kEmbeddedSlotSize];
  if (offset + kEmbeddedSlotSize > player->imageEnd || !file.ReadAt(offset, slot, sizeof slot)) {
    *error = "The executable's embedded option slot is cut short.";
    return PlayerRead::Refused;
  }
  player->slotOffset = offset;
  player->unitBytes = 1;
  player->optionText.assign(slot, TextUnits(slot));
  return PlayerRead::Player;
}

PlayerRead ReadWindowsSlot(InputFile& file, PlayerFile* player, std::string* error) {
  if (!ReadPeImage(file, &player->pe, error)) return PlayerRead::Refused;
  player->imageEnd = player->pe.imageEnd;
  const std::vector<PeString>& strings = player->pe.stringOne;
  if (strings.empty()) {
    *error = "The executable has no embedded option slot (string resource 1).";
    return PlayerRead::NoSlot;
  }
  if (strings.size() > 1) {
    *error = "The executable has more than one embedded option slot (string resource 1 in " +
             std::to_string(strings.size()) + " languages).";
    return PlayerRead::Refused;
  }
  if (strings[0].units != kEmbeddedSlotSize) {
    *error = "The executable's string resource 1 holds " + std::to_string(strings[0].units) +
             " characters, not an embedded option slot of " + std::to_string(kEmbeddedSlotSize) + ".";
    return PlayerRead::NoSlot;
  }
  std::uint8_t bytes[2 * kEmbeddedSlotSize];
  if (!file.ReadAt(strings[0].offset, bytes, sizeof bytes)) {
    *error = "Error reading file.";
    return PlayerRead::Refused;
  }
  std::uint16_t units[kEmbeddedSlotSize];
  for (std::uint32_t i = 0; i < kEmbeddedSlotSize; ++i) units[i] = Le16(bytes + 2 * i);
  player->slotOffset = strings[0].offset;
  player->unitBytes = 2;
  player->optionText = Utf16ToUtf8(std::vector<std::uint16_t>(units, units + TextUnits(units)));
  return PlayerRead::Player;
}

}  // namespace

const char* PlayerSystemName(PlayerSystem system) { return system == PlayerSystem::Windows ? "Windows" : "Linux"; }

PlayerRead ReadPlayerFile(const std::string& path, PlayerFile* player, std::string* error) {
  *player = PlayerFile{};
  // Others may be writing it: zrn pack reads back the player it is writing.
  InputFile file;
  if (!file.Open(path, platform::FileSharing::ReadWrite)) {
    *error = "Error opening file.";
    return PlayerRead::Refused;
  }
  player->fileSize = file.size();
  PlayerRead read;
  if (LooksLikePe(file)) {
    player->system = PlayerSystem::Windows;
    read = ReadWindowsSlot(file, player, error);
  } else if (LooksLikeElf(file)) {
    player->system = PlayerSystem::Linux;
    read = ReadLinuxSlot(file, player, error);
  } else {
    *error = "The file is neither a Windows nor a Linux executable.";
    return PlayerRead::NotExecutable;
  }
  if (read != PlayerRead::Player) return read;
  std::uint64_t offset = 0;
  if (FindOwnOffset(player->optionText, &offset) && offset >= player->imageEnd && offset < player->fileSize) {
    player->attached = true;
    player->attachedOffset = offset;
  }
  return PlayerRead::Player;
}

bool EncodeSlot(const PlayerFile& player, std::string_view text, std::vector<std::uint8_t>* slot,
                std::string* error) {
  for (char c : text) {
    if (c == '~') {
      *error = "The option text may not hold a '~' (the slot's padding).";
      return false;
    }
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) {
      *error = "The option text may not hold control characters (tabs, line ends).";
      return false;
    }
  }
  std::vector<std::uint16_t> units;
  if (player.unitBytes == 2) {
    if (!Utf8ToUtf16(text, &units)) {
      *error = "The option text is not UTF-8.";
      return false;
    }
  } else {
    units.assign(text.begin(), text.end());
    for (std::uint16_t& unit : units) unit &= 0xFF;
  }
  if (units.size() > kMostTextUnits) {
    *error = "The option text is " + std::to_string(units.size()) + " characters long; the slot holds at most " +
             std::to_string(kMostTextUnits) + ".";
    return false;
  }
  units.resize(kEmbeddedSlotSize, '~');
  slot->clear();
  for (std::uint16_t unit : units) {
    slot->push_back(static_cast<std::uint8_t>(unit));
    if (player.unitBytes == 2) slot->push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return true;
}

bool FindOwnOffset(std::string_view text, std::uint64_t* offset) {
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return static_cast<unsigned char>(text[at]) <= ' '; };
  while (i < text.size()) {
    if (blank(i)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    while (i < text.size() && !blank(i)) ++i;
    const std::string_view name = text.substr(start, i - start);
    if (name.size() < 2 || name[0] != ':') continue;
    std::uint64_t value = 0;
    bool digits = true;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9' || value > (~std::uint64_t{0} - static_cast<std::uint64_t>(c - '0')) / 10) {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits) continue;
    *offset = value;
    return true;
  }
  return false;
}

}  // namespace zarn::tools
