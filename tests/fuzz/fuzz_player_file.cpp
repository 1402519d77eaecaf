// Fuzz target: the executable readers of zrn pack and zrn info. The input is a whole
// file read as a player (Windows or Linux); a player that reads is then packed in
// memory as zrn pack packs it (its slot naming a movie at the end, a Windows
// signature's entry and checksum cleared) and read again, as zrn pack reads back what
// it packed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_files.h"
#include "tools/packing/player_file.h"

namespace {

using namespace zarn::tools;
using zarn::fuzz::FilePath;
using zarn::fuzz::WriteFile;

void Clear(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::size_t count) {
  if (at <= bytes.size() && count <= bytes.size() - at) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (4u << 20)) return 0;
  const std::vector<std::uint8_t> input(data, data + size);
  const std::string path = FilePath("player");
  if (!WriteFile(path, input.data(), input.size())) return 0;
  PlayerFile player;
  std::string error;
  if (ReadPlayerFile(path, &player, &error) != PlayerRead::Player) return 0;
  std::uint64_t own = 0;
  FindOwnOffset(player.optionText, &own);

  // Packed as zrn pack packs it.
  std::uint64_t keep = player.attached ? player.attachedOffset : player.fileSize;
  const PeImage& pe = player.pe;
  const bool windows = player.system == PlayerSystem::Windows;
  if (windows && pe.certificateSize != 0 && pe.certificateOffset >= player.imageEnd) {
    keep = std::min<std::uint64_t>(keep, pe.certificateOffset);
  }
  const std::string text = ":" + std::to_string(keep) + " /L ";
  std::vector<std::uint8_t> slot;
  if (!EncodeSlot(player, text, &slot, &error) || keep > input.size()) return 0;
  std::vector<std::uint8_t> packed(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(keep));
  if (player.slotOffset > packed.size() || slot.size() > packed.size() - player.slotOffset) return 0;
  std::copy(slot.begin(), slot.end(), packed.begin() + static_cast<std::ptrdiff_t>(player.slotOffset));
  if (windows) {
    if (pe.certificateEntry != 0) Clear(packed, pe.certificateEntry, 8);
    Clear(packed, pe.checksumOffset, 4);
  }
  static const char kMovie[] = "ZRNi";
  packed.insert(packed.end(), kMovie, kMovie + 4);
  packed.resize(packed.size() + 40, 0);
  if (!WriteFile(path, packed.data(), packed.size())) return 0;
  PlayerFile again;
  ReadPlayerFile(path, &again, &error);
  return 0;
}
