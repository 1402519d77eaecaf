// The output helper's system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/common/output_system.h"

namespace zarn::tools::output_system {

// The id is cast from pid_t so that both systems give callers the same unsigned type.
unsigned ProcessId() { return static_cast<unsigned>(getpid()); }

std::FILE* CreateNew(const std::string& path, bool readBack) {
  // O_EXCL makes the check for the name and the making of the file one step, so two processes that
  // pick the same name cannot both get it; the loser finds EEXIST in errno. The umask narrows
  // 0666.
  const int fd = open(path.c_str(), (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, readBack ? "w+b" : "wb");
  // Only a stream that was made owns the descriptor; without one it has to be closed here.
  if (!file) close(fd);
  return file;
}

std::FILE* OpenInPlace(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

// rename switches the name in one step, so whoever opens `to` finds the old file or the new one
// whole. Both names must lie on one file system.
bool Replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool RenameFolder(const std::string& from, const std::string& to) { return Replace(from, to); }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

// errno is read as it stands, so ask before another call can change it.
std::string Reason() { return std::strerror(errno); }

std::string ResolveLinks(const std::string& name) {
  std::filesystem::path at(name);
  // As many links as the system itself follows before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat s {};
    if (lstat(at.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) break;
    // One byte more than the link's stated size: a 10-byte target gets 11, and a readlink that
    // fills all 11 may have been cut, which ends the walk. Some systems state size 0 for special
    // links, hence the 255.
    std::vector<char> target(static_cast<std::size_t>(s.st_size > 0 ? s.st_size : 255) + 1);
    const ssize_t got = readlink(at.c_str(), target.data(), target.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) break;
    const std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(got)));
    // With /a/b linking to c the walk goes on at /a/c; an absolute target replaces the whole name.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}

ExistingFile LookUp(const std::string& path) {
  ExistingFile file;
  struct stat s {};
  // stat follows links, so a link to nothing counts as not existing.
  if (stat(path.c_str(), &s) != 0) return file;
  file.exists = true;
  file.folder = S_ISDIR(s.st_mode);
  file.regular = S_ISREG(s.st_mode);
  file.links = static_cast<std::uint32_t>(s.st_nlink);
  file.mode = static_cast<std::uint32_t>(s.st_mode & 07777);
  file.owner = static_cast<std::uint32_t>(s.st_uid);
  file.group = static_cast<std::uint32_t>(s.st_gid);
  // Read-only for everyone counts even for a user who could write it anyway.
  file.readOnly = (s.st_mode & 0222) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
  return file;
}

void KeepAttributes(std::FILE* file, const ExistingFile& old) {
  const int fd = fileno(file);
  struct stat s {};
  if (fstat(fd, &s) != 0) return;
  bool ownerKept = s.st_uid == old.owner && s.st_gid == old.group;
  // Only a privileged user may give a file away; a group we belong to is ours to give.
  if (!ownerKept) ownerKept = fchown(fd, old.owner, old.group) == 0;
  // An owner of -1 leaves the owner alone, so the group can still be kept when the full change was
  // refused.
  if (!ownerKept && s.st_gid != old.group) (void)fchown(fd, static_cast<uid_t>(-1), old.group);
  // Set-id bits under another owner would lend that owner's rights, so 04755 becomes 0755 then.
  // The mode is set after fchown because changing the owner may clear those bits.
  const mode_t mode = ownerKept ? old.mode : old.mode & 0777;
  (void)fchmod(fd, mode);
}

bool UsePermissions(std::FILE* file, const std::string& source) {
  struct stat status {};
  return stat(source.c_str(), &status) == 0 && fchmod(fileno(file), status.st_mode & 0777) == 0;
}

bool WriteInPlace(const std::string& from, const std::string& to, std::string* reason, bool* damaged) {
  *damaged = false;
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  // No O_TRUNC: the old contents must survive until room is taken.
  const int out = in < 0 ? -1 : open(to.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat inStatus {}, outStatus {};
  auto fail = [&](const std::string& text) {
    *reason = text + ": " + std::strerror(errno);
    // The text above has already used errno, which these closes may overwrite.
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return false;
  };
  if (in < 0 || out < 0 || fstat(in, &inStatus) != 0 || fstat(out, &outStatus) != 0) return fail("cannot open it");
  const off_t size = inStatus.st_size;
  // Room first: without it the old contents stay whole.
  if (size > outStatus.st_size) {
    // posix_fallocate returns its error instead of setting errno. Other errors, such as a file
    // system that cannot reserve room, do not stop the copy.
    const int taken = posix_fallocate(out, 0, size);
    if (taken == ENOSPC || taken == EDQUOT || taken == EFBIG) {
      (void)ftruncate(out, outStatus.st_size);
      errno = taken;
      return fail("no room for it");
    }
  }
  std::vector<char> piece(1 << 16);
  off_t at = 0;
  while (at < size) {
    const ssize_t got = read(in, piece.data(), piece.size());
    // Zero bytes before `size` is reached means the source got shorter, which counts as a failure
    // too.
    if (got <= 0) {
      *damaged = true;
      return fail("reading the new contents failed");
    }
    for (ssize_t done = 0; done < got;) {
      // A write may take only part: after 40000 of 65536 bytes, the next round writes the other
      // 25536 at the advanced offset.
      const ssize_t put = pwrite(out, piece.data() + done, static_cast<std::size_t>(got - done), at);
      if (put <= 0) {
        *damaged = true;
        return fail("writing failed part way");
      }
      done += put;
      at += put;
    }
  }
  // Cuts the tail left over when the old file was longer.
  const bool cut = ftruncate(out, size) == 0;
  const int cutError = errno;
  // Some file systems report a delayed write error only at close, so its result counts.
  const bool closed = close(out) == 0;
  const int closeError = errno;
  close(in);
  if (!cut || !closed) {
    *damaged = true;
    *reason = std::string("writing failed part way: ") + std::strerror(cut ? closeError : cutError);
    return false;
  }
  // Removed only after full success, so after a failure the new contents still exist under `from`.
  std::remove(from.c_str());
  return true;
}

}  // namespace zarn::tools::output_system
