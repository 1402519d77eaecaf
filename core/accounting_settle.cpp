// Settling the open measurements before a report, a wait, a pause or the close.
#include "core/movie.h"
#include "core/movie_internal.h"

namespace zarn::movie_detail {

void SettleStatistics(Movie* m, std::uint32_t now) {
  // From the end of the last decode to now: the caller's conversion and presentation.
  if (m->blitPending) {
    m->blitTime += now - m->decodeEnd;
    m->blitPending = 0;
  }
  // From the start of the last decode to now: one frame's time, kept when it is among
  // the two slowest. The frame is the one current when this is settled.
  if (m->frameTimePending) {
    const std::uint32_t d = now - m->frameStartTime;
    m->frameTimePending = 0;
    if (d > m->slowestTime) {
      m->secondSlowestTime = m->slowestTime;
      m->secondSlowestFrame = m->slowestFrame;
      m->slowestTime = d;
      m->slowestFrame = m->currentFrame;
    } else if (d > m->secondSlowestTime) {
      m->secondSlowestTime = d;
      m->secondSlowestFrame = m->currentFrame;
    }
  }
}

}  // namespace zarn::movie_detail
