// Where the player's switch text comes from on each system: the option text embedded in
// the executable, the process command line and the profile line.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn::platform {

// The embedded option text lives in a slot of this many characters, padded with '~'; only
// what stands before the first '~' counts, and at most kEmbeddedSlotSize - 1 characters.
inline constexpr std::uint32_t kEmbeddedSlotSize = 512;

// Outside Windows the slot is a byte array in the executable, right after this 16-byte
// marker, so a packaging step can find it and patch a copy of the executable. The marker
// is kept here with every byte inverted: a program then holds the plain marker only in its
// slot, and a search of the file finds that one place.
inline constexpr std::uint32_t kEmbeddedMarkerSize = 16;
inline constexpr unsigned char kEmbeddedMarkerInverted[kEmbeddedMarkerSize] = {
    0xC3, 0xA5, 0x9E, 0x8D, 0x91, 0xB0, 0x8F, 0x8B,   // "<ZarnOpt"
    0x96, 0x90, 0x91, 0x8C, 0xCA, 0xCE, 0xCD, 0xC1};  // "ions512>"
constexpr char EmbeddedMarkerByte(std::uint32_t index) {
  return static_cast<char>(static_cast<unsigned char>(~kEmbeddedMarkerInverted[index]));
}
// The marker at run time, for searching files. The reads are volatile so that the compiler
// cannot fold the marker into a second plain copy among the program's constants.
inline void EmbeddedMarker(char (&marker)[kEmbeddedMarkerSize]) {
  const volatile unsigned char* inverted = kEmbeddedMarkerInverted;
  for (std::uint32_t i = 0; i < kEmbeddedMarkerSize; ++i) {
    marker[i] = static_cast<char>(static_cast<unsigned char>(~inverted[i]));
  }
}

// The profile entry that holds the switches /! appends.
inline constexpr const char kProfileSection[] = "Lumora";
inline constexpr const char kProfileKey[] = "ZarnQuickPlay";
// The player takes a profile line of at most this many characters.
inline constexpr std::uint32_t kProfileLineMax = 256;

// The running program's embedded option text as stored (padding included): Windows string
// resource 1, elsewhere the slot. Copies at most size - 1 characters, stops at a zero byte,
// zero-terminates; returns the count copied (0 when there is none).
std::uint32_t ReadEmbeddedOptionText(char* buffer, std::uint32_t size);

// Windows: the process command line after the program name, in UTF-8, zero-terminated
// (cut at a whole character to size - 1 bytes); *length is the byte length of the whole
// tail, more than size - 1 when it was cut; true. Elsewhere there is no such text
// (programs build it from their arguments): false, empty, *length 0.
bool ReadProcessCommandTail(char* buffer, std::uint32_t size, std::uint32_t* length);

// The profile line (empty when missing), zero-terminated and cut to size - 1 bytes when
// longer; returns the length of the whole line, which the caller compares with
// kProfileLineMax. Windows: key ZarnQuickPlay of section [Lumora] of the user's win.ini
// profile, in UTF-8. Elsewhere: the same key and section of
// ${XDG_CONFIG_HOME:-$HOME/.config}/zarnplay.ini.
std::uint32_t ReadProfileOptionLine(char* buffer, std::uint32_t size);

#ifndef _WIN32
// Looks up key in [section] of the ini file at path, as the Windows profile functions do:
// section and key names without regard to case, blanks around names and value dropped, a
// value wrapped in matching quotes unwrapped, lines starting with ';' or '#' ignored, the
// first match wins. The value is cut to size - 1 characters; *length (when given) gets
// the length of the whole value. False (and empty) when the file, section or key is
// missing.
bool ReadIniValue(const char* path, const char* section, const char* key, char* buffer,
                  std::uint32_t size, std::uint32_t* length = nullptr);
#endif

// Skips the program name at the front of a Windows command line (a quoted name runs to the
// closing quote, an unquoted one to the first blank) and the blanks after it.
inline const char* SkipProgramName(const char* commandLine) {
  const char* p = commandLine;
  if (*p == '"') {
    ++p;
    while (*p != 0 && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (static_cast<unsigned char>(*p) > ' ') ++p;
  }
  while (*p != 0 && static_cast<unsigned char>(*p) <= ' ') ++p;
  return p;
}

}  // namespace zarn::platform
