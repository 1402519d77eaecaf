/*
 * Collects the raw option texts from the platform into storage owned by the caller, then wraps
 * them as views for the option reader.
 */
#include "player/options_platform.h"

#include <cstring>

#include "platform/file.h"
#include "player/movie_names.h"

namespace zarn::player {

void ReadPlatformOptionTexts(int argc, char** argv, PlatformOptionTexts& texts) {
  platform::ReadEmbeddedOptionText(texts.embedded, sizeof texts.embedded);
  char tail[OptionString::kCapacity];
  // The platform's own command tail takes precedence; argv is joined only when there is none.
  if (platform::ReadProcessCommandTail(tail, sizeof tail)) {
    texts.commandLine.Assign(tail);
  } else if (argc > 1 && argv != nullptr) {
    JoinArguments(argc - 1, argv + 1, platform::FileExists, texts.commandLine);
  } else {
    texts.commandLine.Assign({});
  }
}

namespace {

void ReadSystemProfile(void*, char* buffer, std::uint32_t size) { platform::ReadProfileOptionLine(buffer, size); }

}  // namespace

ProfileSource PlatformProfile() { return {ReadSystemProfile, nullptr}; }

OptionInputs PlatformOptionInputs(const PlatformOptionTexts& texts, ScreenSize screen) {
  OptionInputs inputs;
  // The view ends at the first zero character, so the slot must contain one.
  inputs.embedded = std::string_view(texts.embedded, std::strlen(texts.embedded));
  inputs.commandLine = texts.commandLine.view();
  inputs.profile = PlatformProfile();
  inputs.screen = screen;
  return inputs;
}

}  // namespace zarn::player
