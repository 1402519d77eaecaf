// The forward transform whose inverse is the decoder's: for N real samples x, the packed
// spectrum c with
//   c[0] = 2/N sum x[n], c[1] = 2/N sum x[n] (-1)^n,
//   c[2j] = 2/N sum x[n] cos(2 pi j n / N), c[2j + 1] = 2/N sum x[n] sin(2 pi j n / N)
// for 1 <= j < N/2, so that the decoder's inverse gives x back. Computed in double
// precision by a radix-2 FFT of N / 2 complex points and a real split, with tables made
// once for the block length.
#pragma once
#include <cstdint>
#include <vector>

namespace zarn::encoder {

class ForwardRealDft {
 public:
  // n: a power of two, 4 or more.
  explicit ForwardRealDft(std::uint32_t n);
  std::uint32_t size() const { return n_; }
  // x and c hold n values each; they may be the same array.
  void Transform(const double* x, double* c);

 private:
  std::uint32_t n_;
  std::vector<double> cosines_, sines_;  // cos and sin of 2 pi k / n, k < n / 2
  std::vector<std::uint32_t> reversed_;  // bit reversal of the n / 2 point indexes
  std::vector<double> re_, im_;          // work space
};

}  // namespace zarn::encoder
