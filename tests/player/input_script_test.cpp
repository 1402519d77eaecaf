/*
 * Drives the parser and the clock of scripted input with literal scripts. A script is parsed into
 * steps, each due at a frame or, with a plus sign, some milliseconds after the step before it. The
 * tests read the parsed steps back, then start a script at a chosen time and ask, with made-up
 * frames and times, which step is due.
 */
#include <gtest/gtest.h>

#include "player/input_script.h"

namespace zarn::player {
namespace {

TEST(PlayerInputScript, ReadsStepsByFrameAndByTime) {
  InputScript s;
  // A comma before the space and a space alone both separate steps, and blanks before the first
  // are skipped.
  ASSERT_TRUE(s.Parse(" 10:space, +500:enter +0:. 30:esc 31:f 32:blur 33:focus 34:close 35:left 36:right 37:period"));
  ASSERT_EQ(s.size(), 11u);
  EXPECT_FALSE(s.step(0).afterTime);
  EXPECT_EQ(s.step(0).when, 10u);
  EXPECT_EQ(s.step(0).character, static_cast<std::uint32_t>(' '));
  EXPECT_TRUE(s.step(1).afterTime);
  EXPECT_EQ(s.step(1).when, 500u);
  EXPECT_EQ(s.step(1).character, static_cast<std::uint32_t>('\r'));
  EXPECT_EQ(s.step(2).character, static_cast<std::uint32_t>('.'));
  EXPECT_EQ(s.step(3).character, 27u);
  EXPECT_EQ(s.step(4).character, static_cast<std::uint32_t>('f'));
  EXPECT_EQ(s.step(5).input, InjectedInput::FocusLost);
  EXPECT_EQ(s.step(6).input, InjectedInput::FocusGained);
  EXPECT_EQ(s.step(7).input, InjectedInput::Close);
  EXPECT_EQ(s.step(8).character, kKeyLeft);
  EXPECT_EQ(s.step(9).character, kKeyRight);
  EXPECT_EQ(s.step(10).character, static_cast<std::uint32_t>('.'));
}

TEST(PlayerInputScript, ReadsTheMouse) {
  InputScript s;
  ASSERT_TRUE(s.Parse("10:move:80:110 +200:click:0:119 +10:wheel:-2 11:wheel:3 12:space"));
  ASSERT_EQ(s.size(), 5u);
  const struct {
    InjectedPointer pointer;
    std::int32_t x, y;
  } expected[] = {{InjectedPointer::Move, 80, 110},
                  {InjectedPointer::Click, 0, 119},
                  {InjectedPointer::Wheel, -2, 0},
                  {InjectedPointer::Wheel, 3, 0},
                  {InjectedPointer::None, 0, 0}};
  for (std::uint32_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.step(i).pointer, expected[i].pointer);
    EXPECT_EQ(s.step(i).x, expected[i].x);
    EXPECT_EQ(s.step(i).y, expected[i].y);
  }
  EXPECT_TRUE(s.step(1).afterTime);
  EXPECT_EQ(s.step(1).when, 200u);
}

TEST(PlayerInputScript, RefusesWhatItCannotRead) {
  InputScript s;
  // One script object takes all of these in turn. In "10:esc junk" the first step is good, yet the
  // script must end up empty: a failed parse keeps no part of the text.
  for (const char* bad : {"space", "10space", "10:", "10:xy", ":esc", "+:esc", "99999999999:esc", "10:esc junk",
                          "10:move", "10:move:1", "10:move:1:", "10:click:a:2", "10:move:1:2:3", "10:move:-:2",
                          "10:wheel:", "10:wheel:1:2", "10:click:1234567:1", "10:drag:1:2"}) {
    EXPECT_FALSE(s.Parse(bad)) << bad;
    EXPECT_TRUE(s.empty()) << bad;
  }
  // No script at all is not a failure: null and blank text parse to zero steps.
  EXPECT_TRUE(s.Parse(nullptr));
  EXPECT_TRUE(s.Parse("  "));
  EXPECT_TRUE(s.empty());
  std::string many;
  // Each pass adds one valid step, so it is the count of 65 that is refused, not the text of a
  // step.
  for (int i = 0; i < 65; ++i) many += "1:a ";
  EXPECT_FALSE(s.Parse(many.c_str()));
}

TEST(PlayerInputScript, StepsFireInOrderWhenDue) {
  InputScript s;
  ASSERT_TRUE(s.Parse("+100:a 3:b +50:c"));
  s.Start(1000);
  EXPECT_EQ(s.Due(5, 1099), nullptr);  // the leading time step counts from the start
  // Started at 1000, the +100 step is due at 1100. Returning a step also uses it up, so the next
  // call looks at the step for frame 3.
  ASSERT_NE(s.Due(0, 1100), nullptr);
  EXPECT_EQ(s.Due(2, 5000), nullptr);  // frame steps wait for their frame, whatever the time
  const InputStep* b = s.Due(3, 5000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->character, static_cast<std::uint32_t>('b'));
  // The step for frame 3 fired at 5000, so +50 falls due at 5050; 5049 is one too early.
  EXPECT_EQ(s.Due(3, 5049), nullptr);  // counted from the step before
  ASSERT_NE(s.Due(3, 5050), nullptr);
  EXPECT_EQ(s.Due(100, 100000), nullptr);
}

}  // namespace
}  // namespace zarn::player
