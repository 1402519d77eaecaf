// The output helper in process: what replacing a file keeps and refuses, and outputs
// compared with the inputs and with each other by the files they reach.
#include "tools/common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/file_identity.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarn::tools {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zarn_output_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code code;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, code);
    fs::remove_all(folder_, code);
  }
  std::string At(const std::string& name) const { return (folder_ / name).string(); }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Writes `text` as the output `path`; false with *error when refused or failed.
  static bool WriteOutput(const std::string& path, const std::string& text, std::string* error,
                          const std::vector<std::string>& inputs = {}) {
    OutputFile out;
    return out.Open(path, inputs, error) && out.Write(text.data(), text.size()) && out.Commit(error);
  }
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

  fs::path folder_;
};

#ifndef _WIN32
std::uint32_t Mode(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0xFFFFFFFFu;
}
std::uint32_t Links(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<std::uint32_t>(s.st_nlink) : 0;
}

// Each way an existing output is found, and what must hold once it is replaced.
TEST_F(OutputFileTest, ReplacementKeepsModeLinksAndWhereLinksPoint) {
  struct Case {
    const char* what;
    std::function<void(OutputFileTest&)> setUp;  // makes "out" (and what it names)
    const char* written;                          // the file that must hold the new text
    std::function<void(OutputFileTest&)> check;
  };
  const Case cases[] = {
      {"a private file stays private",
       [](OutputFileTest& t) {
         t.Put(t.At("out"), "old");
         chmod(t.At("out").c_str(), 0600);
       },
       "out", [](OutputFileTest& t) { EXPECT_EQ(Mode(t.At("out")), 0600u); }},
      {"an executable stays executable",
       [](OutputFileTest& t) {
         t.Put(t.At("out"), "old");
         chmod(t.At("out").c_str(), 0751);
       },
       "out", [](OutputFileTest& t) { EXPECT_EQ(Mode(t.At("out")), 0751u); }},
      {"a hard link keeps seeing the file",
       [](OutputFileTest& t) {
         t.Put(t.At("out"), "old and longer than the new");
         fs::create_hard_link(t.At("out"), t.At("other"));
       },
       "other",
       [](OutputFileTest& t) {
         EXPECT_EQ(Links(t.At("out")), 2u);
         EXPECT_EQ(t.Read(t.At("out")), "new");
       }},
      {"a link keeps pointing at its file",
       [](OutputFileTest& t) {
         t.Put(t.At("target"), "old");
         fs::create_symlink("target", t.At("out"));
       },
       "target", [](OutputFileTest& t) { EXPECT_TRUE(fs::is_symlink(t.At("out"))); }},
      {"a dangling link is written through",
       [](OutputFileTest& t) {
         fs::create_directories(t.At("sub"));
         fs::create_symlink("sub/made", t.At("out"));
       },
       "sub/made", [](OutputFileTest& t) { EXPECT_TRUE(fs::is_symlink(t.At("out"))); }},
      {"a chain of links ends at its file",
       [](OutputFileTest& t) {
         fs::create_symlink("middle", t.At("out"));
         fs::create_symlink(t.At("end"), t.At("middle"));
       },
       "end", [](OutputFileTest& t) { EXPECT_TRUE(fs::is_symlink(t.At("middle"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.setUp(*this);
    std::string error;
    ASSERT_TRUE(WriteOutput(At("out"), "new", &error)) << error;
    EXPECT_EQ(Read(At(c.written)), "new");
    c.check(*this);
  }
}

// What the user could not overwrite stays as it was, with a text that says why.
TEST_F(OutputFileTest, ReadOnlyFilesAreRefused) {
  for (std::uint32_t mode : {0444u, 0400u, 0555u}) {
    SCOPED_TRACE(mode);
    const std::string out = At("out" + std::to_string(mode));
    Put(out, "old");
    chmod(out.c_str(), mode);
    std::string error;
    EXPECT_FALSE(WriteOutput(out, "new", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(Read(out), "old");
    EXPECT_EQ(Mode(out), mode);
  }
  // In a folder of frames too.
  Put(At("frame_1.png"), "old");
  chmod(At("frame_1.png").c_str(), 0444);
  OutputFolder frames;
  std::string error;
  ASSERT_TRUE(frames.Open(folder_.string(), &error)) << error;
  EXPECT_EQ(frames.NewFile("frame_1.png", &error), nullptr);
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
}

TEST_F(OutputFileTest, FramesReplacedInAFolderKeepModeAndLinks) {
  Put(At("frame_1.png"), "old");
  chmod(At("frame_1.png").c_str(), 0640);
  fs::create_hard_link(At("frame_1.png"), At("kept.png"));
  OutputFolder frames;
  std::string error;
  ASSERT_TRUE(frames.Open(folder_.string(), &error)) << error;
  std::FILE* file = frames.NewFile("frame_1.png", &error);
  ASSERT_NE(file, nullptr) << error;
  std::fputs("new", file);
  ASSERT_TRUE(frames.CloseFile(file, &error)) << error;
  ASSERT_TRUE(frames.Commit(&error)) << error;
  EXPECT_EQ(Read(At("kept.png")), "new");
  EXPECT_EQ(Mode(At("frame_1.png")), 0640u);
  EXPECT_EQ(Entries(), 2u);
}

// Standard input redirected from a file is an input like any other.
TEST_F(OutputFileTest, WhatStandardInputReadsIsNotAnOutput) {
  Put(At("in"), "input");
  const int saved = dup(STDIN_FILENO);
  const int in = open(At("in").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  dup2(in, STDIN_FILENO);
  close(in);
  std::string error;
  const bool written = WriteOutput(At("in"), "new", &error, {kStandardInputName});
  const bool other = WriteOutput(At("other"), "new", &error, {kStandardInputName});
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_FALSE(written);
  EXPECT_TRUE(other) << error;
  EXPECT_EQ(Read(At("in")), "input");
}
#endif

// An input is found by whatever name the output gives it.
TEST_F(OutputFileTest, AnInputByAnyNameIsRefused) {
  Put(At("in"), "input");
  fs::create_directories(At("sub"));
  std::vector<std::string> names = {At("in"), At("sub/../in"), (folder_ / "." / "in").string()};
#ifndef _WIN32
  fs::create_hard_link(At("in"), At("hard"));
  fs::create_symlink(At("in"), At("soft"));
  names.push_back(At("hard"));
  names.push_back(At("soft"));
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(WriteOutput(name, "new", &error, {At("in")}));
    EXPECT_NE(error.find("choose another output"), std::string::npos) << error;
  }
  EXPECT_EQ(Read(At("in")), "input");
}

// A file with another name (a hard link) is written in place, so that both names see the
// new contents, whether they are shorter or longer than the old; no part file stays.
TEST_F(OutputFileTest, AFileWithAnotherNameIsWrittenInPlace) {
  for (const std::string text : {"new", "new, and longer than what it replaces"}) {
    SCOPED_TRACE(text);
    TearDown();
    SetUp();
    Put(At("out"), "old, of some length");
    fs::create_hard_link(At("out"), At("other"));
    std::string error;
    ASSERT_TRUE(WriteOutput(At("out"), text, &error)) << error;
    EXPECT_EQ(Read(At("out")), text);
    EXPECT_EQ(Read(At("other")), text);
    EXPECT_EQ(Entries(), 2u);
  }
}

// Two outputs of one command are two files, whether they exist yet or not.
TEST_F(OutputFileTest, TwoSpellingsOfOneOutputAreOneOutput) {
  fs::create_directories(At("sub"));
  const std::string a = At("new"), same = At("sub/../new"), other = At("sub/new"), none;
  EXPECT_EQ(RepeatedOutput({&a, &same}), &a);
  EXPECT_EQ(RepeatedOutput({&a, &none, &other}), nullptr);
  EXPECT_EQ(RepeatedOutput({&none, &none}), nullptr);
#ifndef _WIN32
  // A dangling link and the name it points to.
  fs::create_symlink("new", At("link"));
  const std::string link = At("link");
  EXPECT_EQ(RepeatedOutput({&other, &link, &a}), &link);
  Put(a, "old");
  EXPECT_EQ(RepeatedOutput({&link, &a}), &link);
#endif
}

}  // namespace
}  // namespace zarn::tools
