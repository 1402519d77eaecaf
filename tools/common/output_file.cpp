#include "tools/common/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace zarn::tools {

namespace {

volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void OnInterrupt(int signal) {
  interruptSignal = signal;
  // A second interrupt ends the command at once.
  std::signal(signal, SIG_DFL);
}

unsigned ProcessId() {
#ifdef _WIN32
  return static_cast<unsigned>(_getpid());
#else
  return static_cast<unsigned>(getpid());
#endif
}

// Creates a new file that did not exist, for writing (and reading, with readBack). Null
// when it exists or cannot be made.
std::FILE* CreateNew(const std::string& path, bool readBack = false) {
#ifdef _WIN32
  const int fd = _open(path.c_str(), (readBack ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, readBack ? "w+b" : "wb");
  if (!file) _close(fd);
#else
  const int fd = open(path.c_str(), (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, readBack ? "w+b" : "wb");
  if (!file) close(fd);
#endif
  return file;
}

bool MakeFolder(const std::string& path) {
#ifdef _WIN32
  return _mkdir(path.c_str()) == 0;
#else
  return mkdir(path.c_str(), 0777) == 0;
#endif
}

// A name beside `target` (same folder) that nothing has yet: ".NAME.PID-N.part".
std::string NameBeside(const fs::path& target, unsigned attempt) {
  std::string name(1, '.');
  name.append(target.filename().string());
  name.append(1, '.');
  name.append(std::to_string(ProcessId()));
  name.append(1, '-');
  name.append(std::to_string(attempt));
  name.append(".part");
  fs::path beside = target.parent_path();
  beside /= name;
  return beside.string();
}

// Puts `from` in place of `to`, replacing a file there.
bool Replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Renames a folder of ours to a name that is free.
bool RenameFolder(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileA(from.c_str(), to.c_str()) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string Reason() { return std::strerror(errno); }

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
  const int signal = interruptSignal != 0 ? static_cast<int>(interruptSignal) : SIGINT;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(fs::path(a), fs::path(b), error) && !error;
}

// --- One file -------------------------------------------------------------------------

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error,
                      const OutputOptions& options) {
  Discard();
  path_ = path;
  ok_ = true;
  for (const std::string& input : inputs) {
    if (SameFile(path, input)) {
      *error = "'" + path + "' is " + options.inputIs + "; choose another output.";
      return false;
    }
  }
  std::error_code code;
  const fs::path given(path);
  const fs::file_status status = fs::status(given, code);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) {
      *error = "cannot write '" + path + "': it is a folder.";
      return false;
    }
    if (!fs::is_regular_file(status) && options.readBack) {
      *error = "cannot write '" + path + "': it must be a regular file (it is written in several places).";
      return false;
    }
    if (!fs::is_regular_file(status)) {
      // A device or a pipe: written in place, never replaced.
      file_ = std::fopen(path.c_str(), "ab");
      if (!file_) {
        *error = "cannot write '" + path + "': " + Reason() + ".";
        return false;
      }
      target_ = path;
      return true;
    }
  }
  // A symbolic link keeps pointing where it did: its target is what gets replaced.
  fs::path target = fs::is_symlink(fs::symlink_status(given, code)) ? fs::weakly_canonical(given, code) : given;
  if (code) target = given;
  target_ = target.string();
  for (unsigned attempt = 0; attempt < 1000 && !file_; ++attempt) {
    const std::string candidate = NameBeside(target, attempt);
    file_ = CreateNew(candidate, options.readBack);
    if (file_) {
      temporary_ = candidate;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (!file_) {
    *error = "cannot write '" + path + "': " + Reason() + ".";
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* bytes, std::size_t size) {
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
  if (ok_ && std::fseek(file_, 0, SEEK_END) != 0) ok_ = false;
  return ok_;
}

bool OutputFile::UsePermissionsOf(const std::string& source, std::string* error) {
#ifdef _WIN32
  (void)source;
  (void)error;
  return true;
#else
  if (file_ && temporary_.empty()) return true;  // a device or pipe keeps its own
  struct stat status;
  if (!file_ || stat(source.c_str(), &status) != 0 ||
      fchmod(fileno(file_), status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) != 0) {
    *error = "cannot give '" + path_ + "' the permissions of '" + source + "': " + Reason() + ".";
    return false;
  }
  return true;
#endif
}

bool OutputFile::Commit(std::string* error) {
  if (!file_) {
    *error = "'" + path_ + "' was not opened.";
    return false;
  }
  if (std::fflush(file_) != 0) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  if (!ok_) {
    *error = "writing '" + path_ + "' failed.";
    Discard();
    return false;
  }
  if (!temporary_.empty()) {
    if (!Replace(temporary_, target_)) {
      *error = "cannot put '" + path_ + "' in place: " + Reason() + ".";
      Discard();
      return false;
    }
    temporary_.clear();
  }
  return true;
}

// --- A folder of files ------------------------------------------------------------

OutputFolder::~OutputFolder() { Discard(); }

void OutputFolder::Discard() {
  for (const std::string& temporary : temporaries_) std::remove(temporary.c_str());
  temporaries_.clear();
  names_.clear();
  std::error_code code;
  if (madeFolder_) fs::remove_all(fs::path(writing_), code);
  madeFolder_ = false;
  // The deepest first; each only when empty.
  for (auto it = parents_.rbegin(); it != parents_.rend(); ++it) fs::remove(fs::path(*it), code);
  parents_.clear();
}

bool OutputFolder::Open(const std::string& path, std::string* error) {
  Discard();
  path_ = path;
  std::error_code code;
  fs::path target(path);
  if (target.filename().empty()) target = target.parent_path();  // "frames/"
  if (fs::exists(target, code)) {
    if (!fs::is_directory(target, code)) {
      *error = "cannot make the folder '" + path + "': a file of that name exists.";
      return false;
    }
    writing_ = target.string();
    return true;
  }
  // Folders above it that are missing are made, and removed again on failure.
  std::vector<fs::path> missing;
  for (fs::path up = target.parent_path(); !up.empty() && !fs::exists(up, code); up = up.parent_path()) {
    missing.push_back(up);
    if (up == up.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!MakeFolder(it->string())) {
      *error = "cannot make the folder '" + it->string() + "': " + Reason() + ".";
      Discard();
      return false;
    }
    parents_.push_back(it->string());
  }
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = NameBeside(target, attempt);
    if (MakeFolder(candidate)) {
      writing_ = candidate;
      madeFolder_ = true;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *error = "cannot make the folder '" + path + "': " + Reason() + ".";
  Discard();
  return false;
}

std::FILE* OutputFolder::NewFile(const std::string& name, std::string* error) {
  const fs::path final = fs::path(writing_) / name;
  std::string made = final.string();
  std::FILE* file = nullptr;
  if (madeFolder_) {
    file = CreateNew(made);
  } else {
    for (unsigned attempt = 0; attempt < 1000 && !file; ++attempt) {
      made = NameBeside(final, attempt);
      file = CreateNew(made);
      if (!file && errno != EEXIST) break;
    }
  }
  if (!file) {
    *error = "cannot write '" + final.string() + "': " + Reason() + ".";
    return nullptr;
  }
  if (!madeFolder_) {
    temporaries_.push_back(made);
    names_.push_back(final.string());
  }
  return file;
}

bool OutputFolder::CloseFile(std::FILE* file, std::string* error) {
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!flushed || !closed) {
    *error = "writing in '" + path_ + "' failed.";
    return false;
  }
  return true;
}

bool OutputFolder::Commit(std::string* error) {
  if (madeFolder_) {
    fs::path target(path_);
    if (target.filename().empty()) target = target.parent_path();
    if (!RenameFolder(writing_, target.string())) {
      *error = "cannot put '" + path_ + "' in place: " + Reason() + ".";
      Discard();
      return false;
    }
    madeFolder_ = false;
    parents_.clear();
    return true;
  }
  for (std::size_t i = 0; i < temporaries_.size(); ++i) {
    if (!Replace(temporaries_[i], names_[i])) {
      *error = "cannot put '" + names_[i] + "' in place: " + Reason() + ".";
      // What is already in place stays; the rest is removed.
      temporaries_.erase(temporaries_.begin(), temporaries_.begin() + static_cast<std::ptrdiff_t>(i));
      Discard();
      return false;
    }
  }
  temporaries_.clear();
  names_.clear();
  parents_.clear();
  return true;
}

}  // namespace zarn::tools
