/*
 * Writes command outputs under temporary names and moves them to their targets on Commit.
 * OutputFile handles one output: Open refuses inputs and picks the way of writing, the write calls
 * collect failure in ok_, and Commit closes the file before replacing the target. OutputFolder
 * does the same for many files, either by renaming one new folder or by placing files one by one.
 * Both share the naming, replacement check and placing helpers, and both destructors call Discard,
 * which removes whatever is still recorded as temporary. Interrupts merely set a flag that the
 * commands poll.
 */
#include "tools/common/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/common/file_identity.h"
#include "tools/common/file_names.h"
#include "tools/common/output_system.h"

namespace fs = std::filesystem;

namespace zarn::tools {

namespace {

namespace sys = output_system;

// A handler may portably write just this kind of object, so the cleanup is left to normal code.
volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void OnInterrupt(int signal) {
  interruptSignal = signal;
  // A second interrupt ends the command at once.
  std::signal(signal, SIG_DFL);
}

// A name beside `target` (same folder) that nothing has yet: ".NAME.PID-N.part".
std::string NameBeside(const fs::path& target, unsigned attempt) {
  // For "out.mov", process 4321 and attempt 0 this gives ".out.mov.4321-0.part". Staying in the
  // target's folder keeps the later rename on one file system.
  std::string name(1, '.');
  name.append(NameOf(target.filename()));
  name.append(1, '.');
  name.append(std::to_string(sys::ProcessId()));
  name.append(1, '-');
  name.append(std::to_string(attempt));
  name.append(".part");
  fs::path beside = target.parent_path();
  beside /= PathOf(name);
  return NameOf(beside);
}

// A new file beside `target`, under the first free name; null when none can be made.
std::FILE* CreateBeside(const std::string& target, bool readBack, std::string* made) {
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = NameBeside(PathOf(target), attempt);
    if (std::FILE* file = sys::CreateNew(candidate, readBack)) {
      *made = candidate;
      return file;
    }
    // Only a taken name is worth another attempt. Other errors stop at once, so the caller's
    // Reason() tells of the real cause.
    if (errno != EEXIST) break;
  }
  return nullptr;
}

// Whether the existing regular file `old` may be replaced by the output `path`; the
// refusal's text otherwise.
bool MayReplace(const std::string& path, const sys::ExistingFile& old, std::string* error) {
  if (old.readOnly) {
    *error = "cannot replace '" + path + "': it is read-only (make it writable or remove it first).";
    return false;
  }
  return true;
}

// Puts a finished file of ours in place of its target: renamed over it, or, for a
// target with other names, written into it.
bool PutInPlace(const std::string& temporary, const std::string& target, bool intoTarget, const std::string& path,
                std::string* error) {
  // A rename would leave the target's other hard links on the old contents, so such a target takes
  // the other way.
  if (!intoTarget) {
    if (sys::Replace(temporary, target)) return true;
    *error = "cannot put '" + path + "' in place: " + sys::Reason() + ".";
    return false;
  }
  std::string reason;
  // Tells a failure before the old contents were touched from one that came after, which the
  // message passes on.
  bool damaged = false;
  if (sys::WriteInPlace(temporary, target, &reason, &damaged)) return true;
  *error = "cannot write '" + path + "' in place (it has other names, hard links, that keep it): " + reason +
           (damaged ? "; its old contents are lost." : "; it is as it was.");
  return false;
}

}  // namespace

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
  // A closed terminal too.
  std::signal(SIGHUP, OnInterrupt);
#endif
}

bool Interrupted() { return interruptSignal != 0; }

void EndAsInterrupted() {
  // SIGINT stands in when no signal was recorded.
  const int signal = interruptSignal != 0 ? static_cast<int>(interruptSignal) : SIGINT;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // Reached if raise returns; the status follows the shell convention, 130 for signal 2.
  std::_Exit(128 + signal);
}

const std::string* RepeatedOutput(std::initializer_list<const std::string*> outputs) {
  for (auto a = outputs.begin(); a != outputs.end(); ++a) {
    if ((*a)->empty()) continue;
    for (auto b = a + 1; b != outputs.end(); ++b) {
      // Equal spelling is tested first and spares the file system lookup. Each pair is compared
      // once, and the earlier name is returned.
      if (!(*b)->empty() && (**a == **b || SameFileOrTarget(**a, **b))) return *a;
    }
  }
  return nullptr;
}

