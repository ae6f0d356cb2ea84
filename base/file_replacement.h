// How the program rewrites a file of the user's (the configuration file, the parameter-RAM
// file): where the write goes, whether it may go there, and how it is made, so that the old
// file stays whole until the new contents are complete and no save leaves a file behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Where a write of the file under a name goes: the name itself or, when the name is a symbolic
// link, the file at the end of its links, which is created when it does not exist; the links
// stay as they are.
struct FileTarget {
  std::string path;      // the file to write
  bool exists = false;   // it exists, with this mode and owner
  mode_t mode = 0;       // permission bits
  uid_t owner = 0;
  gid_t group = 0;
  bool regular = false;  // it is a regular file
  bool folder = false;   // it is a folder
  std::string why_not;   // not empty: it may not be written, for this reason
};

// Follows the name's links; sets why_not when they cannot be followed.
FileTarget FindFileTarget(const std::string& name);

// Why an existing target may not be written, empty when it may: it is no regular file, or it is
// read-only: no write permission at all in its mode (which binds whoever runs the program, root
// as well), or none for the effective user.
std::string WhyNotWritable(const FileTarget& target);

// Makes the bytes the target's whole contents and gives 0, or the error number of the failure.
// A new file is written beside the target and renamed over it, with the old file's mode and
// owner (a file that did not exist gets the file-creation mask's share of 0666). Where no file
// can be made beside it (a folder the user may not write, say), an existing target is rewritten
// in place: every write checked, the file cut to the new length and flushed. The signals that
// may end the program wait until the file is complete, so that none leaves the new file behind.
// System calls only: the fatal end calls it from its signal handler.
int ReplaceFileContents(const FileTarget& target, const void* data, size_t size);

// Removes the new file of a replacement in progress, if one is: the fatal end calls it when a
// fault (which cannot be made to wait) interrupted a save. System calls only.
void RemoveUnfinishedReplacement();

// How many names beside a target are tried.
constexpr unsigned kNewFileAttempts = 100;

// The name of the new file that this process tries beside the path at the given attempt
// ("<path>.new-<process id>-<attempt>"), in the buffer; false when it does not fit. A name
// already taken (left by an earlier process with the same id that was killed outright) is passed
// over for the next one, and after the last one the file is rewritten in place: what others left
// never stands in the way.
bool NewFileNameBeside(const char* path, unsigned attempt, char* buffer, size_t capacity);
