// How the program rewrites a file of the user's (the configuration file, the parameter-RAM
// file, the monitor's dumps): where the write goes, whether it may go there, and how it is made,
// so that the old file stays whole unless the new contents are complete and no save leaves a file
// behind.
#pragma once

#include <limits.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>

// Where a write of the file under a name goes: the name itself or, when the name is a symbolic
// link, the file at the end of its links, which is created when it does not exist; the links
// stay as they are. Found with system calls alone into fixed storage, so that the fatal end can
// look again when it saves.
struct FoundFile {
  char path[PATH_MAX] = {};  // the file to write
  int error = 0;             // not 0: the links could not be followed, for this error
  bool exists = false;       // it exists, with this mode and owner
  mode_t mode = 0;           // permission bits
  uid_t owner = 0;
  gid_t group = 0;
  bool regular = false;  // it is a regular file
  bool folder = false;   // it is a folder
  dev_t device = 0;      // which file it is
  ino_t inode = 0;
  timespec changed = {};  // when its contents or its status last changed
};

// The file found, and whether it may be written.
struct FileTarget : FoundFile {
  std::string why_not;  // not empty: it may not be written, for this reason
};

// Follows the name's links. System calls only.
void FindFile(const char* name, FoundFile& found);
// The same, with why_not set when the links cannot be followed.
FileTarget FindFileTarget(const std::string& name);

// The name still leads to the same file, unchanged since it was found (or still to none).
bool FoundUnchanged(const FoundFile& before, const FoundFile& now);
// Both lead to one file: the same file or, where neither exists, the same name in one folder.
bool SameFile(const FoundFile& one, const FoundFile& other);

// Why an existing target may not be written, "" when it may: it is no regular file, or it is
// read-only: no write permission at all in its mode (which binds whoever runs the program, root
// as well), or none for the effective user. System calls only.
const char* WhyNotWritable(const FoundFile& target);

// Makes the bytes the target's whole contents and gives 0, or the failure (see
// ReplacementErrorText). A new file is written beside the target and renamed over it, with the
// old file's mode and owner (a file that did not exist gets the file-creation mask's share of
// 0666). Where no file can be made beside it (a folder the user may not write, say), an existing
// target is rewritten in place: its new length taken first, past the old end, so that a file-size
// limit or a full disk refuses the save before an old byte is touched; the old bytes kept, and put
// back when a write still fails. The signals that may end the program wait until the file is
// complete, so that none leaves the new file behind. System calls only: the fatal end calls it
// from its signal handler.
int ReplaceFileContents(const FoundFile& target, const void* data, size_t size);

// The failure that ReplaceFileContents gives when a rewrite in place failed and its old bytes
// could not be put back either: the file is left cut.
constexpr int kOldContentsNotPutBack = 1 << 20;
// What a failure of ReplaceFileContents is, for its message. System calls only.
const char* ReplacementErrorText(int error);

// Undoes the replacement in progress, if one is: removes its new file, or puts back the old bytes
// of a file rewritten in place. The fatal end calls it when a fault (which cannot be made to
// wait) interrupted a save. System calls only.
void RemoveUnfinishedReplacement();

// How many names beside a target are tried.
constexpr unsigned kNewFileAttempts = 100;

// The name of the new file that this process tries beside the path at the given attempt
// ("<path>.new-<process id>-<attempt>"), in the buffer; false when it does not fit. A name
// already taken (left by an earlier process with the same id that was killed outright) is passed
// over for the next one, and after the last one the file is rewritten in place: what others left
// never stands in the way.
bool NewFileNameBeside(const char* path, unsigned attempt, char* buffer, size_t capacity);