// --- One file -------------------------------------------------------------------------

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  // The file is closed before its name is removed, as Windows can refuse to delete an open file.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // temporary_ is empty for a device or pipe, so that target is never deleted here.
  if (!temporary_.empty()) sys::RemoveFile(temporary_);
  temporary_.clear();
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error,
                      const OutputOptions& options) {
  Discard();
  path_ = path;
  ok_ = true;
  intoTarget_ = false;
  // The inputs are checked before anything is created, so a refusal leaves the disk untouched.
  for (const std::string& input : inputs) {
    if (input == kStandardInputName ? IsStandardInput(path) : SameFileOrTarget(path, input)) {
      *error = "'" + path + "' is " + (input == kStandardInputName ? "what standard input reads" : options.inputIs) +
               "; choose another output.";
      return false;
    }
  }
  const sys::ExistingFile old = sys::LookUp(path);
  if (old.exists) {
    if (old.folder) {
      *error = "cannot write '" + path + "': it is a folder.";
      return false;
    }
    if (!old.regular && options.readBack) {
      *error = "cannot write '" + path + "': it must be a regular file (it is written in several places).";
      return false;
    }
    if (!old.regular) {
      // A device or a pipe: written in place, never replaced.
      target_ = path;
      // temporary_ stays empty on this path; WriteAt, CanGoBack and Commit take that as the mark
      // of writing in place.
      file_ = sys::OpenInPlace(path);
      if (!file_) {
        *error = "cannot write '" + path + "': " + sys::Reason() + ".";
        return false;
      }
      return true;
    }
    if (!MayReplace(path, old, error)) return false;
  }
  // A symbolic link keeps pointing where it did: its target is what gets replaced (or
  // made, when the link dangles).
  target_ = sys::ResolveLinks(path);
  file_ = CreateBeside(target_, options.readBack, &temporary_);
  if (!file_) {
    *error = "cannot write '" + path + "': " + sys::Reason() + ".";
    return false;
  }
  if (old.exists) {
    // This needs both the new file and the facts looked up about the old one, so it comes after
    // creation and before Commit replaces the target.
    sys::KeepAttributes(file_, old);
    intoTarget_ = old.links > 1;
  }
  return true;
}

bool OutputFile::Write(const void* bytes, std::size_t size) {
  // A zero-size write succeeds without touching the file, unless an earlier write has failed.
  if (ok_ && size && (!file_ || std::fwrite(bytes, 1, size, file_) != size)) ok_ = false;
  return ok_;
}

bool OutputFile::WriteAt(std::uint64_t position, const void* bytes, std::size_t size) {
  if (!ok_ || !file_) return ok_ = false;
  // A device or pipe cannot go back; only a file of ours can.
  if (temporary_.empty()) return ok_ = false;
#ifdef _WIN32
  const bool placed = _fseeki64(file_, static_cast<__int64>(position), SEEK_SET) == 0;
#else
  const bool placed = fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
  if (!placed || std::fwrite(bytes, 1, size, file_) != size) ok_ = false;
  // Goes back to the end so that the next Write appends instead of overwriting what follows the
  // patched bytes.
  if (ok_ && std::fseek(file_, 0, SEEK_END) != 0) ok_ = false;
  return ok_;
}

bool OutputFile::Flush() {
  if (ok_ && (!file_ || std::fflush(file_) != 0)) ok_ = false;
  return ok_;
}

bool OutputFile::UsePermissionsOf(const std::string& source, std::string* error) {
  if (file_ && temporary_.empty()) return true;  // a device or pipe keeps its own
  if (!file_ || !sys::UsePermissions(file_, source)) {
    *error = "cannot give '" + path_ + "' the permissions of '" + source + "': " + sys::Reason() + ".";
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (!file_) {
    *error = "'" + path_ + "' was not opened.";
    return false;
  }
  // Buffered data may fail to reach the disk only now, so both flush and close count towards ok_.
  if (std::fflush(file_) != 0) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  // Cleared before any Discard, which would otherwise close the stream a second time.
  file_ = nullptr;
  if (!ok_) {
    *error = "writing '" + path_ + "' failed.";
    Discard();
    return false;
  }
  if (!temporary_.empty()) {
    if (!PutInPlace(temporary_, target_, intoTarget_, path_, error)) {
      Discard();
      return false;
    }
    // The name is forgotten once the file is in place, so the destructor leaves it alone.
    temporary_.clear();
  }
  return true;
}

// --- A folder of files ------------------------------------------------------------

OutputFolder::~OutputFolder() { Discard(); }

void OutputFolder::Discard() {
  // Streams from NewFile are not tracked here; the caller closes them with CloseFile before this
  // runs.
  for (const std::string& temporary : temporaries_) sys::RemoveFile(temporary);
  temporaries_.clear();
  names_.clear();
  intoTarget_.clear();
  std::error_code code;
  // The error_code overload reports failure without throwing, which matters because the destructor
  // comes through here.
  if (madeFolder_) fs::remove_all(PathOf(writing_), code);
  madeFolder_ = false;
  // The deepest first; each only when empty.
  for (auto it = parents_.rbegin(); it != parents_.rend(); ++it) sys::RemoveFolder(*it);
  // Parents go after the folder inside them, since they can be removed only when empty.
  parents_.clear();
}

bool OutputFolder::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  std::error_code code;
  fs::path target = PathOf(path);
  if (target.filename().empty()) target = target.parent_path();  // "frames/"
  if (const sys::ExistingFile there = sys::LookUp(NameOf(target)); there.exists) {
    if (!there.folder) {
      *error = "cannot make the folder '" + path + "': a file of that name exists.";
      return false;
    }
    // madeFolder_ stays false, which sends NewFile and Commit down the file-by-file path.
    writing_ = NameOf(target);
    return true;
  }
  // Folders above it that are missing are made, and removed again on failure.
  std::vector<fs::path> missing;
  // Walks upwards: for "a/b/frames" with neither parent present, missing holds "a/b", then "a".
  for (fs::path up = target.parent_path(); !up.empty() && !sys::LookUp(NameOf(up)).exists; up = up.parent_path()) {
    missing.push_back(up);
    // A root is its own parent, and without this stop the walk would not end.
    if (up == up.parent_path()) break;
  }
  // Reversed, so "a" is made before "a/b". Each is recorded as soon as it exists, so a later
  // failure removes just those made here.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::string folder = NameOf(*it);
    if (!sys::MakeFolder(folder)) {
      *error = "cannot make the folder '" + folder + "': " + sys::Reason() + ".";
      Discard();
      return false;
    }
    parents_.push_back(folder);
  }
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = NameBeside(target, attempt);
    if (sys::MakeFolder(candidate)) {
      writing_ = candidate;
      madeFolder_ = true;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *error = "cannot make the folder '" + path + "': " + sys::Reason() + ".";
  Discard();
  return false;
}

