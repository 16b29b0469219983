// A library preloaded into a run of a command (LD_PRELOAD) that makes one
// chosen call of the C library fail as the system would make it fail, so
// that a test can walk every failure a run may meet, one run per failure.
//
// Settings, from the environment:
//   WM_FAULT=KIND:N     the Nth call of KIND made once main has started fails
//                       (1 is the first); without it nothing fails and the
//                       calls are only counted. KIND is one of
//                       alloc      malloc, calloc, realloc, the aligned
//                                  allocations and every operator new: null,
//                                  or std::bad_alloc
//                       open       open, openat, creat, fopen: EMFILE
//                       write      write, pwrite, writev, fwrite, fflush,
//                                  fclose, fsync, fdatasync of a regular
//                                  file: ENOSPC
//                       write-eio  the same calls: EIO
//                       read       read, pread, fread of a regular file: EIO
//                       thread     pthread_create: EAGAIN
//   WM_FAULT_READ_PATH=SUFFIX and WM_FAULT_READ_AFTER=BYTES
//                       reads of files whose path ends in SUFFIX fail with
//                       EIO once BYTES of the file lie before the read
//   WM_FAULT_COUNTS=FILE  at exit, one line "PID alloc=.. open=.. write=..
//                       read=.. thread=.. fired=0|1" is appended to FILE
//   WM_FAULT_LOG=FILE   where the failure is made, the call stack is
//                       appended to FILE (for finding what went wrong)
//
// Only one call fails in a run: the Nth, or for `alloc` and `thread` the
// first at or after the Nth that is not made by (or through) a library
// that cannot survive its failure (kCannotFail below). Calls made
// before main (by the loader and the libraries' initialisers) are neither
// counted nor failed.
//
// The library stands between the program and the next definition of each
// function (dlsym RTLD_NEXT): the C library's, or a sanitizer's when the
// program has one. It is built without sanitizers, and must stay free of
// allocations of its own on the paths it intercepts.

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

enum Kind { kAlloc, kOpen, kWrite, kRead, kThread, kKinds };
const char* const kKindNames[kKinds] = {"alloc", "open", "write", "read",
                                        "thread"};

// The settings, read once main starts.
struct Settings {
  int kind = -1;
  long long target = 0;
  int write_errno = ENOSPC;
  char read_path[512] = {0};
  long long read_after = -1;
  char counts_file[512] = {0};
  char log_file[512] = {0};
};
Settings g_settings;

std::atomic<bool> g_armed{false};
std::atomic<bool> g_fired{false};
std::atomic<long long> g_counts[kKinds];

// Set while this library works on its own behalf, and while a call it
// passes on makes calls of its own (operator new calling malloc): such
// nested calls are passed through, neither counted nor failed.
__attribute__((tls_model("initial-exec"))) thread_local int t_inside = 0;

