// Conversions on contexts of their own run on two threads at once: each keeps its own
// tables (a different 16-bit layout, one chroma exchange), cursors and votes.
#include <gtest/gtest.h>

#include <thread>

#include "convert/drivers.h"
#include "convert/surface_format.h"
#include "tests/convert/harness.h"

namespace zarn::test {
namespace {

// Runs two conversion jobs in parallel, each on its own context and surface, and compares both
// results with the reference model after the threads have joined. The picture is the only data
// they share, and it is const.
class ContextThreads : public ConversionTest {};

TEST_F(ContextThreads, ConversionsOnTwoContextsRunAtOnce) {
  const TestPicture pic = MakePicture(64, 48, 3);
  ConversionContext* other = CreateConversionContext();
  ASSERT_NE(other, nullptr);
  struct Job {
    ConversionContext* context;
    std::uint32_t flags;
    Surface out{48, 64 * 4, 0};
  };
  // The second job doubles the height, so its 24 source rows fill all 48 rows of the surface.
  Job jobs[2] = {{ctx, Rgb565 | CopyChromaSwapped}, {other, Rgb555 | ScalingModeFlags(ScaleDoubleHeight)}};
  auto run = [&pic](Job* job) {
    const std::uint32_t format = job->flags & SurfaceFormatMask;
    for (int i = 0; i < 20; ++i) {
      // Tables are prepared again in each of the 20 rounds, so table building overlaps with the
      // other thread's work as well as pixel conversion.
      PrepareColourTables(*job->context, format);
      familyEntries[Family16].convertFrame(
          *job->context, ConversionTarget{job->out.Start(false), 0, 0, job->out.stride},
          ConversionSource{pic.planes.data(), pic.lumaPitch, pic.lumaRows, nullptr, 0, 0, pic.width, 24}, job->flags);
    }
  };
  std::thread first(run, &jobs[0]), second(run, &jobs[1]);
  first.join();
  second.join();
  for (Job& job : jobs) {
    Surface expected(48, 64 * 4, 0);
    ReferenceConvertFrame(expected.Start(false), 0, 0, expected.stride, pic, 0, 0, pic.width, 24, job.flags, false,
                          {job.context->tables.hasVectorUnit, false});
    EXPECT_EQ(FirstDifference(expected, job.out), "") << job.flags;
  }
  DestroyConversionContext(other);
}

}  // namespace
}  // namespace zarn::test
