/*
 * Checks that a default-constructed reader has nothing buffered.
 */
#include <gtest/gtest.h>

#include "io/service.h"
#include "io/stream_reader.h"

TEST(StreamReader, StartsCleared) {
  zarn::StreamReader reader;
  EXPECT_EQ(reader.buffered, 0u);
}
