#pragma once
// Connections of this process meet each other's file locks here rather than in SQLite's busy handler,
// which sleeps up to 100 ms at a time while the file may already be free. The VFS wraps the default one:
// a writer about to ask for the exclusive lock (its commit) first waits for this process's readers to
// go, readers that come meanwhile wait for that commit to end, and they go before the next commit, so
// neither side starves. Every wait is woken as the locks change and bounded by the busy time-out. A lock
// held by another process still comes back busy, for SQLite's busy handler and its time-out.
#include <string>

namespace platform::db {

// The name to open connections with; registered on first use.
[[nodiscard]] const char* GatedVfsName();

// Whether a connection used on this thread holds a lock of a file opened through the VFS.
[[nodiscard]] bool ThreadHoldsFileLock();

// What connections of this process hold of one database file, by its full path.
struct FileLockState {
  int shared = 0;           // connections at the read lock or above
  int committing = 0;       // connections taking or holding the exclusive lock
  int waiting_readers = 0;  // readers waiting for a commit to end
};
[[nodiscard]] FileLockState LockStateOf(const std::string& path);

}  // namespace platform::db
