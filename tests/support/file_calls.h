// What one thread asks of the files below a directory, call by call, seen from outside the
// code under test: a seccomp filter hands each write, flush, truncation and rename of the
// thread to a supervisor (the thread that runs Record), which notes it and lets it happen, or
// makes it fail, or cuts a write short. So a test can tell a flushed write from an unflushed
// one, check the order of the steps that a crash must not tear apart, and fail any one of them,
// on the product's own code paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct seccomp_data;
struct seccomp_notif_resp;

namespace ferrow {

enum class FileCallKind { kWrite, kFlush, kTruncate, kRename };

struct FileCall {
  FileCallKind kind = FileCallKind::kWrite;
  std::string file;  // below the directory ("employee.dat", "journal/front.jsonl"; "." itself)
  std::uint64_t offset = 0;  // a write's place; a truncation's new size
  std::size_t length = 0;    // a write's bytes, as asked
  bool failed = false;       // made to fail (or cut short) by the recorder

  bool operator==(const FileCall&) const = default;
};

// "write employee.dat 82+1", "flush employee.dat", for messages and tables.
std::string Describe(const FileCall& call);

class FileCallRecorder {
 public:
  explicit FileCallRecorder(std::filesystem::path dir);

  // The `nth` (from 0) call of `kind` below the directory fails with `error` and does not happen.
  void FailNth(FileCallKind kind, int nth, int error);
  // After `bytes` written below the directory, as if the program were killed there: the write
  // that crosses the mark is cut short at it, and every later write, flush, truncation and
  // rename below the directory fails with EIO.
  void CutAfterBytes(std::uint64_t bytes);

  // Runs `body` on a thread of its own under the filter, noting its calls; false when the
  // kernel refuses the filter (body then has not run).
  bool Record(const std::function<void()>& body);

  const std::vector<FileCall>& Calls() const { return calls_; }
  // Every call as "kind file" ("write employee.dat", "flush journal/front.jsonl (failed)"),
  // in order: the steps a test checks, without the offsets that Describe adds.
  std::vector<std::string> Steps() const;

 private:
  struct Decision {
    bool fail = false;
    int error = 0;
    std::optional<std::size_t> cut_to;  // a write cut short at this many bytes
  };
  Decision Decide(FileCall& call);
  // The call below the directory that a notification stands for; nullopt for any other.
  std::optional<FileCall> CallOf(const seccomp_data& d) const;
  // Notes the call and says how it goes on: as asked, failed, or cut short here.
  void Answer(const seccomp_data& d, seccomp_notif_resp& resp);

  std::filesystem::path dir_;
  std::vector<FileCall> calls_;
  std::optional<std::pair<FileCallKind, int>> fail_nth_;
  int fail_error_ = 0;
  std::optional<std::uint64_t> budget_;
  std::uint64_t written_ = 0;
};

}  // namespace ferrow
