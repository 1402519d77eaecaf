// Each factor is floor(4096 * B[p] * s(row) * s(column) * F(q) + 0.5) in double, with
// B the base matrix, s(0) = 1, s(k) = sqrt(2) cos(k pi / 16) and F the quantizer's
// scale; a few entries listed below are one greater than that. The tables are worked
// out at compile time, so they are constant data.
#include "video/quant_tables.h"

namespace zarn {

namespace {

constexpr std::uint8_t kIntraBase[64] = {
    16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27,
    27, 27, 26, 26, 26, 29, 29, 29, 27, 27, 27, 26, 34, 34, 34, 29,
    29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38, 37, 35, 35, 34,
    35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83,
};
constexpr std::uint8_t kInterBase[64] = {
    16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21,
    21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,
    23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25, 26, 26, 26, 26,
    25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33,
};
constexpr double kScales[16] = {1.0,  4.0 / 3.0, 5.0 / 3.0, 2.0,  8.0 / 3.0, 7.0 / 2.0, 4.0,  5.0,
                                6.0,  8.0,       12.0,      17.0, 22.0,      28.0,      34.0, 44.0};
// sqrt(2) * cos(k * pi / 16) exactly as the double computation gives them; 1 for k = 0.
constexpr double kAxis[8] = {1.0,
                             1.3870398453221475,
                             1.3065629648763766,
                             1.1758756024193588,
                             1.0000000000000002,
                             0.7856949583871023,
                             0.5411961001461971,
                             0.2758993792829431};

// Entries one greater than the rounded product: a quantizer, its positions, then -1.
constexpr std::int8_t kIntraBumps[] = {
    5,  33, -1,                                          //
    6,  48, 53, -1,                                      //
    7,  10, 21, 42, -1,                                  //
    9,  8,  24, 35, -1,                                  //
    10, 25, 48, -1,                                      //
    11, 2,  6,  20, 24, 28, 33, 35, -1,                  //
    12, 37, 40, 51, 59, -1,                              //
    13, 2,  11, 12, 20, 29, 31, 48, 60, -1,              //
    14, 1,  10, 11, 17, 18, 19, 21, 25, 26, 29, 42, -1,  //
    15, 21, 42, 44, 46, 48, -1};
constexpr std::int8_t kInterBumps[] = {
    0,  18, -1,                          //
    1,  27, -1,                          //
    3,  33, -1,                          //
    4,  34, -1,                          //
    7,  18, -1,                          //
    8,  33, -1,                          //
    9,  34, 61, -1,                      //
    10, 3,  37, 40, -1,                  //
    11, 13, 16, 18, 20, 25, 43, -1,      //
    12, 14, 19, 26, 30, 33, -1,          //
    13, 43, 48, 49, -1,                  //
    14, 10, 19, 22, 26, 33, 54, -1,      //
    15, 12, 17, 22, 25, 27, 41, 55, -1};

template <std::size_t N>
constexpr QuantTable BuildTable(const std::uint8_t (&base)[64], const std::int8_t (&bumps)[N]) {
  QuantTable table{};
  for (int q = 0; q < 16; ++q) {
    for (int p = 0; p < 64; ++p) {
      const double value = 4096.0 * base[p] * kAxis[p / 8] * kAxis[p % 8] * kScales[q];
      // The values are positive, so truncating after adding one half rounds.
      table[q][p] = static_cast<std::int32_t>(value + 0.5);
    }
  }
  for (std::size_t k = 0; k < N;) {
    const int q = bumps[k++];
    while (bumps[k] >= 0) ++table[q][bumps[k++]];
    ++k;
  }
  return table;
}

}  // namespace

constexpr QuantTable kIntraQuantTable = BuildTable(kIntraBase, kIntraBumps);
constexpr QuantTable kInterQuantTable = BuildTable(kInterBase, kInterBumps);

static_assert(kIntraQuantTable[0][1] == 90901 && kIntraQuantTable[0][8] == 124989 &&
              kIntraQuantTable[15][3] == 4026499);
static_assert(kInterQuantTable[0][1] == 96582 && kInterQuantTable[15][3] == 3814578);

}  // namespace zarn
