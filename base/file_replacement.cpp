// The rules of both writers of the user's files: the target at the end of the links, its write
// permission, and the replacement through a new file beside it or, without one, in place.
#include "base/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/signals_held.h"

namespace {

// As many links as the kernel itself follows.
constexpr int kMaxLinks = 40;
constexpr size_t kMaxNewFileName = PATH_MAX;

std::string ErrorText(int error) { return std::strerror(error); }

// The folder part of a path, with its slash: what a relative link's contents are relative to.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadLink(const std::string& path, std::string& contents, int& error) {
  char buffer[PATH_MAX + 1];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length < 0) return error = errno, false;
  if (static_cast<size_t>(length) == sizeof buffer) return error = ENAMETOOLONG, false;
  contents.assign(buffer, static_cast<size_t>(length));
  return true;
}

// ---- What a replacement in progress may call: system calls only --------------------------

// The new file of the replacement in progress, for the fatal end to remove.
std::atomic<const char*> g_unfinished{nullptr};

// Appends the text at *at, keeping room for the final zero; false when it does not fit.
bool Append(char* buffer, size_t capacity, size_t* at, const char* text) {
  for (; *text; ++text) {
    if (*at + 1 >= capacity) return false;
    buffer[(*at)++] = *text;
  }
  buffer[*at] = '\0';
  return true;
}

bool AppendNumber(char* buffer, size_t capacity, size_t* at, unsigned long number) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  char text[24];
  for (size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
  return Append(buffer, capacity, at, text);
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

// A new file beside the target, its name in the buffer: the descriptor, or minus the error. The
// name is kept for the fatal end before the file is made, since a fault that comes during the
// call is taken as soon as it returns; with this process's id in it, the name is no one else's.
int CreateNewFileBeside(const FileTarget& target, char* name, size_t capacity) {
  // Private until it has the old file's mode; a file that is new takes the creation mask's.
  const mode_t mode = target.exists ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < kNewFileAttempts; ++attempt) {
    g_unfinished.store(nullptr);
    if (!NewFileNameBeside(target.path.c_str(), attempt, name, capacity)) return -ENAMETOOLONG;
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
int ReplaceThroughNewFile(const FileTarget& target, const char* data, size_t size, bool* no_file_beside) {
  char name[kMaxNewFileName];
  const int fd = CreateNewFileBeside(target, name, sizeof name);
  if (fd < 0) {
    *no_file_beside = true;
    return -fd;
  }
  int error = WriteAll(fd, data, size);
  if (target.exists) {
    if (fchown(fd, target.owner, target.group) != 0) {}  // only the owner's own ids may be given
    if (error == 0 && fchmod(fd, target.mode) != 0) error = errno;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(name, target.path.c_str()) != 0) {
    error = errno;
    *no_file_beside = true;
  }
  if (error != 0) unlink(name);
  g_unfinished.store(nullptr);
  return error;
}

int RewriteInPlace(const FileTarget& target, const char* data, size_t size) {
  const int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : !S_ISREG(status.st_mode) ? EINVAL : 0;
  // Written first and cut after, so that a failure leaves the file no shorter than it was.
  if (error == 0) error = WriteAll(fd, data, size);
  if (error == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

FileTarget FindFileTarget(const std::string& name) {
  FileTarget target;
  target.path = name;
  for (int links = 0;; ++links) {
    struct stat status;
    if (lstat(target.path.c_str(), &status) != 0) {
      // Nothing there (a dangling link's target included): the file is made.
      if (errno != ENOENT) target.why_not = ErrorText(errno);
      return target;
    }
    if (!S_ISLNK(status.st_mode)) {
      target.exists = true;
      target.mode = status.st_mode & 07777;
      target.owner = status.st_uid;
      target.group = status.st_gid;
      target.regular = S_ISREG(status.st_mode);
      target.folder = S_ISDIR(status.st_mode);
      return target;
    }
    if (links == kMaxLinks) {
      target.why_not = ErrorText(ELOOP);
      return target;
    }
    std::string contents;
    int error = 0;
    if (!ReadLink(target.path, contents, error)) {
      target.why_not = ErrorText(error);
      return target;
    }
    target.path = contents.starts_with('/') ? contents : FolderOf(target.path) + contents;
  }
}

std::string WhyNotWritable(const FileTarget& target) {
  if (!target.exists) return "";
  if (target.folder) return ErrorText(EISDIR);
  if (!target.regular) return "not a regular file";
  if ((target.mode & 0222) == 0 || faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
    return "it is read-only";
  return "";
}

int ReplaceFileContents(const FileTarget& target, const void* data, size_t size) {
  // The signals that may end the program wait until the file is complete, so that none leaves
  // the new file behind; a fault's fatal end removes it instead.
  const SignalsHeld held;
  const char* bytes = static_cast<const char*>(data);
  bool no_file_beside = false;
  const int error = ReplaceThroughNewFile(target, bytes, size, &no_file_beside);
  if (error != 0 && no_file_beside && target.exists) return RewriteInPlace(target, bytes, size);
  return error;
}

void RemoveUnfinishedReplacement() {
  if (const char* name = g_unfinished.exchange(nullptr)) unlink(name);
}

bool NewFileNameBeside(const char* path, unsigned attempt, char* buffer, size_t capacity) {
  size_t at = 0;
  if (capacity == 0) return false;
  buffer[0] = '\0';
  return Append(buffer, capacity, &at, path) && Append(buffer, capacity, &at, ".new-") &&
         AppendNumber(buffer, capacity, &at, static_cast<unsigned long>(getpid())) &&
         Append(buffer, capacity, &at, "-") && AppendNumber(buffer, capacity, &at, attempt);
}
