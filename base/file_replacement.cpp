// The rules of every writer of the user's files: the target at the end of the links, its write
// permission, and the replacement through a new file beside it or, without one, in place.
#include "base/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/fixed_text.h"
#include "base/signals_held.h"

namespace {

// As many links as the kernel itself follows.
constexpr int kMaxLinks = 40;
constexpr size_t kMaxNewFileName = PATH_MAX;

// ---- Following the links: system calls only ------------------------------------------------

// The path's folder part, with its slash, followed by the text: where a relative link leads.
bool ReplaceLastPart(char* path, const char* text) {
  char* slash = std::strrchr(path, '/');
  const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  const size_t length = std::strlen(text);
  if (folder + length >= PATH_MAX) return false;
  std::memcpy(path + folder, text, length + 1);
  return true;
}

void Found(const struct stat& status, FoundFile& found) {
  found.exists = true;
  found.mode = status.st_mode & 07777;
  found.owner = status.st_uid;
  found.group = status.st_gid;
  found.regular = S_ISREG(status.st_mode);
  found.folder = S_ISDIR(status.st_mode);
  found.device = status.st_dev;
  found.inode = status.st_ino;
  found.changed = status.st_ctim;
}

// ---- What a replacement in progress may call: system calls only --------------------------

// The new file of the replacement in progress, for the fatal end to remove.
std::atomic<const char*> g_unfinished{nullptr};

// A file being rewritten in place, for the fatal end to put back: its old bytes, and how far the
// rewrite may have changed them.
struct InPlaceRewrite {
  int fd;
  const char* old_bytes;
  size_t old_size;
  std::atomic<size_t> changed_end{0};  // the old bytes before it may have been overwritten
};
std::atomic<InPlaceRewrite*> g_in_place{nullptr};

// Writes at the offset; *done counts the bytes written, also when a write fails.
int WriteAllAt(int fd, const char* data, size_t size, off_t offset, size_t* done) {
  *done = 0;
  while (*done < size) {
    const ssize_t written = pwrite(fd, data + *done, size - *done, offset + static_cast<off_t>(*done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    *done += static_cast<size_t>(written);
  }
  return 0;
}

int ReadAllAt(int fd, char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t read = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    if (read == 0) return EIO;  // cut meanwhile by someone else
    done += static_cast<size_t>(read);
  }
  return 0;
}

// A new file beside the target, its name in the buffer: the descriptor, or minus the error. The
// name is kept for the fatal end before the file is made, since a fault that comes during the
// call is taken as soon as it returns; with this process's id in it, the name is no one else's.
int CreateNewFileBeside(const FoundFile& target, char* name, size_t capacity) {
  // Private until it has the old file's mode; a file that is new takes the creation mask's.
  const mode_t mode = target.exists ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < kNewFileAttempts; ++attempt) {
    g_unfinished.store(nullptr);
    if (!NewFileNameBeside(target.path, attempt, name, capacity)) return -ENAMETOOLONG;
    g_unfinished.store(name);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    const int error = errno;
    g_unfinished.store(nullptr);
    if (error != EEXIST) return -error;
  }
  return -EEXIST;
}

// Writes the new file beside the target and renames it over the target. *no_file_beside is set
// when that cannot be done at all: no file could be made there, or renamed over the target.
int ReplaceThroughNewFile(const FoundFile& target, const char* data, size_t size, bool* no_file_beside) {
  char name[kMaxNewFileName];
  const int fd = CreateNewFileBeside(target, name, sizeof name);
  if (fd < 0) {
    *no_file_beside = true;
    return -fd;
  }
  size_t written = 0;
  int error = WriteAllAt(fd, data, size, 0, &written);
  if (target.exists) {
    if (fchown(fd, target.owner, target.group) != 0) {}  // only the owner's own ids may be given
    if (error == 0 && fchmod(fd, target.mode) != 0) error = errno;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(name, target.path) != 0) {
    error = errno;
    *no_file_beside = true;
  }
  if (error != 0) unlink(name);
  g_unfinished.store(nullptr);
  return error;
}

// The old bytes back over the first `changed` of them, and the old length; true when all of it
// was done.
bool PutBack(int fd, const char* old_bytes, size_t changed, size_t old_size) {
  size_t done = 0;
  bool whole = WriteAllAt(fd, old_bytes, changed, 0, &done) == 0;
  if (ftruncate(fd, static_cast<off_t>(old_size)) != 0) whole = false;
  if (fsync(fd) != 0) whole = false;
  return whole;
}

// The new contents over the old bytes, which the caller has kept: first the part past the old end,
// which takes the new length (a limit or a full disk refuses it then, and the file is cut back to
// its old length), then the part over the old bytes, then the cut to the new length. A failure
// after the old bytes began to change puts them back.
int Rewrite(int fd, InPlaceRewrite& rewrite, const char* data, size_t size) {
  const size_t old_size = rewrite.old_size;
  const size_t over_old = std::min(size, old_size);
  size_t done = 0;
  int error = 0;
  if (size > old_size) {
    error = WriteAllAt(fd, data + old_size, size - old_size, static_cast<off_t>(old_size), &done);
    if (error != 0) {
      if (ftruncate(fd, static_cast<off_t>(old_size)) != 0) return kOldContentsNotPutBack;
      return error;
    }
  }
  rewrite.changed_end.store(over_old);
  error = WriteAllAt(fd, data, over_old, 0, &done);
  size_t changed = done;
  if (error == 0 && size < old_size) {
    rewrite.changed_end.store(old_size);
    changed = old_size;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (error != 0 && !PutBack(fd, rewrite.old_bytes, changed, old_size)) return kOldContentsNotPutBack;
  return error;
}

int RewriteInPlace(const FoundFile& target, const char* data, size_t size) {
  // Read as well as written: the old bytes are kept until the new ones are complete.
  const int fd = open(target.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : !S_ISREG(status.st_mode) ? EINVAL : 0;
  const size_t old_size = error == 0 ? static_cast<size_t>(status.st_size) : 0;
  void* kept = nullptr;
  if (error == 0 && old_size > 0) {
    kept = mmap(nullptr, old_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (kept == MAP_FAILED) {
      error = errno;
      kept = nullptr;
    } else {
      error = ReadAllAt(fd, static_cast<char*>(kept), old_size);
    }
  }
  if (error == 0) {
    InPlaceRewrite rewrite{fd, static_cast<const char*>(kept), old_size};
    g_in_place.store(&rewrite);
    error = Rewrite(fd, rewrite, data, size);
    g_in_place.store(nullptr);
  }
  if (kept) munmap(kept, old_size);
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

void FindFile(const char* name, FoundFile& found) {
  found = FoundFile{};
  if (std::strlen(name) >= PATH_MAX) {
    found.error = ENAMETOOLONG;
    return;
  }
  std::strcpy(found.path, name);
  for (int links = 0;; ++links) {
    struct stat status;
    if (lstat(found.path, &status) != 0) {
      // Nothing there (a dangling link's target included): the file is made.
      if (errno != ENOENT) found.error = errno;
      return;
    }
    if (!S_ISLNK(status.st_mode)) return Found(status, found);
    if (links == kMaxLinks) {
      found.error = ELOOP;
      return;
    }
    char contents[PATH_MAX];
    const ssize_t length = readlink(found.path, contents, sizeof contents);
    if (length < 0) {
      found.error = errno;
      return;
    }
    if (static_cast<size_t>(length) == sizeof contents) {
      found.error = ENAMETOOLONG;
      return;
    }
    contents[length] = '\0';
    if (contents[0] == '/') std::memcpy(found.path, contents, static_cast<size_t>(length) + 1);
    else if (!ReplaceLastPart(found.path, contents)) found.error = ENAMETOOLONG;
    if (found.error != 0) return;
  }
}

FileTarget FindFileTarget(const std::string& name) {
  FileTarget target;
  FindFile(name.c_str(), target);
  if (target.error != 0) target.why_not = std::strerror(target.error);
  return target;
}

bool FoundUnchanged(const FoundFile& before, const FoundFile& now) {
  if (before.error != now.error || before.exists != now.exists || std::strcmp(before.path, now.path) != 0)
    return false;
  return !now.exists || (before.device == now.device && before.inode == now.inode &&
                         before.changed.tv_sec == now.changed.tv_sec && before.changed.tv_nsec == now.changed.tv_nsec);
}

namespace {

// The folder that holds the path, and the path's last part.
bool FolderOf(const char* path, struct stat& folder, const char** last) {
  const char* slash = std::strrchr(path, '/');
  *last = slash ? slash + 1 : path;
  if (!slash) return stat(".", &folder) == 0;
  char name[PATH_MAX];
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  std::memcpy(name, path, length);
  name[length] = '\0';
  return stat(name, &folder) == 0;
}

}  // namespace

bool SameFile(const FoundFile& one, const FoundFile& other) {
  if (one.error != 0 || other.error != 0 || one.exists != other.exists) return false;
  if (one.exists) return one.device == other.device && one.inode == other.inode;
  struct stat one_folder, other_folder;
  const char *one_last, *other_last;
  return FolderOf(one.path, one_folder, &one_last) && FolderOf(other.path, other_folder, &other_last) &&
         one_folder.st_dev == other_folder.st_dev && one_folder.st_ino == other_folder.st_ino &&
         std::strcmp(one_last, other_last) == 0;
}

const char* WhyNotWritable(const FoundFile& target) {
  if (!target.exists) return "";
  if (target.folder) return strerrordesc_np(EISDIR);
  if (!target.regular) return "not a regular file";
  if ((target.mode & 0222) == 0 || faccessat(AT_FDCWD, target.path, W_OK, AT_EACCESS) != 0)
    return "it is read-only";
  return "";
}

int ReplaceFileContents(const FoundFile& target, const void* data, size_t size) {
  // The signals that may end the program wait until the file is complete, so that none leaves
  // the new file behind; a fault's fatal end removes it instead.
  const SignalsHeld held;
  const char* bytes = static_cast<const char*>(data);
  bool no_file_beside = false;
  const int error = ReplaceThroughNewFile(target, bytes, size, &no_file_beside);
  if (error != 0 && no_file_beside && target.exists) return RewriteInPlace(target, bytes, size);
  return error;
}

const char* ReplacementErrorText(int error) {
  if (error == kOldContentsNotPutBack) return "a write failed and its old contents could not be put back";
  const char* text = strerrordesc_np(error);
  return text ? text : "unknown error";
}

void RemoveUnfinishedReplacement() {
  if (const char* name = g_unfinished.exchange(nullptr)) unlink(name);
  if (InPlaceRewrite* rewrite = g_in_place.exchange(nullptr))
    PutBack(rewrite->fd, rewrite->old_bytes, rewrite->changed_end.load(), rewrite->old_size);
}

bool NewFileNameBeside(const char* path, unsigned attempt, char* buffer, size_t capacity) {
  FixedText name(buffer, capacity);
  return name.Add(path).Add(".new-").AddNumber(static_cast<uint64_t>(getpid())).Add("-").AddNumber(attempt).fits();
}
