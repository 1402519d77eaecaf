// Codes one plane of a sample picture as rows of 8x8 blocks for the plane builder.
//
// Each block takes the first of these forms that draws it within a small error of the
// wanted samples: unchanged from the frame before (CopyPrevious), moved by one of the
// picture's known motions (MotionCopy), one colour (SolidFill), a smooth area
// (IntraTransform, which also carries the scene's soft edges), or its samples as they
// are (RawPixels). Key frames use only the last three. The coder keeps the picture the
// decoder will show, so that copies and moves are judged against what is really there.
#pragma once
#include <span>
#include <vector>

#include "tests/sample/sample_picture.h"
#include "tests/support/video_plane_builder.h"

namespace zarn::sample {

// `shown` is the plane as the decoder shows it after the frame before (ignored for key
// frames) and becomes the plane after this frame. `motions` are in this plane's samples.
std::vector<std::vector<test::VideoBlock>> CodePlane(const SamplePlane& wanted, SamplePlane& shown,
                                                     std::span<const SampleMotion> motions, bool key);

}  // namespace zarn::sample
