/*
 * Runs a piece of code on its own thread under a seccomp filter and settles, call by call, the
 * fate of its writes, flushes, truncations and renames in one directory. The filter holds each
 * such call and passes it to the thread inside Record, which describes it, checks it against the
 * scripted failures, logs it and answers: run as asked, fail, or write a shorter part. Failures
 * are scripted before Record. Both threads share one address space and descriptor table, so the
 * held call's pointers and descriptors can be used directly.
 */
#include "tests/support/file_calls.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <future>
#include <thread>

namespace ferrow {
namespace {

// The calls handed to the supervisor; every other call runs as usual.
constexpr std::array kWatched = {
    __NR_write,     __NR_pwrite64, __NR_writev,    __NR_pwritev,
    __NR_pwritev2,  __NR_fsync,    __NR_fdatasync, __NR_sync_file_range,
    __NR_ftruncate, __NR_rename,   __NR_renameat,  __NR_renameat2,
};
#if defined(__x86_64__)
// The same call has other numbers on other architectures, so the filter compares this value before
// it looks at the number.
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
#error "the file call recorder knows the system call numbers of x86-64 only"
#endif
// Bounds how long Record can sleep after the body has ended before it looks at `done` again.
constexpr int kPollMs = 5;

// Installs the filter on the calling thread; the listener's descriptor, or -1.
int InstallFilter() {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  // A jump counts the instructions skipped after itself. With 12 watched calls the first test
  // skips 12 (11 tests and the allow) and the last skips 1, so both land on the notify.
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    // Equal: jump to the notify at the end; the allow sits just before it.
    const auto to_notify = static_cast<std::uint8_t>(kWatched.size() - i);
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(kWatched[i]), to_notify, 0));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  // Without this an unprivileged process may not install a filter. The filter cannot be removed
  // again, which is why it goes on a thread made for one run.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &fprog));
}

std::string PathOfFd(long fd) {
  if (fd == AT_FDCWD) return std::filesystem::current_path().string();
  char target[4096];
  const auto path = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  // readlink does not end the text with a zero, so its length is passed on. A pipe or socket gives
  // a name that is not a path, which Below then turns away.
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// `path` below `dir`, or nullopt.
std::optional<std::string> Below(const std::filesystem::path& dir, const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::string root = dir.string();
  if (path == root) return std::string(".");
  // The character after the root must be a slash: with root "/tmp/a", "/tmp/a/x" gives "x" but
  // "/tmp/ab" is outside.
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(root.size() + 1);
}

std::string Joined(long dirfd, const char* name) {
  if (name == nullptr) return "";
  if (name[0] == '/') return name;
  return PathOfFd(dirfd) + "/" + name;
}

const char* KindText(FileCallKind kind) {
  switch (kind) {
    case FileCallKind::kWrite:
      return "write";
    case FileCallKind::kFlush:
      return "flush";
    case FileCallKind::kTruncate:
      return "truncate";
    case FileCallKind::kRename:
      return "rename";
  }
  return "?";
}

// The bytes a write asks to write, gathered (the thread is in our own address space).
std::string AskedBytes(const seccomp_data& d) {
  // These are the raw system call arguments: 1 is the buffer or the iovec array, 2 the byte count
  // or the number of entries.
  const auto* args = d.args;
  if (d.nr == __NR_write || d.nr == __NR_pwrite64) {
    return std::string(reinterpret_cast<const char*>(args[1]), static_cast<std::size_t>(args[2]));
  }
  std::string bytes;
  const auto* iov = reinterpret_cast<const iovec*>(args[1]);
  for (std::uint64_t i = 0; i < args[2]; ++i) {
    bytes.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
  }
  return bytes;
}

// Whether a write names its offset (pwrite, pwritev) or goes where the file offset is.
bool Positioned(const seccomp_data& d) {
  return d.nr == __NR_pwrite64 || d.nr == __NR_pwritev || d.nr == __NR_pwritev2;
}

// Where a write at the file offset lands: the end for a file opened to append.
std::uint64_t CurrentOffset(int fd) {
  struct stat st {};
  if ((::fcntl(fd, F_GETFL) & O_APPEND) != 0 && ::fstat(fd, &st) == 0) {
    return static_cast<std::uint64_t>(st.st_size);
  }
  return static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR));
}

}  // namespace

