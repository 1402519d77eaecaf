// The changed rectangles of a picture: the changed 16 x 16 cells boxed, then split
// where splitting saves the most area, into at most eight rectangles.
#include "core/accounting.h"
#include "core/movie.h"
#include "base/open_flags.h"

namespace zarn {

namespace {

// Turns the map of changed cells into a short list of pixel rectangles. GetChangedRects shrinks
// the whole picture to its changed cells, then keeps splitting the listed rectangle whose split
// saves the most area, with BestSplit comparing a vertical and a horizontal halving made by
// TrySplit. The search runs in unscaled luma coordinates; sorting, doubling and clipping come
// last. The result is kept in movie->picture, where a count of -1 means it has not been worked out
// yet.
bool RowHasChange(const ChangedMapView& map, std::uint32_t row, std::uint32_t firstColumn, std::uint32_t endColumn) {
  const std::uint8_t* cells = map.cells + std::size_t{row} * map.stride;
  for (std::uint32_t c = firstColumn; c < endColumn; ++c) {
    if (cells[c]) return true;
  }
  return false;
}

bool ColumnHasChange(const ChangedMapView& map, std::uint32_t column, std::uint32_t firstRow, std::uint32_t endRow) {
  for (std::uint32_t r = firstRow; r < endRow; ++r) {
    if (map.cells[std::size_t{r} * map.stride + column]) return true;
  }
  return false;
}

// Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits.
std::uint64_t Area(const ChangedRect& r) { return std::uint64_t{r.width} * r.height; }

// Splits at `at` pixels (from the left when vertical, else from the top), shrinks both
// halves and answers the area saved.
std::uint64_t TrySplit(const ChangedMapView& map, const ChangedRect& rect, bool vertical, std::uint32_t at,
                       ChangedRect* first, ChangedRect* second) {
  ChangedRect a = rect;
  ChangedRect b = rect;
  if (vertical) {
    a.width = at;
    b.x = rect.x + at;
    b.width = rect.width - at;
  } else {
    a.height = at;
    b.y = rect.y + at;
    b.height = rect.height - at;
  }
  // In a 64 x 64 rectangle with only two opposite corner cells changed, each half shrinks to 16 x
  // 16, so 512 of 4096 pixels are kept and the saving is 3584.
  std::uint64_t kept = 0;
  if (ShrinkToChanged(map, &a)) {
    kept += Area(a);
  } else {
    // ShrinkToChanged leaves the rectangle untouched when it fails, so the empty half is cleared
    // here.
    a = ChangedRect{};
  }
  if (ShrinkToChanged(map, &b)) {
    kept += Area(b);
  } else {
    b = ChangedRect{};
  }
  *first = a;
  *second = b;
  const std::uint64_t whole = Area(rect);
  return whole > kept ? whole - kept : 0;
}

// The halves and the saving describe rect as it was when Consider last ran; after rect changes,
// Consider must run again.
struct Candidate {
  ChangedRect rect;
  ChangedRect first, second;
  std::uint64_t saving;
};

void Consider(const ChangedMapView& map, Candidate* c) {
  c->saving = BestSplit(map, c->rect, &c->first, &c->second);
}

}  // namespace

bool ShrinkToChanged(const ChangedMapView& map, ChangedRect* rect) {
  const std::uint32_t c0 = rect->x / 16;
  // End column and end row are exclusive.
  const std::uint32_t c1 = (rect->x + rect->width) / 16;
  const std::uint32_t r0 = rect->y / 16;
  const std::uint32_t r1 = (rect->y + rect->height) / 16;
  std::uint32_t top = r0;
  while (top < r1 && !RowHasChange(map, top, c0, c1)) ++top;
  if (top == r1) return false;
  // Row top is known to hold a change, so the upward search can stop there untested.
  std::uint32_t bottom = r1 - 1;
  while (bottom > top && !RowHasChange(map, bottom, c0, c1)) --bottom;
  std::uint32_t left = c0;
  while (left < c1 && !ColumnHasChange(map, left, top, bottom + 1)) ++left;
  std::uint32_t right = c1 - 1;
  while (right > left && !ColumnHasChange(map, right, top, bottom + 1)) --right;
  *rect = ChangedRect{left * 16, top * 16, (right + 1 - left) * 16, (bottom + 1 - top) * 16};
  return true;
}

std::uint32_t BestSplit(const ChangedMapView& map, const ChangedRect& rect, ChangedRect* first, ChangedRect* second) {
  std::uint64_t best = 0;
  bool found = false;
  if (rect.width >= 32) {
    // Half the width, rounded up to a whole cell: 48 gives 32 and leaves 16. From 32 up, both
    // halves are non-empty.
    const std::uint32_t a = (rect.width / 2 + 15) & ~15u;
    best = TrySplit(map, rect, true, a, first, second);
    found = true;
  }
  if (rect.height >= 32) {
    const std::uint32_t b = (rect.height / 2 + 15) & ~15u;
    ChangedRect top{};
    ChangedRect rest{};
    const std::uint64_t saving = TrySplit(map, rect, false, b, &top, &rest);
    // On a tie the vertical split stays; if none was tried, this one is taken even with no saving,
    // so the outputs are filled.
    if (!found || saving > best) {
      best = saving;
      *first = top;
      *second = rest;
      found = true;
    }
  }
  if (!found) return 0;
  return best > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(best);
}

std::uint32_t GetChangedRects(Movie* movie, std::uint32_t displayFlags) {
  if (!movie) return 0;
  if (displayFlags & DrawsInPlace) return 0;
  if (!((displayFlags | movie->openFlags) & NeverSkip) && movie->picture.copySkipped) return 0;
  // Zero is a valid stored answer too.
  if (movie->picture.changedRectCount != -1) return static_cast<std::uint32_t>(movie->picture.changedRectCount);

  const ChangedMapView map{movie->picture.changedBlocks, movie->picture.changedBlocksStride,
                           movie->picture.lumaRows / 16};
  Candidate list[kMaxChangedRects];
  std::uint32_t count = 0;
  ChangedRect whole{0, 0, movie->picture.lumaPitch, movie->picture.lumaRows};
  if (ShrinkToChanged(map, &whole)) {
    list[0].rect = whole;
    count = 1;
    // A stretched presentation gets the single bounding box.
    if (!(displayFlags & PresentStretches)) {
      Consider(map, &list[0]);
      while (count < kMaxChangedRects) {
        // The value count marks that no split saves anything, which ends the loop.
        std::uint32_t pick = count;
        std::uint64_t most = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
          if (list[i].saving > most) {
            most = list[i].saving;
            pick = i;
          }
        }
        if (pick == count) break;
        const ChangedRect second = list[pick].second;
        // The first half takes its parent's slot and the second is appended. The parent was
        // already shrunk, so its outer edges hold changes and neither half is empty.
        list[pick].rect = list[pick].first;
        list[count].rect = second;
        ++count;
        if (count == kMaxChangedRects) break;
        Consider(map, &list[pick]);
        Consider(map, &list[count - 1]);
      }
    }
  }

