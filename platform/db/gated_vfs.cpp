#include "platform/db/gated_vfs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "platform/db/connection.hpp"

namespace platform::db {
namespace {

using Clock = std::chrono::steady_clock;

// One database file's locks as held by connections of this process.
struct FileLocks {
  std::mutex mu;
  std::condition_variable commit_ended;  // readers wait here
  std::condition_variable readers_went;  // a committing writer waits here
  int shared = 0;
  int committing = 0;
  int waiting_readers = 0;
  int admitted = 0;  // readers let in by the last commit that have not tried the lock again yet
  std::uint64_t commits = 0;
};

std::mutex registry_mu;
std::unordered_map<std::string, std::weak_ptr<FileLocks>> registry;

std::shared_ptr<FileLocks> LocksFor(const std::string& path) {
  std::lock_guard lock(registry_mu);
  // Files no connection holds open any more go as others come.
  if (registry.size() >= 64) std::erase_if(registry, [](const auto& e) { return e.second.expired(); });
  auto& entry = registry[path];
  auto locks = entry.lock();
  if (!locks) {
    locks = std::make_shared<FileLocks>();
    entry = locks;
  }
  return locks;
}

// Files holding a lock that was taken on this thread: one of them may be what a writer waits to see go,
// so this thread never waits for another lock.
thread_local int files_locked_on_thread = 0;

struct GatedFile {
  sqlite3_file base;
  std::shared_ptr<FileLocks> locks;  // none for journals and temporary files
  int level;
  bool committing;
  bool gave_up;  // a wait timed out: SQLite decides until the lock changes
  std::thread::id counted_on;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// The wrapped file follows at the next multiple of 8 bytes, as SQLite's own file structures expect.
static_assert(sizeof(GatedFile) % 8 == 0);

sqlite3_vfs* Real() {
  static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  return real;
}

GatedFile* Gated(sqlite3_file* f) { return reinterpret_cast<GatedFile*>(f); }
sqlite3_file* RealOf(sqlite3_file* f) { return Gated(f)->real(); }

bool OthersLockedOnThread(const GatedFile& g) {
  return files_locked_on_thread > (g.counted_on == std::this_thread::get_id() ? 1 : 0);
}

// Under the file's mutex, before the file asks for its first lock: the wrapped file may hold it long
// before this thread has the mutex back, and a commit that looked in between would meet it in SQLite.
void CountReader(GatedFile& g) {
  ++g.locks->shared;
  g.counted_on = std::this_thread::get_id();
  ++files_locked_on_thread;
  g.level = SQLITE_LOCK_SHARED;
}

// Under the file's mutex: the file holds no lock of the wrapped file any more.
void UncountReader(GatedFile& g) {
  --g.locks->shared;
  if (g.counted_on == std::this_thread::get_id()) --files_locked_on_thread;
  g.counted_on = std::thread::id();
  g.level = SQLITE_LOCK_NONE;
}

// Asks the wrapped file for level, with the file's mutex held on entry and on return.
int LockReal(GatedFile& g, int level, std::unique_lock<std::mutex>& lock) {
  const bool first = g.level == SQLITE_LOCK_NONE;
  if (first) CountReader(g);
  lock.unlock();
  const int rc = g.real()->pMethods->xLock(g.real(), level);
  lock.lock();
  if (rc == SQLITE_OK) {
    g.gave_up = false;
    if (level > g.level) g.level = level;
  } else if (first) {
    UncountReader(g);
    g.locks->readers_went.notify_all();
  }
  return rc;
}

void Unlocked(GatedFile& g, int level) {
  FileLocks& l = *g.locks;
  bool commit_ended = false, reader_went = false;
  if (g.committing && level < SQLITE_LOCK_PENDING) {
    g.committing = false;
    --l.committing;
    ++l.commits;
    // The readers that waited go before any next commit: that one waits until they have tried again.
    l.admitted += l.waiting_readers;
    l.waiting_readers = 0;
    commit_ended = true;
  }
  if (g.level != SQLITE_LOCK_NONE && level == SQLITE_LOCK_NONE) {
    UncountReader(g);
    reader_went = true;
  }
  if (level < g.level) g.level = level;
  g.gave_up = false;
  if (commit_ended) l.commit_ended.notify_all();
  if (reader_went || commit_ended) l.readers_went.notify_all();
}

int Lock(sqlite3_file* f, int level) {
  GatedFile& g = *Gated(f);
  sqlite3_file* real = g.real();
  if (!g.locks) return real->pMethods->xLock(real, level);
  FileLocks& l = *g.locks;
  const auto until = Clock::now() + kBusyTimeout;
  const bool may_wait = !g.gave_up && !OthersLockedOnThread(g);
  auto give_up = [&] {
    g.gave_up = true;
    return SQLITE_BUSY;
  };
  std::unique_lock lock(l.mu);
  if (level == SQLITE_LOCK_SHARED && l.committing > 0 && may_wait) {
    // Wait for the commit under way, then go before the next one.
    const std::uint64_t met = l.commits;
    ++l.waiting_readers;
    if (!l.commit_ended.wait_until(lock, until, [&] { return l.commits != met; })) {
      --l.waiting_readers;
      return give_up();
    }
    const int rc = LockReal(g, level, lock);
    if (--l.admitted == 0) l.readers_went.notify_all();
    return rc;
  }
  // A commit comes from the reserved lock; an exclusive lock asked for straight from the read lock (a
  // reader rolling back a journal left by a crash) is left to SQLite.
  if (level == SQLITE_LOCK_EXCLUSIVE && g.level >= SQLITE_LOCK_RESERVED && !g.committing) {
    // From here on readers of this process wait. The readers already in are waited for before the
    // exclusive lock is asked for: while it is pending, a reader could not even finish what it is doing
    // if that needs another read lock on its thread.
    if (may_wait && !l.readers_went.wait_until(lock, until, [&] { return l.admitted == 0; }))
      return give_up();
    g.committing = true;
    ++l.committing;
    if (may_wait && !l.readers_went.wait_until(lock, until, [&] { return l.shared <= 1; })) return give_up();
  }
  // Busy now is another process's lock (or a reserved lock, never waited for: the writers of this
  // process take their turn before they hold any lock), left to SQLite's busy handler.
  return LockReal(g, level, lock);
}

int Unlock(sqlite3_file* f, int level) {
  GatedFile& g = *Gated(f);
  sqlite3_file* real = g.real();
  const int rc = real->pMethods->xUnlock(real, level);
  if (g.locks && rc == SQLITE_OK) {
    std::lock_guard lock(g.locks->mu);
    Unlocked(g, level);
  }
  return rc;
}

int Close(sqlite3_file* f) {
  GatedFile& g = *Gated(f);
  sqlite3_file* real = g.real();
  const int rc = real->pMethods->xClose(real);
  if (g.locks) {
    std::lock_guard lock(g.locks->mu);
    Unlocked(g, SQLITE_LOCK_NONE);
  }
  g.locks.~shared_ptr();
  return rc;
}

int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
  return RealOf(f)->pMethods->xRead(RealOf(f), p, n, at);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  return RealOf(f)->pMethods->xWrite(RealOf(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return RealOf(f)->pMethods->xTruncate(RealOf(f), size); }
int Sync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), remove); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
  return RealOf(f)->pMethods->xFetch(RealOf(f), at, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return RealOf(f)->pMethods->xUnfetch(RealOf(f), at, p);
}

// One table per version of the wrapped file's methods, so SQLite never calls one the file lacks.
const sqlite3_io_methods* MethodsFor(int version) {
  static const sqlite3_io_methods tables[3] = {
      {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
       SectorSize, DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
       SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr},
      {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
       SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch},
  };
  return &tables[std::clamp(version, 1, 3) - 1];
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  GatedFile& g = *Gated(f);
  sqlite3_file* real = g.real();
  const int rc = Real()->xOpen(Real(), name, real, flags, out_flags);
  if (real->pMethods == nullptr) {
    f->pMethods = nullptr;
    return rc;
  }
  new (&g.locks) std::shared_ptr<FileLocks>(
      (flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr ? LocksFor(name) : nullptr);
  g.level = SQLITE_LOCK_NONE;
  g.committing = false;
  g.gave_up = false;
  new (&g.counted_on) std::thread::id();
  f->pMethods = MethodsFor(real->pMethods->iVersion);
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int sync) { return Real()->xDelete(Real(), name, sync); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return Real()->xAccess(Real(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return Real()->xFullPathname(Real(), name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return Real()->xDlOpen(Real(), name); }
void DlError(sqlite3_vfs*, int n, char* out) { Real()->xDlError(Real(), n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return Real()->xDlSym(Real(), handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { Real()->xDlClose(Real(), handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return Real()->xRandomness(Real(), n, out); }
int Sleep(sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); }
int CurrentTime(sqlite3_vfs*, double* out) { return Real()->xCurrentTime(Real(), out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return Real()->xGetLastError(Real(), n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return Real()->xCurrentTimeInt64(Real(), out); }

}  // namespace

const char* GatedVfsName() {
  static const char* name = [] {
    static sqlite3_vfs vfs{};
    sqlite3_vfs* real = Real();
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(GatedFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "gated";
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 0);
    return vfs.zName;
  }();
  return name;
}

bool ThreadHoldsFileLock() { return files_locked_on_thread > 0; }

FileLockState LockStateOf(const std::string& path) {
  std::shared_ptr<FileLocks> locks;
  {
    std::lock_guard lock(registry_mu);
    auto it = registry.find(path);
    if (it != registry.end()) locks = it->second.lock();
  }
  if (!locks) return {};
  std::lock_guard lock(locks->mu);
  return {locks->shared, locks->committing, locks->waiting_readers};
}

}  // namespace platform::db
