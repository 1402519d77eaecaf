#include "io/reader_timing.h"

#include "base/milli_timer.h"
#include "platform/threads.h"

namespace zarn::reader_detail {

namespace {

// The debt stays a signed 32-bit count; a clock that jumps must not wrap it around.
std::int32_t ClampDebt(std::int64_t debt) {
  if (debt > INT32_MAX) return INT32_MAX;
  if (debt < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(debt);
}

}  // namespace

void YieldSlice(StreamReader* reader) {
  if (reader->YieldHook) {
    reader->YieldHook(reader->hookContext);
  } else {
    platform::SleepMilliseconds(0);
  }
}

void ImitateSpeed(StreamReader* reader, std::uint32_t count, std::uint32_t began) {
  if (reader->simulatedSpeed == 0) return;
  auto needed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * 1000u / reader->simulatedSpeed);
  std::uint32_t now = ReadMilliseconds();
  // How much longer the imitated device would still take (negative: it would be done).
  auto owedNow = static_cast<std::int32_t>(began + needed - now);
  reader->speedDebt = ClampDebt(static_cast<std::int64_t>(reader->speedDebt) + owedNow);
  while (reader->speedDebt > 0) {
    std::uint32_t mark = ReadMilliseconds();
    const auto owed = static_cast<std::uint32_t>(reader->speedDebt);
    std::uint32_t waited = 0;
    while (waited < owed) {
      YieldSlice(reader);
      waited = ReadMilliseconds() - mark;
    }
    reader->speedDebt = ClampDebt(static_cast<std::int64_t>(reader->speedDebt) - waited);
  }
}

}  // namespace zarn::reader_detail
