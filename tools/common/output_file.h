// How every zrn command writes its outputs without ever destroying a file it did not
// make: each output is written to a new file beside its target and renamed into place
// only when the whole command succeeded; a failed or interrupted command removes what
// it wrote and leaves every other file as it was. An output that is one of the
// command's inputs (the same file by any name: a hard or symbolic link, or what
// standard input reads) is refused, and so are two outputs that name one file.
//
// Replacing a file keeps what it was: its permission bits (and its owner and group
// where the system allows), its other names (a file with hard links is written in
// place once the new contents are whole), and a symbolic link keeps pointing where it
// did, also when its target does not exist yet. A read-only file is not replaced. A
// target that exists and is not a regular file (a device, a pipe) is written in place,
// never replaced or removed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace zarn::tools {

// Catches Ctrl-C, termination and a closed terminal: the commands then stop at the next frame, remove
// their unfinished outputs and end as the signal would have ended them.
void CatchInterrupts();
// True once an interrupt has arrived.
bool Interrupted();
// Ends the process the way the interrupt that arrived would have (call after cleaning up).
[[noreturn]] void EndAsInterrupted();

// The first of `outputs` (empty names skipped) that another one names too (the same
// file, or the same new name in the same folder), or null.
const std::string* RepeatedOutput(std::initializer_list<const std::string*> outputs);

// How an output is opened: readBack keeps the file readable as well (a movie writer
// reads back what it wrote when it moves its packets) and then needs a regular file;
// inputIs says what an output that is an input is, for the refusal.
struct OutputOptions {
  bool readBack = false;
  const char* inputIs = "the movie being read";
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // without Commit: removes what it made

  // Starts writing `path`, which must not be one of `inputs` (kStandardInputName for
  // what standard input reads). False with *error set when the output is refused or
  // cannot be made.
  bool Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error,
            const OutputOptions& options = {});
  bool IsOpen() const { return file_ != nullptr; }

  // Writes at the end, or at a position (for headers filled in last). Once a write has
  // failed every later one does nothing and ok() is false.
  bool Write(const void* bytes, std::size_t size);
  bool WriteAt(std::uint64_t position, const void* bytes, std::size_t size);
  bool ok() const { return ok_; }
  // Whether WriteAt can go back: false for a device or pipe written in place.
  bool CanGoBack() const { return file_ != nullptr && !temporary_.empty(); }
  // Gives the file being written the permission bits of `source` (an executable's copy
  // stays executable); does nothing on Windows, whose files carry no such bits.
  bool UsePermissionsOf(const std::string& source, std::string* error);
  std::FILE* file() { return file_; }
  const std::string& path() const { return path_; }
  // The file being written (a new one beside the target, or a device), for reading back
  // what was written after Flush; empty when nothing is open.
  const std::string& writingPath() const { return temporary_.empty() ? target_ : temporary_; }
  // Hands what was written so far to the system; false (and ok() false) when that fails.
  bool Flush();

  // Flushes, closes and puts the file in place. False with *error when anything failed;
  // then nothing was put in place.
  bool Commit(std::string* error);

 private:
  void Discard();

  std::FILE* file_ = nullptr;
  std::string path_;       // the target as given
  std::string target_;     // the file to replace (a symbolic link's target)
  std::string temporary_;  // what we write, empty when writing a device in place
  bool intoTarget_ = false;  // the target has other names: its contents are replaced at the end
  bool ok_ = true;
};

// A folder of output files (one picture a frame). A folder that does not exist is made
// under a new name and renamed into place at the end; in a folder that exists, the files
// are written under new names and renamed to theirs at the end. Nothing is left behind
// when it is not committed.
class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  bool Open(const std::string& path, std::string* error);
  // Makes the file `name` in the folder for writing; it belongs to the folder, which
  // closes it with CloseFile. Null with *error on failure.
  std::FILE* NewFile(const std::string& name, std::string* error);
  // Closes the file NewFile gave; false when its data could not be written.
  bool CloseFile(std::FILE* file, std::string* error);
  bool Commit(std::string* error);

 private:
  void Discard();

  std::string path_;
  std::string writing_;              // the folder written into
  bool madeFolder_ = false;          // writing_ is a new folder of ours
  std::vector<std::string> parents_;  // folders made above it, in the order made
  std::vector<std::string> temporaries_;  // files in an existing folder: new names
  std::vector<std::string> names_;        // and their own names
  std::vector<bool> intoTarget_;          // and whether each is written into its old file
};

}  // namespace zarn::tools
