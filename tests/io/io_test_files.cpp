/*
 * Writes the temporary movie files and connects the counting hooks to a reader. File contents
 * follow from PatternByte alone, so a test can rebuild the expected bytes for any range with
 * Pattern instead of reading the file a second way.
 */
#include "tests/io/io_test_files.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

namespace zarn::test {

std::vector<unsigned char> Pattern(std::uint32_t from, std::uint32_t count) {
  std::vector<unsigned char> bytes(count);
  for (std::uint32_t i = 0; i < count; ++i) bytes[i] = PatternByte(from + i);
  return bytes;
}

TempMovieFile::TempMovieFile(std::uint32_t size, std::uint32_t prefix) {
  // Keeps names apart when one test creates several files.
  static std::atomic<int> serial{0};
  // Tests run as separate processes, possibly at once: name the file after the test.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "outside";
  for (char& c : test) {
    // Parameterized tests have slashes in their names, which would be taken for folders.
    if (c == '/') c = '_';
  }
  auto path = std::filesystem::temp_directory_path() /
              ("zarn_io_" + test + "_" + std::to_string(serial.fetch_add(1)) + ".bin");
  name_ = path.string();
  std::FILE* f = std::fopen(name_.c_str(), "wb");
  // Without a file, the test's own open is what fails.
  if (!f) return;
  std::vector<unsigned char> head(prefix, 0xEE);
  if (prefix) std::fwrite(head.data(), 1, head.size(), f);
  std::vector<unsigned char> body = Pattern(0, size);
  if (size) std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
}

TempMovieFile::~TempMovieFile() { std::remove(name_.c_str()); }

void CountingHooks::InstallOn(StreamReader& reader) {
  // The hooks get the CountingHooks back through this pointer, so the object must outlive the
  // reader's use of it.
  reader.hookContext = this;
  reader.LockHook = [](void* c) {
    auto* h = static_cast<CountingHooks*>(c);
    ++h->locks;
    if (h->onLock) h->onLock();
  };
  reader.TryLockHook = [](void* c) {
    auto* h = static_cast<CountingHooks*>(c);
    ++h->tries;
    // Only successful tries count, which keeps Held() balanced.
    if (h->tryAnswer) ++h->taken;
    return h->tryAnswer;
  };
  reader.UnlockHook = [](void* c) { ++static_cast<CountingHooks*>(c)->unlocks; };
  reader.YieldHook = [](void* c) {
    auto* h = static_cast<CountingHooks*>(c);
    ++h->yields;
    if (h->onYield) h->onYield();
  };
}

}  // namespace zarn::test