std::string Describe(const FileCall& call) {
  std::string text = std::string(KindText(call.kind)) + " " + call.file;
  if (call.kind == FileCallKind::kWrite) {
    text += " " + std::to_string(call.offset) + "+" + std::to_string(call.length);
  }
  if (call.kind == FileCallKind::kTruncate) text += " to " + std::to_string(call.offset);
  return text + (call.failed ? " (failed)" : "");
}

// The directory is made canonical because /proc/self/fd gives resolved paths; one reached through
// a symbolic link would otherwise never match as a prefix. It must exist already, or canonical
// throws.
FileCallRecorder::FileCallRecorder(std::filesystem::path dir)
    : dir_(std::filesystem::canonical(dir)) {}

// `nth` counts from 0 among the logged calls of that kind: 0 fails the first write, 2 the third.
void FileCallRecorder::FailNth(FileCallKind kind, int nth, int error) {
  fail_nth_ = {kind, nth};
  fail_error_ = error;
}

void FileCallRecorder::CutAfterBytes(std::uint64_t bytes) { budget_ = bytes; }

std::vector<std::string> FileCallRecorder::Steps() const {
  std::vector<std::string> steps;
  for (const FileCall& c : calls_) {
    steps.push_back(std::string(KindText(c.kind)) + " " + c.file + (c.failed ? " (failed)" : ""));
  }
  return steps;
}

// Must run before the call is added to calls_, since it counts the earlier ones there. It also
// sets call.failed and advances written_, so it may run only once for each call.
FileCallRecorder::Decision FileCallRecorder::Decide(FileCall& call) {
  Decision d;
  if (fail_nth_ && fail_nth_->first == call.kind) {
    int seen = 0;
    for (const FileCall& c : calls_) seen += c.kind == call.kind ? 1 : 0;
    if (seen == fail_nth_->second) {
      d.fail = true;
      d.error = fail_error_;
    }
  }
  if (budget_) {
    // Once the budget is used up, calls of all kinds fail, not just writes. With a budget of 10
    // and 8 bytes written, a write of 5 is cut to 2; the flush or rename after it gets EIO.
    if (written_ >= *budget_) {
      d.fail = true;
      d.error = EIO;
    } else if (call.kind == FileCallKind::kWrite && written_ + call.length > *budget_) {
      d.cut_to = static_cast<std::size_t>(*budget_ - written_);
    }
  }
  // A shortened write is marked failed as well, though its length stays the one asked for.
  call.failed = d.fail || d.cut_to.has_value();
  if (call.kind == FileCallKind::kWrite && !d.fail) {
    written_ += d.cut_to ? *d.cut_to : call.length;
  }
  return d;
}

