// Keys as the window procedure sees them: SDL's key presses turned into the characters a
// Windows message loop would translate them into, and back for scripted input.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

namespace zarn::player::sdl {

// The character of a key press ('\r' for Enter, 27 for Esc, letters by the shift key),
// kKeyLeft / kKeyRight for the arrows; 0 for a key that makes no character here.
std::uint32_t CharacterOf(const SDL_Keysym& key);
// The key press that makes the character (the shift key for capitals); false for none.
bool KeyFor(std::uint32_t character, SDL_Keysym& key);

}  // namespace zarn::player::sdl