struct Inside {
  Inside() { ++t_inside; }
  ~Inside() { --t_inside; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
};

// Memory for the allocations made while dlsym looks the allocator up.
alignas(64) char g_arena[64 * 1024];
std::atomic<size_t> g_arena_used{0};
__attribute__((tls_model("initial-exec"))) thread_local bool t_resolving =
    false;

bool InArena(const void* p) {
  return p >= static_cast<const void*>(g_arena) &&
         p < static_cast<const void*>(g_arena + sizeof g_arena);
}

void* ArenaAlloc(size_t size) {
  const size_t rounded = (size + 15) & ~size_t{15};
  const size_t at = g_arena_used.fetch_add(rounded);
  if (at + rounded > sizeof g_arena) return nullptr;
  return g_arena + at;  // zero: static storage never handed out twice
}

template <class F>
F Next(const char* name) {
  t_resolving = true;
  void* f = dlsym(RTLD_NEXT, name);
  t_resolving = false;
  return reinterpret_cast<F>(f);
}

bool IsRegularFd(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRegularStream(FILE* stream) {
  return stream != nullptr && IsRegularFd(::fileno(stream));
}

void CopySetting(const char* name, char* to, size_t size) {
  const char* value = ::getenv(name);
  if (value == nullptr) return;
  ::strncpy(to, value, size - 1);
}

void Configure() {
  CopySetting("WM_FAULT_COUNTS", g_settings.counts_file,
              sizeof g_settings.counts_file);
  CopySetting("WM_FAULT_LOG", g_settings.log_file, sizeof g_settings.log_file);
  CopySetting("WM_FAULT_READ_PATH", g_settings.read_path,
              sizeof g_settings.read_path);
  if (const char* after = ::getenv("WM_FAULT_READ_AFTER"))
    g_settings.read_after = ::atoll(after);
  const char* fault = ::getenv("WM_FAULT");
  if (fault == nullptr) return;
  const char* colon = ::strchr(fault, ':');
  if (colon == nullptr) return;
  const size_t length = static_cast<size_t>(colon - fault);
  for (int k = 0; k < kKinds; ++k) {
    if (::strlen(kKindNames[k]) == length &&
        ::strncmp(fault, kKindNames[k], length) == 0) {
      g_settings.kind = k;
    }
  }
  if (length == 9 && ::strncmp(fault, "write-eio", 9) == 0) {
    g_settings.kind = kWrite;
    g_settings.write_errno = EIO;
  }
  g_settings.target = ::atoll(colon + 1);
}

// Appends the call stack of the failure to the log.
void LogFailure(int kind, long long n) {
  if (g_settings.log_file[0] == '\0') return;
  static const auto next_open = Next<int (*)(const char*, int, ...)>("open");
  const int fd = next_open(g_settings.log_file,
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::dprintf(fd, "--- %s:%lld failed in process %d\n", kKindNames[kind], n,
            static_cast<int>(::getpid()));
  void* frames[64];
  const int depth = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, depth, fd);
  ::close(fd);
}

// Libraries that end or break the process when the system refuses them
// memory or a thread, which no caller can change: GLib by design (it ends
// the process), fontconfig and Pango by fault (they assert, or follow the
// null pointer), cairo by fault (refused memory within a stroke, it jumps
// back to a frame that has returned). A call made from one of them,
// however deep, is not failed.
const char* const kCannotFail[] = {"/libglib-2.0.so", "/libfontconfig.so",
                                   "/libpango", "/libcairo.so"};

bool InCannotFail(const void* address) {
  Dl_info info;
  if (address == nullptr || ::dladdr(address, &info) == 0 ||
      info.dli_fname == nullptr) {
    return false;
  }
  for (const char* name : kCannotFail) {
    if (::strstr(info.dli_fname, name) != nullptr) return true;
  }
  // The C library ends the process when it cannot register a thread's
  // destructor ("failed to register TLS destructor"), by design.
  return info.dli_sname != nullptr &&
         ::strcmp(info.dli_sname, "__cxa_thread_atexit_impl") == 0;
}

// Whether `address` is in the dynamic loader: a library's initialisers
// run from there while it is loaded, and one that throws std::bad_alloc
// ends the process (C++ libraries build their static tables there).
bool InLoader(const void* address) {
  Dl_info info;
  return address != nullptr && ::dladdr(address, &info) != 0 &&
         info.dli_fname != nullptr &&
         ::strstr(info.dli_fname, "/ld-linux") != nullptr;
}

// Whether the allocation or thread start made from `caller` must not fail:
// it or one of its callers is in a library of kCannotFail, or it is made
// while a library is being loaded.
bool MayNotFail(void* caller) {
  if (InCannotFail(caller)) return true;
  void* frames[64];
  const int depth = ::backtrace(frames, 64);
  for (int i = 0; i < depth; ++i) {
    if (InCannotFail(frames[i]) || InLoader(frames[i])) return true;
  }
  return false;
}

// Counts one call of `kind`; true when it is the one that fails.
bool ShouldFail(int kind, void* caller = nullptr) {
  if (t_inside > 0 || t_resolving || !g_armed.load(std::memory_order_relaxed))
    return false;
  const long long n = g_counts[kind].fetch_add(1) + 1;
  if (kind != g_settings.kind || g_settings.target <= 0 ||
      n < g_settings.target || g_fired.load()) {
    return false;
  }
  Inside inside;
  if ((kind == kAlloc || kind == kThread) && MayNotFail(caller)) return false;
  if (g_fired.exchange(true)) return false;
  LogFailure(kind, n);
  return true;
}

void WriteCounts() {
  if (g_settings.counts_file[0] == '\0') return;
  Inside inside;
  static const auto next_open = Next<int (*)(const char*, int, ...)>("open");
  const int fd = next_open(g_settings.counts_file,
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::dprintf(fd,
            "%d alloc=%lld open=%lld write=%lld read=%lld thread=%lld "
            "fired=%d\n",
            static_cast<int>(::getpid()), g_counts[kAlloc].load(),
            g_counts[kOpen].load(), g_counts[kWrite].load(),
            g_counts[kRead].load(), g_counts[kThread].load(),
            g_fired.load() ? 1 : 0);
  ::close(fd);
}

using MainFunction = int (*)(int, char**, char**);
MainFunction g_main = nullptr;

int WrappedMain(int argc, char** argv, char** envp) {
  Configure();
  {
    // backtrace loads its unwinder on first use: not while failing.
    Inside inside;
    void* frame[1];
    ::backtrace(frame, 1);
  }
  ::atexit(WriteCounts);
  g_armed.store(true);
  return g_main(argc, argv, envp);
}

void MarkStreamFailed(FILE* stream) {
  stream->_flags |= 0x20;  // glibc's _IO_ERR_SEEN: ferror() is true
}

// A read of `fd` that WM_FAULT_READ_PATH fails: nothing more of it may be
// read. `size` is cut to what may be read before the failure.
bool ReadPathFails(int fd, size_t* size) {
  if (g_settings.read_after < 0 || g_settings.read_path[0] == '\0' ||
      t_inside > 0 || !g_armed.load(std::memory_order_relaxed)) {
    return false;
  }
  Inside inside;
  char link[64];
  char path[1024];
  ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const size_t suffix = ::strlen(g_settings.read_path);
  if (static_cast<size_t>(n) < suffix ||
      ::strcmp(path + n - suffix, g_settings.read_path) != 0) {
    return false;
  }
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  if (at >= g_settings.read_after) return true;
  const size_t left = static_cast<size_t>(g_settings.read_after - at);
  if (*size > left) *size = left;
  return false;
}

void* FailAlloc() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {

int __libc_start_main(MainFunction main, int argc, char** argv,
                      void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  using Start = int (*)(MainFunction, int, char**, void (*)(void),
                        void (*)(void), void (*)(void), void*);
  const Start next = Next<Start>("__libc_start_main");
  g_main = main;
  return next(WrappedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

// Allocation

void* malloc(size_t size) {
  if (t_resolving) return ArenaAlloc(size);
  static const auto next = Next<void* (*)(size_t)>("malloc");
  if (ShouldFail(kAlloc, __builtin_return_address(0))) return FailAlloc();
  return next(size);
}

void* calloc(size_t count, size_t size) {
  if (t_resolving) return ArenaAlloc(count * size);
  static const auto next = Next<void* (*)(size_t, size_t)>("calloc");
  if (ShouldFail(kAlloc, __builtin_return_address(0))) return FailAlloc();
  return next(count, size);
}

void free(void* p) {
  if (p == nullptr || InArena(p)) return;
  static const auto next = Next<void (*)(void*)>("free");
  next(p);
}

void* realloc(void* p, size_t size) {
  if (t_resolving && p == nullptr) return ArenaAlloc(size);
  static const auto next = Next<void* (*)(void*, size_t)>("realloc");
  if (InArena(p)) {
    void* moved = malloc(size);
    if (moved != nullptr)
      ::memcpy(moved, p,
               size < static_cast<size_t>(g_arena + sizeof g_arena -
                                          static_cast<char*>(p))
                   ? size
                   : static_cast<size_t>(g_arena + sizeof g_arena -
                                         static_cast<char*>(p)));
    return moved;
  }
  if (ShouldFail(kAlloc, __builtin_return_address(0))) return FailAlloc();
  return next(p, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  static const auto next = Next<void* (*)(size_t, size_t)>("aligned_alloc");
  if (ShouldFail(kAlloc, __builtin_return_address(0))) return FailAlloc();
  return next(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
  static const auto next = Next<void* (*)(size_t, size_t)>("memalign");
  if (ShouldFail(kAlloc, __builtin_return_address(0))) return FailAlloc();
  return next(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  static const auto next =
      Next<int (*)(void**, size_t, size_t)>("posix_memalign");
  if (ShouldFail(kAlloc, __builtin_return_address(0))) return ENOMEM;
  return next(out, alignment, size);
}

// Threads

int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                   void* (*start)(void*), void* arg) {
  static const auto next =
      Next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
          "pthread_create");
  if (ShouldFail(kThread, __builtin_return_address(0))) return EAGAIN;
  return next(thread, attr, start, arg);
}

// Opening files

// open and open64 take the same arguments: fails the call or passes it on
// to `next`, with the mode that a new file's flags come with.
static int OpenWith(int (*next)(const char*, int, ...), const char* path,
                    int flags, va_list* args) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    mode = static_cast<mode_t>(va_arg(*args, int));
  }
  if (ShouldFail(kOpen)) {
    errno = EMFILE;
    return -1;
  }
  return next(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  va_list args;
  va_start(args, flags);
  const int fd = OpenWith(next, path, flags, &args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  va_list args;
  va_start(args, flags);
  const int fd = OpenWith(next, path, flags, &args);
  va_end(args);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (ShouldFail(kOpen)) {
    errno = EMFILE;
    return -1;
  }
  return next(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  static const auto next =
      Next<int (*)(int, const char*, int, ...)>("openat64");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (ShouldFail(kOpen)) {
    errno = EMFILE;
    return -1;
  }
  return next(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  static const auto next = Next<int (*)(const char*, mode_t)>("creat");
  if (ShouldFail(kOpen)) {
    errno = EMFILE;
    return -1;
  }
  return next(path, mode);
}

FILE* fopen(const char* path, const char* how) {
  static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
  if (ShouldFail(kOpen)) {
    errno = EMFILE;
    return nullptr;
  }
  return next(path, how);
}

FILE* fopen64(const char* path, const char* how) {
  static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen64");
  if (ShouldFail(kOpen)) {
    errno = EMFILE;
    return nullptr;
  }
  return next(path, how);
}

// Writing files

ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    return -1;
  }
  return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  static const auto next =
      Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    return -1;
  }
  return next(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  static const auto next =
      Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    return -1;
  }
  return next(fd, data, size, at);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  static const auto next =
      Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    return -1;
  }
  return next(fd, parts, count);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  static const auto next =
      Next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
  if (t_inside == 0 && IsRegularStream(stream) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    MarkStreamFailed(stream);
    return 0;
  }
  return next(data, size, count, stream);
}

int fflush(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fflush");
  if (t_inside == 0 && IsRegularStream(stream) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    MarkStreamFailed(stream);
    return EOF;
  }
  return next(stream);
}

int fclose(FILE* stream) {
  static const auto next = Next<int (*)(FILE*)>("fclose");
  if (t_inside == 0 && IsRegularStream(stream) && ShouldFail(kWrite)) {
    // The stream is closed all the same, as fclose does when its last
    // write fails; what was buffered is lost.
    next(stream);
    errno = g_settings.write_errno;
    return EOF;
  }
  return next(stream);
}

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    return -1;
  }
  return next(fd);
}

int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kWrite)) {
    errno = g_settings.write_errno;
    return -1;
  }
  return next(fd);
}

