// The frame driver: finds where each plane's bit stream starts and decodes the planes
// in order (alpha, luma, Cr, Cb) into the current picture buffer.
#include "video/decode_frame.h"

#include "video/bit_reader.h"
#include "video/decode_plane.h"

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

}  // namespace

const std::uint8_t* DecodeVideoFrame(const VideoPictures& pictures, const CodedVideoFrame& frame,
                                     const ValueStreamBuffers& buffers, VideoChecks* checks) {
  // Every frame is decoded the same way (whatever frame.keyFrame says); frames follow
  // their key frame in order.
  const PlaneSet& current = pictures.current;
  const PlaneSet& reference = pictures.reference;
  std::uint8_t* const changedMap = pictures.changedMap;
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

  std::uint32_t p = 0;
  if (headerFlags & HasAlpha) {
    const std::uint32_t count = SectionBytes(data, size, p);
    if (count == 0) {
      CountCheck(checks, &VideoChecks::badSection);
      return data + p;
    }
    if ((workingFlags & HasAlpha) && pictures.currentAlpha != nullptr && changedMap != nullptr) {
      PlaneTarget alpha = luma;
      alpha.current = pictures.currentAlpha;
      alpha.reference = pictures.referenceAlpha != nullptr ? pictures.referenceAlpha : pictures.currentAlpha;
      DecodeFrom(data, size, p + 4, p + count, alpha, buffers, early, checks);
    }
    p += count;
  }

  std::uint32_t lumaStart = p, next = 0;
  if (!early) {
    const std::uint32_t count = SectionBytes(data, size, p);
    if (count == 0) {
      CountCheck(checks, &VideoChecks::badSection);
      return data + p;
    }
    lumaStart = p + 4;
    next = p + count;
  }
  if (lumaStart >= size) CountCheck(checks, &VideoChecks::planeOutsideData);
  if (lumaStart >= size || current.luma == nullptr || changedMap == nullptr) return data + lumaStart;
  luma.current = current.luma;
  luma.reference = reference.luma != nullptr ? reference.luma : current.luma;
  const std::uint32_t lumaEnd = DecodeFrom(data, size, lumaStart, early ? size : next, luma, buffers, early, checks);
  if (early) next = lumaEnd;
  if (workingFlags & Grayscale) return data + (next < size ? next : size);

  PlaneTarget chroma = luma;
  chroma.pitch = lumaPitch / 2;
  chroma.rows = lumaRows / 2;
  chroma.width = pitch16 / 2;
  chroma.height = rows16 / 2;
  chroma.scale = 2;
  std::uint8_t* const currentPlanes[2] = {current.firstChroma, current.secondChroma};
  const std::uint8_t* const referencePlanes[2] = {reference.firstChroma, reference.secondChroma};
  for (int k = 0; k < 2; ++k) {
    if (next >= size) CountCheck(checks, &VideoChecks::planeOutsideData);
    if (next >= size || currentPlanes[k] == nullptr) break;
    chroma.current = currentPlanes[k];
    chroma.reference = referencePlanes[k] != nullptr ? referencePlanes[k] : currentPlanes[k];
    next = DecodeFrom(data, size, next, size, chroma, buffers, early, checks);
  }
  return data + (next < size ? next : size);
}

}  // namespace zarn
