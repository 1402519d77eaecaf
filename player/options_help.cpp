/*
 * Holds the help text and sends it to a replaceable output function. ShowHelp calls whatever
 * function is installed, at first the one that writes to standard error, and returns the exit code
 * for its caller to use. The installed function is shared by the whole process, so a replacement
 * affects later calls from everywhere.
 */
#include "player/options_help.h"

#include <cstdio>

namespace zarn::player {

namespace {

// Adjacent literals join into one string, so a line needs its own line feed or it runs into the
// next. The letters and value lists repeat what TakePlayerSwitches and the display mode tables
// accept, so a change there needs one here too. The switch /# is taken there but not listed here.
constexpr const char kHelp[] =
    "ZarnPlay  V 1.2d\n"
    "  SYNTAX: ZarnPlay <Zarn1 Zarn2 ...> [/Switches]:\n"
    "    /P  \t- Preload the entire Zarn video into memory.\n"
    "    /L##\t- Loop the animation (just/L for infinite).\n"
    "    /F#.#\t- Use this frame rate (just /F for fast).\n"
    "    /T##\t- Play the specified sound track.\n"
    "    /Z  \t- Use waveOut instead of DirectSound for audio output.\n"
    "    /S  \t- Show the playback summary when finished.\n"
    "    /X##\t- Specifies the X coordinate of the playback.\n"
    "    /Y##\t- Specifies the Y coordinate of the playback.\n"
    "    /W#.#\t- Stretch to this width in pixels (can be slow). Use negative numbers for\n"
    "         \t    scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1').\n"
    "    /H#.#\t- Stretch to this height in pixels (can be slow).\n"
    "    /R   \t- Fill the screen with a black background.\n"
    "    /C   \t- Hide the cursor when in the Zarn window.\n"
    "    /M##\t- Simulate this read speed (in bytes/second).\n"
    "    /E##\t- Specified the amount of memory for read buffering.\n"
    "    /G  \t- Don't load the read buffer when opening the Zarn (faster opening).\n"
    "    /K  \t- Do not use multi-threaded device reading.\n"
    "    /U##\t- Disable controls: 1=pause, 2=skip, 4=quit.\n"
    "    /N  \t- Never skip frames when falling behind.\n"
    "    /Q  \t- Show run-time playback statistics.\n"
    "    /J  \t- Don't pause the video when the focus is lost.\n"
    "    /I# \t- Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top.\n"
    "    /A##\t- Display options: 1=2x height doubled, 2=2x height interlaced, 3=2x width doubled,\n"
    "        \t    4=2x width and height interlaced, 5=2x width and height doubled,\n"
    "        \t    6=1x height interlaced, 7=force none. Add 100 for grayscale.\n"
    "    /D##\t- Display resolution: 1=320x200, 2=320x240, 3=320x400, 4=400x300, 5=480x360,\n"
    "        \t    6=512x384, 7=640x400, 8=640x480, 9=800x600, 10=960x720, 11=1024x768,\n"
    "        \t    12=1152x864, 13=1280x1024. To set the color depth, add: 0 for 16-bit,\n"
    "        \t    100 for 24-bit, 200 for 32-bit, 300 for 8-bit, 400 for at least\n"
    "        \t    high-color (16, 32, then 24), 500 to try true-color (32, 24, then 16),\n"
    "        \t    and 600 for true-color only (32, then 24).\n"
    "    /B##\t- Blitting style: 0=Automatic, 1=DirectDraw primary display (best quality,\n"
    "        \t    very fast), 2=DIBSection (best quality, most compatible), 3=YV12 overlay,\n"
    "        \t    4=YUY2 overlay, 5=UYVY overlay, 6=YV12 off-screen, 7=YUY2 off-screen,\n"
    "        \t    8=UYVY off-screen, 9=DirectDraw RGB video memory off-screen,\n"
    "        \t    10=DirectDraw RGB system memory off-screen.\n"
    ;

// Ignores the title, as plain output has no place for one. The flush pushes the text out even if
// the stream has been given a buffer.
void WriteToStandardError(const char*, const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// The process-wide reporter: the player installs its message box once at start-up.
HelpReporter reporter = WriteToStandardError;

}  // namespace

// The pointer refers to static storage: it stays valid for the whole run and must not be freed.
const char* HelpText() { return kHelp; }

// A null replacement becomes the default, so the stored pointer is never null and ShowHelp can
// call it unchecked. Passing the returned value back in restores the earlier reporter.
HelpReporter SetHelpReporter(HelpReporter replacement) {
  HelpReporter previous = reporter;
  reporter = replacement != nullptr ? replacement : WriteToStandardError;
  return previous;
}

int ShowHelp() {
  reporter(kHelpTitle, kHelp);
  return kHelpExitCode;
}

}  // namespace zarn::player
