// kernel/foundation/zel_replace_file.h
// Writes a result file as a whole. A new file is created exclusively in the
// target's directory, the caller writes it, it is flushed, synced and closed,
// and only when every step succeeded is it renamed over the target. On any
// failure the target is unchanged and the new file is removed.
//
// The new file gets the permission bits of the file it replaces, or, for a new
// file, those a plain create gives (0666 less the umask): result files are
// read by other users, unlike temporary files, which stay 0600.
// Only a regular file is replaced: a target that is a device, pipe or
// directory is refused (EINVAL, EISDIR) before anything is written; a target
// that is a symbolic link has the file it names replaced, the link stays.
// The callers report their own messages naming the file; errno tells why.
#ifndef ZEL_REPLACE_FILE_H
#define ZEL_REPLACE_FILE_H

#include <functional>
#include <ostream>

#include "kernel/foundation/zel_export.h"

// `write` returns false to abandon the replacement. The stream is binary: no
// line-end translation; its locale is the classic one.
// Returns true when the target now holds what `write` wrote.
ZEL_EXPORT bool zelReplaceFile(const char* targetPath, const std::function<bool(std::ostream& out)>& write);

#endif
