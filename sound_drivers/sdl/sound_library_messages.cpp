// SDL's audio on Linux goes through the system's sound library, loaded at run time. On
// a machine without a sound card that library prints its failures to find one on the
// standard error stream, line after line, before SDL reports that no device opens; the
// player says once in its own words that it plays without sound instead. The library
// has a call that replaces its printing routine: one that prints nothing is handed to
// it before SDL loads the library (the same loaded copy serves SDL).
#include <dlfcn.h>

#include "sound_drivers/sdl/sdl_audio.h"

namespace zarn::sdl {

namespace {

// The library's printing routine and the call that replaces it, as the library takes
// them: (file, line, function, error number, format, ...).
using MessageRoutine = void (*)(const char*, int, const char*, int, const char*, ...);
using SetMessageRoutine = int (*)(MessageRoutine);

void PrintNothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietSoundLibrary() {
  static const bool done = [] {
    // Kept loaded for the life of the process: the library holds our routine.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return true;
    if (auto set = reinterpret_cast<SetMessageRoutine>(dlsym(library, "snd_lib_error_set_handler"))) {
      set(&PrintNothing);
    }
    return true;
  }();
  static_cast<void>(done);
}

}  // namespace zarn::sdl