std::FILE* OutputFolder::NewFile(const std::string& name, std::string* error) {
  const std::string final = NameOf(PathOf(writing_) / PathOf(name));
  // Files in a new folder take their final names at once, because the folder itself is the
  // temporary item.
  if (madeFolder_) {
    std::FILE* file = sys::CreateNew(final, false);
    if (!file) *error = "cannot write '" + final + "': " + sys::Reason() + ".";
    return file;
  }
  // In a folder that was there: a file of that name is replaced as OutputFile would.
  const sys::ExistingFile old = sys::LookUp(final);
  const std::string target = sys::ResolveLinks(final);
  if (old.exists && !old.regular) {
    *error = "cannot write '" + final + "': it is not a regular file.";
    return nullptr;
  }
  if (old.exists && !MayReplace(final, old, error)) return nullptr;
  std::string made;
  std::FILE* file = CreateBeside(target, false, &made);
  if (!file) {
    *error = "cannot write '" + final + "': " + sys::Reason() + ".";
    return nullptr;
  }
  if (old.exists) sys::KeepAttributes(file, old);
  // The three lists run in parallel: one index gives the temporary name, the target and the way of
  // placing it, so they must grow and clear together.
  temporaries_.push_back(made);
  names_.push_back(target);
  intoTarget_.push_back(old.exists && old.links > 1);
  return file;
}

bool OutputFolder::CloseFile(std::FILE* file, std::string* error) {
  const bool flushed = std::fflush(file) == 0;
  // Closing is done even after a failed flush, so the stream is released either way.
  const bool closed = std::fclose(file) == 0;
  if (!flushed || !closed) {
    *error = "writing in '" + path_ + "' failed.";
    return false;
  }
  return true;
}

bool OutputFolder::Commit(std::string* error) {
  if (madeFolder_) {
    fs::path target = PathOf(path_);
    // Drops the trailing separator as Open did, since path_ keeps the name as given.
    if (target.filename().empty()) target = target.parent_path();
    if (!sys::RenameFolder(writing_, NameOf(target))) {
      *error = "cannot put '" + path_ + "' in place: " + sys::Reason() + ".";
      Discard();
      return false;
    }
    madeFolder_ = false;
    // The parents now hold the finished folder, so they are no longer Discard's to remove.
    parents_.clear();
    return true;
  }
  // Files are placed in the order NewFile made them, and each is its own step, so the set does not
  // appear all at once.
  for (std::size_t i = 0; i < temporaries_.size(); ++i) {
    if (!PutInPlace(temporaries_[i], names_[i], intoTarget_[i], names_[i], error)) {
      // What is already in place stays; the rest is removed.
      temporaries_.erase(temporaries_.begin(), temporaries_.begin() + static_cast<std::ptrdiff_t>(i));
      // If the third of five fails, i is 2: the first two entries have been dropped from the list,
      // and the remaining three temporaries are removed.
      Discard();
      return false;
    }
  }
  temporaries_.clear();
  names_.clear();
  intoTarget_.clear();
  parents_.clear();
  return true;
}

}  // namespace zarn::tools
