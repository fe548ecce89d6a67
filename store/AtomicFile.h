// Saving a file the operator keeps (a copy image, the settings) so that a
// failure never leaves half a file, nor a stray file, behind.
#pragma once

#include <string>

// Replaces the file at `path` (UTF-8) with `contents`:
// - the new contents go to a temporary file beside the target (".dup" and a
//   few random characters, whatever the length of the target's name), which
//   is flushed to the disk, given the old file's rights and, where the
//   process may, its owner, then renamed over the target; the folder is
//   flushed after the rename;
// - a link, even one whose file does not exist yet, is followed: the file it
//   names is written and the link stays a link;
// - a file with more than one name (hard links) is written in place, as
//   below, so that every name keeps showing the one file;
// - a file without any write right (a master kept safe) is refused, and so
//   is a folder in the way;
// - where no temporary file can be made beside the target (a folder the
//   process may not write in), the file is written in place too.
// Written in place, the file's old contents are read back whole first;
// should the write fail, they are put back and the error says both.
// A file-size limit or a full disk fails the save with a message; no
// temporary file is ever left behind. On failure the result is false and
// `error` names the file and the system's reason.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error);

// Test seam: while not 0, making the temporary file fails with this error
// number, as in a folder the process may not write in (which a privileged
// process cannot otherwise be shown).
void RefuseTemporaryFiles(int error);
