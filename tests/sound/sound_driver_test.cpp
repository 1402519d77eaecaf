// Installing the sound driver: the replacement rule, and the driver's whole audio length.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/sound_driver.h"
#include "sound/sound_driver_table.h"
#include "sound/sound_output.h"
#include "tests/support/sound_test_driver.h"

namespace zarn {
namespace {

// The tests tell the two openers apart by address alone, since both have the same body and result.
std::uint32_t OpenA(SoundOutput*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
std::uint32_t OpenB(SoundOutput*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 1; }
// Shared by the three installers below. It outlives a single test, so a test that checks it sets
// it to 0 first.
int g_calls = 0;
OpenSoundOutputFn InstallerA(void*) {
  ++g_calls;
  return OpenA;
}
OpenSoundOutputFn InstallerB(void*) {
  ++g_calls;
  return OpenB;
}
// Returning null is how an installer reports that it has no driver to offer; the call is still
// counted.
OpenSoundOutputFn FailingInstaller(void*) {
  ++g_calls;
  return nullptr;
}

// Works on a local SoundInstallation, so the process-wide one keeps its driver and its count of
// opened outputs.
TEST(InstallSoundDriver, ADriverCanBeExchangedOnlyUntilAnOutputOpens) {
  SoundInstallation s;
  g_calls = 0;
  EXPECT_EQ(InstallSoundDriverInto(s, nullptr, nullptr), 0u);
  EXPECT_EQ(InstallSoundDriverInto(s, FailingInstaller, nullptr), 0u);  // nothing installed yet
  EXPECT_EQ(InstallSoundDriverInto(s, InstallerA, nullptr), 1u);
  EXPECT_EQ(s.open, OpenA);
  EXPECT_EQ(InstallSoundDriverInto(s, InstallerB, nullptr), 1u);  // no output yet: replaced
  EXPECT_EQ(s.open, OpenB);
  EXPECT_EQ(InstallSoundDriverInto(s, FailingInstaller, nullptr), 1u);  // a failure keeps the previous
  EXPECT_EQ(s.open, OpenB);
  // Five installs so far but four calls: the null installer of the first one has nothing to call.
  EXPECT_EQ(g_calls, 4);

  InstallSoundDriverInto(s, InstallerA, nullptr);
  // Set by hand in place of a real open. From here on only the installer already in force is
  // accepted.
  s.openedOutputs = 1;
  EXPECT_EQ(InstallSoundDriverInto(s, InstallerA, nullptr), 1u);  // the same one again
  EXPECT_EQ(InstallSoundDriverInto(s, InstallerB, nullptr), 0u);  // a different one
  EXPECT_EQ(s.open, OpenA);
  EXPECT_EQ(s.installer, InstallerA);
  // The four from above, InstallerA before the output opened and InstallerA after it: repeating
  // the same installer calls it again.
  EXPECT_EQ(g_calls, 6);  // the refused installer was never called
}

TEST(InstallSoundDriver, TheProcessInstallationCountsOpenedOutputs) {
  test::ScriptedSoundDriver driver;
  ASSERT_TRUE(driver.Install());
  EXPECT_EQ(InstalledSoundOutput() != nullptr, true);
  // The count belongs to the whole process and may already have been raised by another test, so
  // the check is relative to this value.
  const std::uint32_t before = OpenedSoundOutputCount();
  CountOpenedSoundOutput();
  EXPECT_EQ(OpenedSoundOutputCount(), before + 1);
  EXPECT_TRUE(driver.Install());                      // the same installer stays welcome
  EXPECT_EQ(InstallSoundDriver(InstallerA, nullptr), 0u);  // another one does not
  EXPECT_NE(InstalledSoundOutput(), OpenA);
}

TEST(SoundOutput, TheMoviesWholeAudioLength) {
  // 44100 Hz 16-bit mono for 2064 frames at 15 fps.
  EXPECT_EQ(TotalAudioBytes(88200, 2064, 15, 1), 88200u * 2064 / 15);
  // The frame rate is a fraction, here 30000/1001. Thirty frames last 1.001 seconds, and 88288.2
  // bytes are cut to 88288.
  EXPECT_EQ(TotalAudioBytes(88200, 30, 30000, 1001), static_cast<std::uint32_t>(88200ull * 30 * 1001 / 30000));
  // A rate numerator of 0 would be the divisor, so the length is given as 0.
  EXPECT_EQ(TotalAudioBytes(88200, 30, 0, 1), 0u);
  // Lengths beyond 32 bits saturate instead of wrapping round to short ones.
  EXPECT_EQ(TotalAudioBytes(176400, 0xFFFFFFFFu, 1, 1), 0xFFFFFFFFu);
  // The product of these three factors is close to 2^96, too large even for 64 bits, and must
  // still end at the limit.
  EXPECT_EQ(TotalAudioBytes(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(TotalAudioBytes(176400, 100000, 1, 1), 0xFFFFFFFFu);
  // The product 17640000000 passes 32 bits but the quotient does not: the limit applies to the
  // result, not to the step before the division. At one frame per second, as above, the same
  // product is the result and saturates.
  EXPECT_EQ(TotalAudioBytes(176400, 100000, 30, 1), 588000000u);
}

// Taking the flag also clears it, so one raise is reported by exactly one take.
TEST(SoundOutput, TheUnderrunFlagIsRaisedAndTakenOnce) {
  SoundOutput sound{};
  EXPECT_FALSE(TakeUnderrun(&sound));
  RaiseUnderrun(&sound);
  EXPECT_EQ(sound.underrunFlag, 1u);
  EXPECT_TRUE(TakeUnderrun(&sound));
  EXPECT_FALSE(TakeUnderrun(&sound));
}

std::uint32_t ReadyNever(SoundOutput*) { return 0; }
void CloseNothing(SoundOutput*) {}
std::uint32_t UnplayedNone(SoundOutput*) { return 0; }

TEST(SoundDriverTable, BeginClearsTheWholeRecordAndFillsItFromTheTable) {
  struct State {
    std::uint32_t a;
    std::uint64_t b;
  };
  const SoundDriverTable table = {.name = "table test",
                                  .ops = {.Ready = ReadyNever,
                                          .GetWriteRegion = nullptr,
                                          .Commit = nullptr,
                                          .SetVolume = nullptr,
                                          .SetPan = nullptr,
                                          .Pause = nullptr,
                                          .Enable = nullptr,
                                          .Close = CloseNothing,
                                          .Refresh = nullptr},
                                  .stateBytes = SoundStateBytes<State>(),
                                  .playOut = {.Unplayed = UnplayedNone, .PlayOut = nullptr}};
  SoundOutput sound;
  // With a nonzero pattern in every byte, a field that BeginSoundOutput leaves untouched shows up
  // in the checks below.
  std::memset(&sound, 0xA5, sizeof sound);  // what an earlier output left behind
  State* state = BeginSoundOutput<State>(&sound, table);
  // The state lives inside the record itself, at the start of driverState, so there is no separate
  // allocation to free.
  ASSERT_EQ(static_cast<void*>(state), static_cast<void*>(sound.driverState));
  EXPECT_EQ(sound.ops.Ready, ReadyNever);
  EXPECT_EQ(sound.ops.Close, CloseNothing);
  EXPECT_EQ(sound.ops.GetWriteRegion, nullptr);
  EXPECT_EQ(sound.ops.Refresh, nullptr);
  EXPECT_EQ(sound.playOut.Unplayed, UnplayedNone);
  EXPECT_EQ(sound.playOut.PlayOut, nullptr);
  // The OR is 0 only if each of the five fields is 0.
  EXPECT_EQ(sound.coreChunkBytes | sound.underrunFlag | sound.enabled | sound.soundLatency | sound.speedFactor, 0u);
  // Runs over the full array and not just the bytes State needs, as the unused rest must be
  // cleared too.
  for (unsigned char byte : sound.driverState) ASSERT_EQ(byte, 0);

  // A table that claims more state than the record holds opens nothing.
  SoundDriverTable tooLarge = table;
  // One byte over the capacity, the smallest size that has to be refused.
  tooLarge.stateBytes = kSoundDriverStateBytes + 1;
  std::memset(&sound, 0xA5, sizeof sound);
  EXPECT_EQ(BeginSoundOutput(&sound, tooLarge), nullptr);
  // A refusal still clears the record, so a caller that looks at ops finds null and not a stale
  // pointer.
  EXPECT_EQ(sound.ops.Ready, nullptr);
  EXPECT_EQ(sound.driverState[0], 0);
}

}  // namespace
}  // namespace zarn