// Reading files

ssize_t read(int fd, void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (ReadPathFails(fd, &size) ||
      (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kRead))) {
    errno = EIO;
    return -1;
  }
  return next(fd, data, size);
}

ssize_t pread(int fd, void* data, size_t size, off_t at) {
  static const auto next =
      Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kRead)) {
    errno = EIO;
    return -1;
  }
  return next(fd, data, size, at);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t at) {
  static const auto next =
      Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  if (t_inside == 0 && IsRegularFd(fd) && ShouldFail(kRead)) {
    errno = EIO;
    return -1;
  }
  return next(fd, data, size, at);
}

size_t fread(void* data, size_t size, size_t count, FILE* stream) {
  static const auto next =
      Next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  size_t bytes = size * count;
  const bool path_fails =
      stream != nullptr && size > 0 && ReadPathFails(::fileno(stream), &bytes);
  if (path_fails ||
      (t_inside == 0 && IsRegularStream(stream) && ShouldFail(kRead))) {
    errno = EIO;
    MarkStreamFailed(stream);
    return 0;
  }
  // A read cut short by WM_FAULT_READ_PATH gives what comes before the
  // failure, and the stream's error, as the C library does when a read
  // fails part way.
  if (size > 0 && bytes < size * count) {
    const size_t got = next(data, size, bytes / size, stream);
    errno = EIO;
    MarkStreamFailed(stream);
    return got;
  }
  return next(data, size, count, stream);
}

}  // extern "C"

