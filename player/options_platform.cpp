/*
 * Collects the raw option texts from the system and wraps them as the inputs of ReadPlayerOptions.
 * ReadPlatformOptionTexts fills the caller's storage first, then PlatformOptionInputs makes views
 * into it without copying.
 */
#include "player/options_platform.h"

#include <cstring>

#include "platform/file.h"
#include "player/movie_names.h"

namespace zarn::player {

void ReadPlatformOptionTexts(int argc, char** argv, PlatformOptionTexts& texts) {
  platform::ReadEmbeddedOptionText(texts.embedded, sizeof texts.embedded);
  // The whole command line, however long: the option text refuses one that does not fit
  // instead of cutting a name short.
  char tail[OptionString::kCapacity];
  std::uint32_t length = 0;
  if (platform::ReadProcessCommandTail(tail, sizeof tail, &length)) {
    texts.commandLine = tail;
    // A length that reaches the buffer size means tail was too small. The second read gets room
    // for length characters and the terminator, and the strlen below cuts the string back to the
    // text actually written.
    if (length >= sizeof tail) {
      texts.commandLine.resize(length + 1);
      platform::ReadProcessCommandTail(texts.commandLine.data(), length + 1, &length);
      texts.commandLine.resize(std::strlen(texts.commandLine.c_str()));
    }
  } else if (argc > 1 && argv != nullptr) {
    // Skips argv[0], the program name.
    texts.commandLine = JoinArguments(argc - 1, argv + 1, platform::FileExists);
  } else {
    texts.commandLine.clear();
  }
}

namespace {

std::uint32_t ReadSystemProfile(void*, char* buffer, std::uint32_t size) {
  return platform::ReadProfileOptionLine(buffer, size);
}

}  // namespace

ProfileSource PlatformProfile() { return {ReadSystemProfile, nullptr}; }

OptionInputs PlatformOptionInputs(const PlatformOptionTexts& texts, ScreenSize screen) {
  OptionInputs inputs;
  // The view ends at the first zero byte, not at the end of the slot.
  inputs.embedded = std::string_view(texts.embedded, std::strlen(texts.embedded));
  inputs.commandLine = texts.commandLine;
  inputs.profile = PlatformProfile();
  inputs.screen = screen;
  return inputs;
}

}  // namespace zarn::player
