// A player executable as zrn sees it, whichever system zrn runs on: the system it is
// for, where its image ends, its embedded option slot (Windows: string resource 1 in
// UTF-16; Linux: the marked slot of bytes) and the movie attached to it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/packing/pe_image.h"

namespace zarn::tools {

enum class PlayerSystem : std::uint8_t { Windows, Linux };
const char* PlayerSystemName(PlayerSystem system);  // "Windows", "Linux"

struct PlayerFile {
  PlayerSystem system = PlayerSystem::Linux;
  std::uint64_t fileSize = 0;
  std::uint64_t imageEnd = 0;    // what follows is attached data
  std::uint64_t slotOffset = 0;  // the slot's first character
  std::uint32_t unitBytes = 1;   // bytes a character: 2 on Windows
  std::string optionText;        // what stands before the slot's first '~', in UTF-8
  // The first ':OFFSET' name of the option text, when it points past the image and into
  // the file: the movie a packing step attached.
  bool attached = false;
  std::uint64_t attachedOffset = 0;
  PeImage pe;                    // Windows only
};

enum class PlayerRead : std::uint8_t {
  Player,         // *player is filled
  NotExecutable,  // neither a Windows nor a Linux executable
  NoSlot,         // an executable without an embedded option slot
  Refused,        // damaged, two slots, or unreadable
};

// Reads what zrn needs of a player. Anything but Player sets *error to a sentence.
PlayerRead ReadPlayerFile(const std::string& path, PlayerFile* player, std::string* error);

// The slot's bytes holding text, padded with '~'. False with *error when the text does
// not fit (at most kEmbeddedSlotSize - 1 characters, counted in the slot's own units),
// holds a '~' or a control character, or (for Windows) is not UTF-8.
bool EncodeSlot(const PlayerFile& player, std::string_view text, std::vector<std::uint8_t>* slot,
                std::string* error);

// The offset of the first name ':DIGITS' in an option text (names in double quotes
// skipped); false when there is none or it does not fit 64 bits.
bool FindOwnOffset(std::string_view text, std::uint64_t* offset);

}  // namespace zarn::tools
