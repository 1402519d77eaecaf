// The first pass's notes: what the writer writes reads back, and every other text is
// refused with the line that is wrong.
#include <gtest/gtest.h>

#include <string>

#include "encoder/video/first_pass_notes.h"

namespace zarn::encoder {
namespace {

// The first line with its newline is 17 characters long, which the refusal cases rely on when they
// cut it off with substr(17) to keep only the picture line.
const std::string kHeader = "zrn first pass 1\npicture 640x480 rate 30000/1001\n";

TEST(FirstPassNotes, WhatIsWrittenReadsBack) {
  std::string text = FirstPassHeader(640, 480, 30000, 1001);
  EXPECT_EQ(text, kHeader);
  // A common key frame, then a small lambda with no bits and no cost, then large values in each
  // number: 1u << 30 is 1073741824 bits, which must come back to the last digit.
  const FirstPassFrame frames[] = {{true, 23.5f, 120000, 340000}, {false, 0.05f, 0, 0}, {false, 20000, 1u << 30, 1e9}};
  for (std::uint32_t k = 0; k < 3; ++k) text += FirstPassLine(k, frames[k]);
  FirstPassNotes notes;
  std::string error;
  ASSERT_TRUE(ReadFirstPassNotes(text, &notes, &error)) << error;
  EXPECT_EQ(notes.width, 640u);
  EXPECT_EQ(notes.height, 480u);
  EXPECT_EQ(notes.rateNumerator, 30000u);
  EXPECT_EQ(notes.rateDenominator, 1001u);
  ASSERT_EQ(notes.frames.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(notes.frames[k].key, frames[k].key);
    // Lambda is held to a relative error, so 0.05 may be off by 5e-7 and 20000 by 0.2, while the
    // bits must match exactly and the cost to within 0.1.
    EXPECT_NEAR(notes.frames[k].lambda, frames[k].lambda, 1e-5 * frames[k].lambda);
    EXPECT_EQ(notes.frames[k].bits, frames[k].bits);
    EXPECT_NEAR(notes.frames[k].complexity, frames[k].complexity, 0.1);
  }
}

TEST(FirstPassNotes, EveryOtherTextIsRefused) {
  const std::string frame0 = "frame 0 key lambda 20.5 bits 1000 cost 50.0\n";
  struct Case {
    std::string text;
    const char* line;  // where the error is
  };
  const Case cases[] = {
      {"", "line 0"},
      {"ZRNi", "line 1"},
      {"zrn first pass 2\n" + kHeader.substr(17) + frame0, "line 1"},
      {"zrn first pass 1\npicture 0x480 rate 30/1\n" + frame0, "line 2"},
      {"zrn first pass 1\npicture 640x99999 rate 30/1\n" + frame0, "line 2"},
      {"zrn first pass 1\npicture 640x480 rate 30/0\n" + frame0, "line 2"},
      {"zrn first pass 1\npicture 640x480\n" + frame0, "line 2"},
      {kHeader, "line 3"},                                              // no frames
      {kHeader + "frame 0 key lambda 20.5 bits 1000 cost 50.0", "line 3"},  // no newline
      {kHeader + "frame 1 key lambda 20.5 bits 1000 cost 50.0\n", "line 3"},
      {kHeader + frame0 + frame0, "line 4"},
      {kHeader + "frame 0 key lambda 0 bits 1000 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 key lambda -3 bits 1000 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 key lambda nan bits 1000 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 key lambda 1e300 bits 1000 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 key lambda 2000000 bits 1000 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 key lambda 20.5 bits 99999999999999999999999 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 gold lambda 20.5 bits 1000 cost 50.0\n", "line 3"},
      {kHeader + "frame 0 key lambda 20.5 bits 1000 cost 50.0 more\n", "line 3"},
      {kHeader + "frame 0 key lambda 20.5 bits 1000\n", "line 3"},
  };
  for (const Case& c : cases) {
    FirstPassNotes notes;
    std::string error;
    EXPECT_FALSE(ReadFirstPassNotes(c.text, &notes, &error)) << c.text;
    // Searching backwards from position 0 can match only there, so the message has to begin with
    // the line's name.
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.text << " -> " << error;
    // A refusal leaves no frames behind, even when frame 0 was good and the line after it was
    // wrong.
    EXPECT_TRUE(notes.frames.empty());
  }
}

}  // namespace
}  // namespace zarn::encoder
