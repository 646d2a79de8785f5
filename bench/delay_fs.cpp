// Passes file system calls on a mount through to a backing directory, slowing and counting only
// the reads. MeasureOnMount builds a DelayMount, whose constructor mounts and starts a server
// thread; libfuse's workers then call the Fs functions, which reach the shared DelayFs through the
// FUSE context. An open stores the backing descriptor in fi->fh, and read, write, fsync and
// release work on that until release closes it. The delay and the counters are atomics because the
// benchmark uses them while the workers run.
#define FUSE_USE_VERSION 312
#include "bench/delay_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace ferrow::bench {
namespace {

constexpr long kNanosPerMicro = 1000;
constexpr long kNanosPerSecond = 1000000000;
// Requests the kernel keeps in flight to the file system in the background (readahead); a
// network client keeps dozens of requests outstanding to its server.
constexpr unsigned kMaxBackground = 64;
// As many threads as kMaxBackground, so a full set of background reads can each sleep out its
// delay in a thread of its own.
constexpr int kServerThreads = 64;

// Works only inside a FUSE callback, where libfuse has set the context.
DelayFs& Fs() { return *static_cast<DelayFs*>(fuse_get_context()->private_data); }

// FUSE paths start with "/", so the strings are joined; the path operator / would take such a path
// as absolute and drop the backing directory.
std::string Backing(const char* path) { return (Fs().backing.string() + path); }

int Errno() { return -errno; }

void* FsInit(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->kernel_cache = 0;  // the page cache is dropped at every open
  cfg->direct_io = 0;     // but reads go through it, with the kernel's readahead
  cfg->auto_cache = 0;
  conn->max_background = kMaxBackground;
  conn->congestion_threshold = kMaxBackground * 3 / 4;
  // What init returns becomes the private_data of later callbacks, so the DelayFs pointer has to
  // be handed back for Fs() to keep working.
  return fuse_get_context()->private_data;
}

int FsGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  const int rc =
      fi != nullptr ? ::fstat(static_cast<int>(fi->fh), st) : ::lstat(Backing(path).c_str(), st);
  return rc == 0 ? 0 : Errno();
}

int FsOpen(const char* path, fuse_file_info* fi) {
  const int fd = ::open(Backing(path).c_str(), fi->flags & ~(O_CREAT | O_EXCL | O_TRUNC));
  if (fd < 0) return Errno();
  fi->fh = static_cast<std::uint64_t>(fd);
  fi->keep_cache = 0;
  return 0;
}

// Holds the request until `delay` after it arrived, as a round trip would.
void WaitOutTheDelay(const timespec& arrived) {
  const long delay_ns = Fs().delay_us.load() * kNanosPerMicro;
  if (delay_ns == 0) return;
  timespec until = arrived;
  until.tv_nsec += delay_ns;
  // Carries whole seconds, as tv_nsec must stay below one second: 999,900,000 ns plus 200 us gives
  // 1,000,100,000, so one second more and 100,000 ns.
  until.tv_sec += until.tv_nsec / kNanosPerSecond;
  until.tv_nsec %= kNanosPerSecond;
  // The deadline is absolute, so a sleep resumed after a signal does not lengthen the delay.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

int FsRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  // Taken before the pread, so the time the backing read takes counts towards the delay instead of
  // adding to it.
  timespec arrived{};
  ::clock_gettime(CLOCK_MONOTONIC, &arrived);
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
  const int rc = n < 0 ? Errno() : static_cast<int>(n);
  // Counted before the reply goes out, so a caller whose read has returned finds it in the totals;
  // a failed read counts as a request of 0 bytes.
  Fs().read_requests.fetch_add(1);
  Fs().read_bytes.fetch_add(n < 0 ? 0 : static_cast<std::uint64_t>(n));
  WaitOutTheDelay(arrived);
  return rc;
}

int FsWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? Errno() : static_cast<int>(n);
}

int FsFsync(const char*, int datasync, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  return (datasync != 0 ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : Errno();
}

int FsRelease(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

// A network drive lists its directories (the journal's files are found so).
int FsReaddir(const char* path, void* buf, fuse_fill_dir_t filler, off_t /*offset*/,
              fuse_file_info* /*fi*/, fuse_readdir_flags /*flags*/) {
  DIR* dir = ::opendir(Backing(path).c_str());
  if (dir == nullptr) return Errno();
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = DTTOIF(entry->d_type);
    // Offset 0 tells libfuse that the whole listing comes in one call.
    if (filler(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(dir);
  return 0;
}

int FsStatfs(const char* path, struct statvfs* st) {
  return ::statvfs(Backing(path).c_str(), st) == 0 ? 0 : Errno();
}

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = FsInit;
  ops.getattr = FsGetattr;
  ops.open = FsOpen;
  ops.read = FsRead;
  ops.write = FsWrite;
  ops.fsync = FsFsync;
  ops.release = FsRelease;
  ops.statfs = FsStatfs;
  ops.readdir = FsReaddir;
  return ops;
}

}  // namespace

DelayMount::DelayMount(std::filesystem::path backing, std::filesystem::path at)
    : at_(std::move(at)) {
  fs_.backing = std::move(backing);
  std::filesystem::create_directories(at_);
  const char* argv[] = {"ferrow-delay-fs", "-o", "fsname=ferrow-delay-fs,subtype=delay"};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  const fuse_operations ops = Operations();
  fuse_ = fuse_new(&args, &ops, sizeof ops, &fs_);
  if (fuse_ == nullptr) return;
  if (fuse_mount(fuse_, at_.c_str()) != 0) {
    fuse_destroy(fuse_);
    // mounted() and the destructor both go by this pointer.
    fuse_ = nullptr;
    return;
  }
  server_ = std::thread([this] {
    // Exact delays: no timer slack for the serving threads (they inherit it).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, kServerThreads);
    fuse_loop_cfg_set_idle_threads(config, kServerThreads);
    fuse_loop_mt(fuse_, config);
    fuse_loop_cfg_destroy(config);
  });
}

DelayMount::~DelayMount() {
  if (fuse_ == nullptr) return;
  // The exit flag alone does not wake workers blocked on the device; unmounting does, so it comes
  // before the join. The handle is destroyed last, once no thread uses it.
  fuse_exit(fuse_);
  fuse_unmount(fuse_);
  server_.join();
  fuse_destroy(fuse_);
}

bool FuseUsable() {
  if (::access("/dev/fuse", R_OK | W_OK) == 0) return true;
  std::printf("skipped: /dev/fuse is missing or not usable here (%s)\n", std::strerror(errno));
  return false;
}

int MeasureOnMount(const std::filesystem::path& backing, const std::filesystem::path& at,
                   const std::function<void(DelayMount&)>& measure) {
  DelayMount mount(backing, at);
  if (!mount.mounted()) {
    std::printf("skipped: the FUSE file system could not be mounted\n");
    return kSkipped;
  }
  measure(mount);
  return 0;
}

}  // namespace ferrow::bench
