/*
 * Turns the option text into a filled PlayerOptions and a bare movie list. ReadPlayerOptions
 * drives the work: it builds the text, takes the switches, checks what remains and then sets up a
 * playlist. The text itself is the shared state: each step removes what it recognised, so a '/'
 * still there at the check marks a switch nobody took. The steps therefore have to run in this
 * order.
 */
#include "player/options.h"

#include "player/movie_names.h"
#include "player/option_switches.h"

namespace zarn::player {

namespace {

// Mode sizes by /D value modulo 100; index 0 is no mode.
constexpr std::uint32_t kModeWidths[14] = {0, 320, 320, 320, 400, 480, 512, 640, 640, 800, 960, 1024, 1152, 1280};
// Read with the same index as kModeWidths, so the two tables have to stay in step: index 9 is 800
// by 600.
constexpr std::uint32_t kModeHeights[14] = {0, 200, 240, 400, 300, 360, 384, 400, 480, 600, 720, 768, 864, 1024};
// Depth codes by /D value / 100.
constexpr std::uint32_t kModeDepths[7] = {16, 24, 32, 8, 1, 2, 3};

constexpr std::uint32_t kScalingModeMax = 7;

}  // namespace

// The last two digits choose the size and the hundreds the depth: 209 gives size 9 and depth index
// 2, so 800 by 600 at 32 bits. The range check comes before the first write, so mode is untouched
// on false. A negative /D arrives as a huge unsigned value and fails the depth test.
bool LookUpDisplayMode(std::uint32_t value, DisplayModeRequest& mode) {
  std::uint32_t size = value % 100;
  std::uint32_t depth = value / 100;
  if (size == 0 || size > 13 || depth > 6) return false;
  mode.width = kModeWidths[size];
  mode.height = kModeHeights[size];
  mode.depthCode = kModeDepths[depth];
  return true;
}

void TakePlayerSwitches(OptionString& text, ScreenSize screen, PlayerOptions& options) {
  options = PlayerOptions{};
  PlayerOptions& o = options;

  // /L: a number of passes, or a bare /L to play endlessly; /L-1 is no number.
  std::int32_t loops = TakeNumberSwitch(text, 'L', -1);
  // With /L5 the bare form is not looked for, so a further bare /L stays in the text and
  // CheckNameList rejects it.
  if (loops != -1) {
    o.loopCount = loops;
  } else {
    o.loopCount = TakeFlagSwitch(text, 'L') ? 0 : 1;
  }

  o.parentWindow = TakeNumberSwitch(text, '#', 0);

  // /F: a frame rate, or a bare /F to play as fast as possible.
  Ratio rate = TakeRatioSwitch(text, 'F', {-1, -1});
  o.frameRateNumerator = rate.numerator;
  o.frameRateDenominator = rate.denominator;
  // Looked for even when a rate was taken, so in "/F25 /F" the bare switch wins and both are
  // removed.
  if (TakeFlagSwitch(text, 'F')) {
    o.frameRateNumerator = 0;
    o.frameRateDenominator = 0;
    o.openFlags |= UseFrameRate;
  }
  // A rate that was read has a denominator of at least 1, so -1 there means no /F with a number.
  if (rate.numerator != -1 && rate.denominator != -1) o.openFlags |= UseFrameRate;

  std::int32_t track = TakeNumberSwitch(text, 'T', 0);
  if (track != 0) {
    o.soundTrackId = static_cast<std::uint32_t>(track);
    o.openFlags |= UseTrack;
  }

  std::int32_t speed = TakeNumberSwitch(text, 'M', 0);
  if (speed != 0) {
    o.readSpeed = static_cast<std::uint32_t>(speed);
    o.openFlags |= UseReadSpeed;
  }

  std::int32_t buffer = TakeNumberSwitch(text, 'E', -1);
  // Unlike /T and /M, a 0 counts as given here; only -1 leaves the size automatic.
  if (buffer != -1) {
    o.readBufferSize = buffer;
    o.openFlags |= UseBufferSize;
  }

  o.disabledControls = static_cast<std::uint32_t>(TakeNumberSwitch(text, 'U', 0));

  std::uint32_t style = static_cast<std::uint32_t>(TakeNumberSwitch(text, 'I', 0));
  // /I102 gives 102 / 100 = 1, on top, and 102 % 100 = 2, the bare window.
  o.alwaysOnTop = style / 100 != 0;
  o.windowStyle = style % 100;

  o.useWaveOut = TakeFlagSwitch(text, 'Z');
  o.showSummary = TakeFlagSwitch(text, 'S');
  o.showStatusLine = TakeFlagSwitch(text, 'Q');
  o.playWithoutFocus = TakeFlagSwitch(text, 'J');
  o.blackBackground = TakeFlagSwitch(text, 'R');
  // Has to follow /I, because it replaces the style given there; alwaysOnTop is kept.
  if (o.blackBackground) o.windowStyle = 2;
  o.hideCursor = TakeFlagSwitch(text, 'C');

  if (TakeFlagSwitch(text, 'N')) o.openFlags |= NeverSkip;
  if (TakeFlagSwitch(text, 'G')) o.openFlags |= NoPrefill;
  if (TakeFlagSwitch(text, 'P')) o.openFlags |= Preload;
  if (TakeFlagSwitch(text, 'K')) o.openFlags |= NoThreads;

  // /A: scaling mode in the last two digits (7 at most), 100 more for gray-scale.
  std::uint32_t display = static_cast<std::uint32_t>(TakeNumberSwitch(text, 'A', 0));
  // Only a hundreds part of exactly 1 counts: /A103 is gray-scale with scaling mode 3, /A203 is
  // mode 3 alone.
  if (display / 100 == 1) o.openFlags |= Grayscale;
  std::uint32_t scaling = display % 100 < kScalingModeMax ? display % 100 : kScalingModeMax;
  o.openFlags = (o.openFlags & ~ScalingModeMask) | (scaling << ScalingModeShift);

  o.windowX = TakeNumberSwitch(text, 'X', kCentred);
  o.windowY = TakeNumberSwitch(text, 'Y', kCentred);

  Ratio width = TakeRatioSwitch(text, 'W', {0, 0});
  o.stretchWidthNumerator = width.numerator;
  o.stretchWidthDenominator = width.denominator;
  Ratio height = TakeRatioSwitch(text, 'H', {0, 0});
  o.stretchHeightNumerator = height.numerator;
  o.stretchHeightDenominator = height.denominator;

  o.screenWidth = screen.width;
  o.screenHeight = screen.height;

  std::uint32_t mode = static_cast<std::uint32_t>(TakeNumberSwitch(text, 'D', 0));
  DisplayModeRequest request;
  // The request is copied only after a successful look-up, so a bad /D keeps the real screen size
  // stored above.
  if (mode != 0 && LookUpDisplayMode(mode, request)) {
    o.displayFlags |= ChangeScreenMode;
    o.displayMode = request;
    o.screenWidth = static_cast<std::int32_t>(request.width);
    o.screenHeight = static_cast<std::int32_t>(request.height);
  }

  // Added with OR so that the ChangeScreenMode bit set for /D survives.
  o.displayFlags |= static_cast<std::uint32_t>(TakeNumberSwitch(text, 'B', 0));
}

bool CheckNameList(OptionString& text) {
  if (HasSwitchLeft(text)) return false;
  text.Trim();
  return !text.empty();
}

// Names are taken from a copy, so list stays whole. If one name empties the copy, loopCount keeps
// its meaning; with two names and /L3, playlistPasses becomes 3 and loopCount 1.
void SetUpPlaylist(const OptionString& list, PlayerOptions& options) {
  OptionString rest = list;
  OptionString first;
  TakeNextName(rest, first);
  if (rest.empty()) return;
  options.playlistPasses = options.loopCount;
  options.loopCount = 1;
}

OptionsVerdict ReadPlayerOptions(const OptionInputs& inputs, PlayerOptions& options, OptionString& names) {
  OptionsVerdict verdict;
  verdict.fault = BuildOptionString(names, inputs.embedded, inputs.commandLine, inputs.profile);
  if (verdict.fault != OptionTextFault::None) {
    // Nothing of a text that did not fit is taken: not a switch, not a name.
    options = PlayerOptions{};
    names.Assign({});
    return verdict;
  }
  TakePlayerSwitches(names, inputs.screen, options);
  // On this return options are already filled and names holds the leftover text; usable is still
  // false.
  if (!CheckNameList(names)) return verdict;
  SetUpPlaylist(names, options);
  verdict.usable = true;
  return verdict;
}

}  // namespace zarn::player
