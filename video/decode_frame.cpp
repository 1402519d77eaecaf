// The frame driver: finds where each plane's bit stream starts and decodes the planes
// in order (alpha, luma, Cr, Cb) into the current picture buffer.
#include "video/decode_frame.h"

#include "video/bit_reader.h"
#include "video/decode_plane.h"
#include "video/decode_workers.h"

namespace zarn {

namespace {

// No picture data is this large; capping the size keeps every offset sum inside 32 bits.
constexpr std::uint32_t kMaxVideoBytes = 0x7FFFFFF0u;

std::uint32_t WordAt(const std::uint8_t* data, std::uint32_t offset) {
  return std::uint32_t{data[offset]} | std::uint32_t{data[offset + 1]} << 8 |
         std::uint32_t{data[offset + 2]} << 16 | std::uint32_t{data[offset + 3]} << 24;
}

// A section count at offset (it includes its own four bytes); 0 when the count or the
// section it describes does not lie inside the data.
std::uint32_t SectionBytes(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset) {
  if (size - offset < 4) return 0;
  const std::uint32_t count = WordAt(data, offset);
  return count >= 4 && count <= size - offset ? count : 0;
}

// Decodes the plane starting at offset start; its bits should end by offset limit (its
// section's end, or the data's). Returns the reader's word pointer after the plane.
std::uint32_t DecodeFrom(const std::uint8_t* data, std::uint32_t size, std::uint32_t start, std::uint32_t limit,
                         const PlaneTarget& plane, const ValueStreamBuffers& buffers, bool early,
                         VideoChecks* checks) {
  VideoBitReader reader(data, size, start);
  DecodePlane(reader, plane, buffers, early, checks);
  if (checks != nullptr && std::uint64_t{reader.Position()} * 8 - reader.Available() > std::uint64_t{limit} * 8) {
    ++checks->readPastEnd;
  }
  return reader.Position();
}

// The planes of a frame whose sections are all in order (the luma length word, when
// there is one, is sound and the luma plane starts inside the data), read on the
// workers: the luma plane (followed by the chroma planes in an early revision, whose
// chroma starts where the luma ends), the chroma planes from the luma section's end,
// and the alpha plane. Returns where the plane-by-plane decoding would say it ended.
std::uint32_t DecodeOnWorkers(DecodeWorkers* workers, const std::uint8_t* data, std::uint32_t size,
                              const ValueStreamBuffers& buffers, bool early, const PlaneTarget& luma,
                              std::uint32_t lumaStart, std::uint32_t lumaSectionEnd, const PlaneTarget* chroma,
                              std::uint32_t chromaCount, const PlaneTarget* alpha, std::uint32_t alphaStart) {
  PlaneTask tasks[3] = {};
  tasks[0].planes[0] = {luma, lumaStart, false};
  tasks[0].count = 1;
  PlaneTask& chromaTask = early ? tasks[0] : tasks[1];
  const bool chromaFits = early || lumaSectionEnd < size;
  for (std::uint32_t k = 0; chromaFits && k < chromaCount; ++k) {
    const bool follows = early || k > 0;
    chromaTask.planes[chromaTask.count++] = {chroma[k], follows ? 0 : lumaSectionEnd, follows};
  }
  if (alpha != nullptr) {
    tasks[2].planes[0] = {*alpha, alphaStart, false};
    tasks[2].count = 1;
  }
  DecodePlanesOnWorkers(workers, data, size, tasks, 3, buffers, early);
  if (early) return tasks[0].end;  // the last plane the luma task read
  return tasks[1].count > 0 ? tasks[1].end : lumaSectionEnd;
}

}  // namespace

const std::uint8_t* DecodeVideoFrame(const VideoPictures& pictures, const CodedVideoFrame& frame,
                                     const ValueStreamBuffers& buffers, VideoChecks* checks, DecodeWorkers* workers) {
  // Every frame is decoded the same way (whatever frame.keyFrame says); frames follow
  // their key frame in order.
  const PlaneSet& current = pictures.current;
  const PlaneSet& reference = pictures.reference;
  std::uint8_t* const changedMap = pictures.changedMap;
  std::uint8_t* const currentAlpha = pictures.currentAlpha;
  const std::uint8_t* const referenceAlpha = pictures.referenceAlpha;
  const std::uint32_t lumaPitch = pictures.lumaPitch, lumaRows = pictures.lumaRows;
  const std::uint32_t frameWidth = pictures.frameWidth, frameHeight = pictures.frameHeight;
  const OpenFlags workingFlags = frame.workingFlags, headerFlags = frame.headerFlags;
  const std::uint8_t* data = frame.data;
  const std::uint32_t size = data == nullptr ? 0 : (frame.size < kMaxVideoBytes ? frame.size : kMaxVideoBytes);
  const bool early = (workingFlags & EarlyRevision) != 0;

  // Decoded areas: whole 8x8 blocks inside whole 16x16 ChangedMap cells of the buffers.
  const std::uint32_t pitch16 = lumaPitch & ~15u, rows16 = lumaRows & ~15u;
  const std::uint32_t lumaWidth = frameWidth >= pitch16 ? pitch16 : (frameWidth + 7) & ~7u;
  const std::uint32_t lumaHeight = frameHeight >= rows16 ? rows16 : (frameHeight + 7) & ~7u;
  PlaneTarget luma{};
  luma.pitch = lumaPitch;
  luma.rows = lumaRows;
  luma.width = lumaWidth;
  luma.height = lumaHeight;
  luma.scale = 1;
  luma.changedMap = changedMap;
  luma.changedMapStride = lumaPitch / 16;

  PlaneTarget chroma = luma;
  chroma.pitch = lumaPitch / 2;
  chroma.rows = lumaRows / 2;
  chroma.width = pitch16 / 2;
  chroma.height = rows16 / 2;
  chroma.scale = 2;
  std::uint8_t* const currentPlanes[2] = {current.firstChroma, current.secondChroma};
  const std::uint8_t* const referencePlanes[2] = {reference.firstChroma, reference.secondChroma};
  const bool decodeAlpha = (headerFlags & HasAlpha) && (workingFlags & HasAlpha) && currentAlpha != nullptr &&
                           changedMap != nullptr;
  const bool gray = (workingFlags & Grayscale) != 0;

  // The workers read the planes side by side when every plane has a reference buffer
  // of its own (and, with alpha, they have room for it).
  auto apart = [](const std::uint8_t* c, const std::uint8_t* r) { return c == nullptr || (r != nullptr && r != c); };
  const bool onWorkers = workers != nullptr && checks == nullptr && apart(current.luma, reference.luma) &&
                         (gray || (apart(currentPlanes[0], referencePlanes[0]) &&
                                   apart(currentPlanes[1], referencePlanes[1]))) &&
                         (!decodeAlpha || (apart(currentAlpha, referenceAlpha) && DecodeWorkersTakeAlpha(workers)));

  PlaneTarget alpha = luma;
  std::uint32_t alphaStart = 0;
  bool alphaWaiting = false;  // kept for the workers until the luma plane is known to start
  // The alpha plane, decoded now (at once, or by the workers with the other planes).
  auto decodeAlphaNow = [&] {
    if (!alphaWaiting) return;
    alphaWaiting = false;
    DecodeFrom(data, size, alphaStart, size, alpha, buffers, early, nullptr);
  };

  std::uint32_t p = 0;
  if (headerFlags & HasAlpha) {
    const std::uint32_t count = SectionBytes(data, size, p);
    if (count == 0) {
      CountCheck(checks, &VideoChecks::badSection);
      return data + p;
    }
    if (decodeAlpha) {
      alpha.current = currentAlpha;
      alpha.reference = referenceAlpha != nullptr ? referenceAlpha : currentAlpha;
      alpha.separateReference = alpha.reference != alpha.current;
      alphaStart = p + 4;
      if (onWorkers) alphaWaiting = true;
      else DecodeFrom(data, size, alphaStart, p + count, alpha, buffers, early, checks);
    }
    p += count;
  }

  std::uint32_t lumaStart = p, next = 0;
  if (!early) {
    const std::uint32_t count = SectionBytes(data, size, p);
    if (count == 0) {
      CountCheck(checks, &VideoChecks::badSection);
      decodeAlphaNow();
      return data + p;
    }
    lumaStart = p + 4;
    next = p + count;
  }
  if (lumaStart >= size) CountCheck(checks, &VideoChecks::planeOutsideData);
  if (lumaStart >= size || current.luma == nullptr || changedMap == nullptr) {
    decodeAlphaNow();
    return data + lumaStart;
  }
  luma.current = current.luma;
  luma.reference = reference.luma != nullptr ? reference.luma : current.luma;
  luma.separateReference = luma.reference != luma.current;

  if (onWorkers) {
    PlaneTarget chromaPlanes[2];
    std::uint32_t chromaCount = 0;
    for (int k = 0; !gray && k < 2 && currentPlanes[k] != nullptr; ++k) {
      chromaPlanes[k] = chroma;
      chromaPlanes[k].current = currentPlanes[k];
      chromaPlanes[k].reference = referencePlanes[k];
      chromaPlanes[k].separateReference = true;
      ++chromaCount;
    }
    const std::uint32_t end = DecodeOnWorkers(workers, data, size, buffers, early, luma, lumaStart, next,
                                              chromaPlanes, chromaCount, alphaWaiting ? &alpha : nullptr, alphaStart);
    return data + (end < size ? end : size);
  }

  const std::uint32_t lumaEnd = DecodeFrom(data, size, lumaStart, early ? size : next, luma, buffers, early, checks);
  if (early) next = lumaEnd;
  if (gray) return data + (next < size ? next : size);

  for (int k = 0; k < 2; ++k) {
    if (next >= size) CountCheck(checks, &VideoChecks::planeOutsideData);
    if (next >= size || currentPlanes[k] == nullptr) break;
    chroma.current = currentPlanes[k];
    chroma.reference = referencePlanes[k] != nullptr ? referencePlanes[k] : currentPlanes[k];
    chroma.separateReference = chroma.reference != chroma.current;
    next = DecodeFrom(data, size, next, size, chroma, buffers, early, checks);
  }
  return data + (next < size ? next : size);
}

}  // namespace zarn