bool FileCallRecorder::Record(const std::function<void()>& body) {
  std::promise<int> listener_promise;
  auto listener_future = listener_promise.get_future();
  std::atomic<bool> done{false};
  std::thread watched([&] {
    const int fd = InstallFilter();
    // The descriptor is handed over before the body starts, because the body's first watched call
    // sleeps until the other thread answers it.
    listener_promise.set_value(fd);
    if (fd >= 0) body();
    done = true;
  });
  const int listener = listener_future.get();
  if (listener < 0) {
    watched.join();
    return false;
  }
  seccomp_notif_sizes sizes{};
  ::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
  // The running kernel's structures may be larger than those compiled in, so the buffers take the
  // larger size. If the query fails, sizes stays zero and the compiled size is used.
  std::vector<char> req_buf(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
  std::vector<char> resp_buf(
      std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
  auto* req = reinterpret_cast<seccomp_notif*>(req_buf.data());
  auto* resp = reinterpret_cast<seccomp_notif_resp*>(resp_buf.data());
  // Every call of the watched thread waits for its answer, so once it is done none is pending.
  while (!done) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0 || (p.revents & POLLIN) == 0) continue;
    // The kernel refuses a receive buffer that is not all zero, so it is cleared before each
    // round.
    std::fill(req_buf.begin(), req_buf.end(), 0);
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, req) != 0) continue;
    std::fill(resp_buf.begin(), resp_buf.end(), 0);
    Answer(req->data, *resp);
    // The id ties the answer to the held call; the kernel rejects an answer with an unknown one.
    resp->id = req->id;
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, resp);
  }
  watched.join();
  ::close(listener);
  return true;
}

std::optional<FileCall> FileCallRecorder::CallOf(const seccomp_data& d) const {
  const int fd = static_cast<int>(d.args[0]);
  FileCall call;
  std::optional<std::string> file;
  switch (d.nr) {
    case __NR_write:
    case __NR_writev:
    case __NR_pwrite64:
    case __NR_pwritev:
    case __NR_pwritev2:
      file = Below(dir_, PathOfFd(fd));
      call.kind = FileCallKind::kWrite;
      // For positioned calls argument 3 holds the whole offset on x86-64.
      call.offset = Positioned(d) ? d.args[3] : CurrentOffset(fd);
      call.length = AskedBytes(d).size();
      break;
    case __NR_fsync:
    case __NR_fdatasync:
    case __NR_sync_file_range:
      file = Below(dir_, PathOfFd(fd));
      call.kind = FileCallKind::kFlush;
      break;
    case __NR_ftruncate:
      file = Below(dir_, PathOfFd(fd));
      call.kind = FileCallKind::kTruncate;
      call.offset = d.args[1];
      break;
    case __NR_rename:
      // A rename is filed under its new name, so moving a file into the directory is recorded and
      // moving one out of it is not.
      file = Below(dir_, Joined(AT_FDCWD, reinterpret_cast<const char*>(d.args[1])));
      call.kind = FileCallKind::kRename;
      break;
    default:  // renameat, renameat2: the new name is relative to the third argument
      file = Below(dir_,
                   Joined(static_cast<long>(d.args[2]), reinterpret_cast<const char*>(d.args[3])));
      call.kind = FileCallKind::kRename;
      break;
  }
  // Offset and length were worked out even for a file outside the directory; they are dropped
  // here.
  if (!file) return std::nullopt;
  call.file = *file;
  return call;
}

void FileCallRecorder::Answer(const seccomp_data& d, seccomp_notif_resp& resp) {
  resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;  // a call outside the directory runs as asked
  std::optional<FileCall> call = CallOf(d);
  if (!call) return;
  const Decision decision = Decide(*call);
  calls_.push_back(*call);
  if (decision.fail) {
    // Clearing the continue flag keeps the kernel from running the call; the thread sees -1 with
    // this errno.
    resp.flags = 0;
    resp.error = -decision.error;
  } else if (decision.cut_to) {
    // The write done here, cut short; the thread sees a short write.
    resp.flags = 0;
    const int fd = static_cast<int>(d.args[0]);
    const std::string bytes = AskedBytes(d).substr(0, *decision.cut_to);
    // This thread carries no filter, so its own write is not held. A plain write moves the file
    // offset that the watched thread shares, just as its own call would have.
    const ssize_t n = Positioned(d)
                          ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(d.args[3]))
                          : ::write(fd, bytes.data(), bytes.size());
    // At least one byte was asked for here, because a spent budget has already led to a failure,
    // so 0 counts as an error.
    if (n <= 0) {
      resp.error = -EIO;
    } else {
      resp.val = n;
    }
  }
}

}  // namespace ferrow