// operator new and new[] in every form: the throwing ones throw
// std::bad_alloc, the others return null.

namespace {

// Fails the call or passes it on to `next`.
template <class F, class... Args>
void* NewWith(F next, void* caller, bool nothrow, Args... args) {
  if (ShouldFail(kAlloc, caller)) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  Inside inside;  // the next operator new may call malloc: counted here
  return next(args...);
}

using New = void* (*)(size_t);
using NewNothrow = void* (*)(size_t, const std::nothrow_t&);
using NewAligned = void* (*)(size_t, std::align_val_t);
using NewAlignedNothrow = void* (*)(size_t, std::align_val_t,
                                    const std::nothrow_t&);

}  // namespace

void* operator new(size_t size) {
  static const New next = Next<New>("_Znwm");
  return NewWith(next, __builtin_return_address(0), false, size);
}
void* operator new[](size_t size) {
  static const New next = Next<New>("_Znam");
  return NewWith(next, __builtin_return_address(0), false, size);
}
void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
  static const NewNothrow next = Next<NewNothrow>("_ZnwmRKSt9nothrow_t");
  return NewWith(next, __builtin_return_address(0), true, size, tag);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  static const NewNothrow next = Next<NewNothrow>("_ZnamRKSt9nothrow_t");
  return NewWith(next, __builtin_return_address(0), true, size, tag);
}
void* operator new(size_t size, std::align_val_t alignment) {
  static const NewAligned next = Next<NewAligned>("_ZnwmSt11align_val_t");
  return NewWith(next, __builtin_return_address(0), false, size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  static const NewAligned next = Next<NewAligned>("_ZnamSt11align_val_t");
  return NewWith(next, __builtin_return_address(0), false, size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment,
                   const std::nothrow_t& tag) noexcept {
  static const NewAlignedNothrow next =
      Next<NewAlignedNothrow>("_ZnwmSt11align_val_tRKSt9nothrow_t");
  return NewWith(next, __builtin_return_address(0), true, size, alignment, tag);
}
void* operator new[](size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
  static const NewAlignedNothrow next =
      Next<NewAlignedNothrow>("_ZnamSt11align_val_tRKSt9nothrow_t");
  return NewWith(next, __builtin_return_address(0), true, size, alignment, tag);
}