  // Top to bottom, then left to right; scaled as the last conversion was, and clipped
  // to the picture.
  const std::uint32_t mode = ScalingModeOf(movie->picture.lastCopyFlags);
  const bool doubleX = mode == 3 || mode == 4 || mode == 5;
  const bool doubleY = mode == 1 || mode == 2 || mode == 4 || mode == 5;
  bool taken[kMaxChangedRects] = {};
  std::uint32_t out = 0;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint32_t pick = 0;
    std::uint64_t lowest = ~std::uint64_t{0};
    for (std::uint32_t i = 0; i < count; ++i) {
      // Row first, then column: y 32, x 48 gives 2097200. The order holds while x stays below
      // 65536.
      const std::uint64_t key = std::uint64_t{list[i].rect.y} * 65536 + list[i].rect.x;
      if (!taken[i] && key < lowest) {
        lowest = key;
        pick = i;
      }
    }
    taken[pick] = true;
    ChangedRect r = list[pick].rect;
    if (doubleX) {
      r.x *= 2;
      r.width *= 2;
    }
    if (doubleY) {
      r.y *= 2;
      r.height *= 2;
    }
    // This test must precede the clipping, whose unsigned subtractions would otherwise wrap.
    if (r.x >= movie->picture.width || r.y >= movie->picture.height) continue;  // nothing of it is in the picture
    if (r.width > movie->picture.width - r.x) r.width = movie->picture.width - r.x;
    if (r.height > movie->picture.height - r.y) r.height = movie->picture.height - r.y;
    movie->picture.changedRects[out++] = r;
  }
  movie->picture.changedRectCount = static_cast<std::int32_t>(out);
  return out;
}

}  // namespace zarn
