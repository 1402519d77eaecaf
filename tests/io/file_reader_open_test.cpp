// Opening the file reader by name and by handle, and closing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "io/stream_reader.h"
#include "platform/file.h"
#include "tests/io/io_test_files.h"

namespace zarn {
namespace {

using test::Pattern;
using test::TempMovieFile;

// Opens readers through OpenFileReader, by file name and, with OpenByHandle, through a pointer to
// a platform handle. A successful open fills the record with function pointers, which the tests
// call with the record itself as first argument. Offsets passed to them count from the movie's
// start, and baseOffset says where that lies in the file. Every successful open is paired with
// CloseReader; for a caller's handle, the test goes on to use and close the handle itself. The
// last test checks plain copying of the record, with no file involved.
TEST(OpenFileReader, ByNameInstallsTheOperationsAndReadsFromTheStart) {
  TempMovieFile file(5000);
  StreamReader r;
  r.bytesRead = 99;  // whatever was there is cleared
  ASSERT_TRUE(OpenFileReader(&r, file.name(), 0));
  EXPECT_EQ(r.bytesRead, 0u);
  EXPECT_EQ(r.handleFromCaller, 0u);
  EXPECT_EQ(r.baseOffset, 0u);
  ASSERT_TRUE(r.ReadAt && r.ReadFrame && r.AdjustBufferSize && r.SetBuffer && r.FillStep && r.CloseReader);
  std::vector<unsigned char> header(44);
  EXPECT_EQ(r.ReadAt(&r, 0, header.data(), 44), 44u);
  EXPECT_EQ(header, Pattern(0, 44));
  EXPECT_EQ(r.filePosition, 44u);
  EXPECT_EQ(r.logicalPosition, 44u);
  r.CloseReader(&r);
  EXPECT_EQ(r.file, platform::kNoFile);
}

TEST(OpenFileReader, FailsWithoutAFile) {
  StreamReader r;
  TempMovieFile gone(10);
  // The temporary file's name is already unique, so the name with a suffix added should match
  // nothing on disk.
  std::string missing = std::string(gone.name()) + ".missing";
  EXPECT_FALSE(OpenFileReader(&r, missing.c_str(), 0));
  EXPECT_EQ(r.ReadFrame, nullptr);
  auto folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(OpenFileReader(&r, folder.c_str(), 0));
  EXPECT_FALSE(OpenFileReader(&r, nullptr, 0));
  // By handle, the argument points to the handle, so this pointer is valid and the refusal has to
  // come from the value behind it.
  platform::FileHandle none = platform::kNoFile;
  EXPECT_FALSE(OpenFileReader(&r, &none, OpenByHandle));
}

TEST(OpenFileReader, OpensAFileThatIsStillOpenForWriting) {
  TempMovieFile file(5000);
  // "r+b" allows writing but keeps the contents; "wb" would empty the file and leave nothing to
  // read at position 100.
  std::FILE* writer = std::fopen(file.name(), "r+b");
  ASSERT_NE(writer, nullptr);
  StreamReader r;
  ASSERT_TRUE(OpenFileReader(&r, file.name(), 0));
  std::vector<unsigned char> bytes(10);
  EXPECT_EQ(r.ReadAt(&r, 100, bytes.data(), 10), 10u);
  EXPECT_EQ(bytes, Pattern(100, 10));
  r.CloseReader(&r);
  std::fclose(writer);
}

TEST(OpenFileReader, ByHandleReadsFromTheHandlesPositionAndLeavesItOpen) {
  constexpr std::uint32_t kAt = 7777;  // the movie sits after other data
  TempMovieFile file(30000, kAt);
  platform::FileHandle handle = platform::OpenFileForReading(file.name(), platform::FileSharing::ReadOnly);
  ASSERT_NE(handle, platform::kNoFile);
  // This seek must come before the open, because the handle's position at that moment becomes
  // baseOffset.
  ASSERT_TRUE(platform::SeekFile(handle, kAt));

  StreamReader r;
  ASSERT_TRUE(OpenFileReader(&r, &handle, OpenByHandle));
  EXPECT_EQ(r.handleFromCaller, 1u);
  EXPECT_EQ(r.baseOffset, kAt);
  std::vector<unsigned char> header(44);
  EXPECT_EQ(r.ReadAt(&r, 0, header.data(), 44), 44u);
  EXPECT_EQ(header, Pattern(0, 44));
  std::vector<unsigned char> later(20);
  EXPECT_EQ(r.ReadAt(&r, 20000, later.data(), 20), 20u);  // a seek counts from the movie's start
  EXPECT_EQ(later, Pattern(20000, 20));

  // Ring and direct reads count from the movie's start too.
  std::vector<unsigned char> ring(8192);
  // No FillStep follows, so the ring stays empty and the 6000 bytes below come from the device.
  r.SetBuffer(&r, ring.data(), ring.size(), 30000, 0);
  std::vector<unsigned char> out(6000);
  EXPECT_EQ(r.ReadFrame(&r, 0, 1000, out.data(), 6000), 6000u);
  EXPECT_EQ(out, Pattern(1000, 6000));

  r.CloseReader(&r);
  // Still the caller's, still open.
  ASSERT_TRUE(platform::SeekFile(handle, kAt + 3));
  unsigned char byte = 0;
  EXPECT_EQ(platform::ReadFromFile(handle, &byte, 1), 1u);
  EXPECT_EQ(byte, test::PatternByte(3));
  platform::CloseFile(handle);
}

TEST(StreamReaderRecord, CopiesCarryEveryValue) {
  StreamReader a;
  a.buffered = 4096;
  a.freeSpace = 8192;
  a.fillTarget = 12288;
  a.ownerBusy = 1;
  a.filePosition = 5;
  // Needs more than 32 bits: narrowed to 32, it would come out as 0.
  a.baseOffset = 0x100000000ull;
  a.speedDebt = -3;
  // The pointer is copied as it is, so b's context is still a and not b.
  a.hookContext = &a;
  StreamReader b = a;
  EXPECT_EQ(b.buffered, 4096u);
  EXPECT_EQ(b.freeSpace, 8192u);
  EXPECT_EQ(b.fillTarget, 12288u);
  EXPECT_EQ(b.ownerBusy, 1u);
  EXPECT_EQ(b.filePosition, 5u);
  EXPECT_EQ(b.baseOffset, 0x100000000ull);
  EXPECT_EQ(b.speedDebt, -3);
  EXPECT_EQ(b.hookContext, &a);
  b = StreamReader{};
  EXPECT_EQ(b.buffered, 0u);
  EXPECT_EQ(b.file, platform::kNoFile);
}

}  // namespace
}  // namespace zarn
