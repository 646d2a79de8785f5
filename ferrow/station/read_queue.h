// Many small reads of the employee file in flight at once. On a network drive every read is a
// round trip to the server; a scan that waits for each one in turn pays the round trip once
// per employee, while one that keeps dozens in flight pays it a few times per hundred.
// The queue uses io_uring where the kernel grants a ring, and otherwise a few threads, each
// waiting on one plain read at a time; both give the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"

namespace ferrow {

enum class ReadMethod { kIoUring, kThreads };

// A finished read: the tag it was started with and what it delivered. Fewer bytes than asked
// for means the file ends there, as for EmployeeFile::ReadAt.
struct FinishedRead {
  std::uint64_t tag = 0;
  ByteRead result;
};

class ReadQueue {
 public:
  virtual ~ReadQueue() = default;

  // How many reads may be started and not yet collected.
  virtual std::size_t Depth() const = 0;
  virtual ReadMethod Method() const = 0;

  // Starts reading out.size() bytes of `file` at `offset` into `out`. The file and the buffer
  // must stay valid until the read is collected by Next(); at most Depth() are outstanding.
  virtual void Start(const EmployeeFile& file, std::uint64_t tag, std::uint64_t offset,
                     std::span<std::uint8_t> out) = 0;

  // Waits for one outstanding read (any of them) to finish and returns it. Only to be called
  // while a read is outstanding. A queue is destroyed only with no read outstanding.
  virtual FinishedRead Next() = 0;
};

// A queue of `depth` reads: io_uring when `allow_io_uring` and the kernel grants a ring, else
// the threads.
std::unique_ptr<ReadQueue> MakeReadQueue(std::size_t depth, bool allow_io_uring = true);

}  // namespace ferrow
