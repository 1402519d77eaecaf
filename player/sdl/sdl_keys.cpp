/*
 * Translates SDL key symbols into the player's character codes and back, so that real and scripted
 * presses share one set of codes. Whatever press KeyFor builds, CharacterOf turns back into the
 * same character; a change to one has to be matched in the other.
 */
#include "player/sdl/sdl_keys.h"

#include "player/player_host.h"

namespace zarn::player::sdl {

std::uint32_t CharacterOf(const SDL_Keysym& key) {
  // Control and Alt combinations make control codes or none at all there.
  if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return 0;
  switch (key.sym) {
    case SDLK_RETURN:
    // The keypad's key codes lie outside the printable range tested below, so these keys need
    // cases of their own.
    case SDLK_KP_ENTER: return '\r';
    case SDLK_ESCAPE: return 27;
    case SDLK_KP_PERIOD: return '.';
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_HOME: return kKeyHome;
    case SDLK_END: return kKeyEnd;
    default: break;
  }
  if (key.sym >= 'a' && key.sym <= 'z') {
    // Shift and Caps Lock cancel each other: either alone turns 'q' into 'Q', both together leave
    // 'q'.
    const bool upper = ((key.mod & KMOD_SHIFT) != 0) != ((key.mod & KMOD_CAPS) != 0);
    return static_cast<std::uint32_t>(upper ? key.sym - 'a' + 'A' : key.sym);
  }
  // Other printable keys as their key code says (the layout's character, unshifted).
  if (key.sym >= ' ' && key.sym < 127 && (key.mod & KMOD_SHIFT) == 0) return static_cast<std::uint32_t>(key.sym);
  return 0;
}

bool KeyFor(std::uint32_t character, SDL_Keysym& key) {
  key = SDL_Keysym{};
  switch (character) {
    case '\r': key.sym = SDLK_RETURN; break;
    case 27: key.sym = SDLK_ESCAPE; break;
    case kKeyLeft: key.sym = SDLK_LEFT; break;
    case kKeyRight: key.sym = SDLK_RIGHT; break;
    case kKeyUp: key.sym = SDLK_UP; break;
    case kKeyDown: key.sym = SDLK_DOWN; break;
    case kKeyHome: key.sym = SDLK_HOME; break;
    case kKeyEnd: key.sym = SDLK_END; break;
    default:
      if (character >= 'A' && character <= 'Z') {
        key.sym = static_cast<SDL_Keycode>(character - 'A' + 'a');
        // CharacterOf gives a capital only when a modifier asks for it; without this 'Q' would
        // come back as 'q'.
        key.mod = KMOD_LSHIFT;
      } else if (character >= ' ' && character < 127) {
        key.sym = static_cast<SDL_Keycode>(character);
      } else {
        return false;
      }
  }
  key.scancode = SDL_GetScancodeFromKey(key.sym);
  return true;
}

}  // namespace zarn::player::sdl
