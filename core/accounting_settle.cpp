// Settling the open measurements before a report, a wait, a pause or the close.
#include "core/movie.h"
#include "core/movie_internal.h"

namespace zarn::movie_detail {

void SettleStatistics(Movie* m, std::uint32_t now) {
  // From the end of the last decode to now: the caller's conversion and presentation.
  if (m->accounts.decodeEnd) {
    m->accounts.blitTime += now - m->accounts.decodeEnd;
    m->accounts.decodeEnd = 0;
  }
  // From the start of the last decode to now: one frame's time, kept when it is among
  // the two slowest. The frame is the one current when this is settled.
  if (m->accounts.frameStartTime) {
    const std::uint32_t d = now - m->accounts.frameStartTime;
    m->accounts.frameStartTime = 0;
    if (d > m->accounts.slowestTime) {
      m->accounts.secondSlowestTime = m->accounts.slowestTime;
      m->accounts.secondSlowestFrame = m->accounts.slowestFrame;
      m->accounts.slowestTime = d;
      m->accounts.slowestFrame = m->schedule.currentFrame;
    } else if (d > m->accounts.secondSlowestTime) {
      m->accounts.secondSlowestTime = d;
      m->accounts.secondSlowestFrame = m->schedule.currentFrame;
    }
  }
}

}  // namespace zarn::movie_detail
