#include "ferrow/ops/pin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/file_io.h"
#include "ferrow/data/pin_tries.h"
#include "ferrow/data/pins.h"

namespace ferrow::ops {
namespace {

constexpr mode_t kLockFileMode = 0660;

// The pins file's writers take turns: an exclusive lock of pins.lock (never of the pins file,
// which a rename replaces) from reading the table to replacing the file.
class PinsLock {
 public:
  explicit PinsLock(const std::filesystem::path& data_dir) {
    const std::filesystem::path file = data_dir / kPinLockFileName;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (fd_ < 0) admin::Fail(admin::FileMessage(file, "cannot open it: " + ErrnoError().message()));
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int result = 0;
    while ((result = ::fcntl(fd_, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      const std::string why = ErrnoError().message();
      ::close(fd_);
      admin::Fail(admin::FileMessage(file, "cannot lock it: " + why));
    }
  }
  ~PinsLock() { ::close(fd_); }  // closing releases the lock
  PinsLock(const PinsLock&) = delete;
  PinsLock& operator=(const PinsLock&) = delete;

 private:
  int fd_ = -1;
};

std::filesystem::path PinFile(const Operation& op) { return op.Data().dir / kPinFileName; }

bool HasPinFile(const Operation& op) {
  std::error_code ec;
  return std::filesystem::exists(PinFile(op), ec) || ec;  // one that cannot be seen: try it
}

// A file the stations read or write, made new: in the group of employee.dat, which the
// stations share (later replacements of the pins file keep the group of the one they replace).
void InStationsGroup(const Operation& op, const std::filesystem::path& file) {
  struct stat employees {};
  if (::stat(op.Data().EmployeePath().c_str(), &employees) == 0) {
    // Best effort: a supervisor outside the stations' group keeps the file in theirs.
    (void)::chown(file.c_str(), static_cast<uid_t>(-1), employees.st_gid);
  }
}

// The stations append their wrong PINs to pin-tries; it is made here, by a supervisor who may
// create files in the data directory.
void PrepareTriesFile(const Operation& op) {
  const PinTries tries(op.Data().dir);
  std::error_code ec;
  if (std::filesystem::exists(tries.File(), ec)) return;
  if (const std::error_code made = tries.Create()) {
    admin::Fail(admin::FileMessage(tries.File(), "cannot create it: " + made.message()));
  }
  InStationsGroup(op, tries.File());
}

// Writes the table without `number`, after announcing it.
void DropOne(Operation& op, PinTable& table, const std::string& number,
             const EventSubject& subject) {
  op.Journal().Announce(subject, PinClearEvent{});
  table.erase(number);
  WritePins(PinFile(op), table);
  op.Journal().ChangeDone();
}

}  // namespace

Outcome<SetPinResult> SetPin(const Context& context, const SetPinArgs& args) {
  Operation op(context);
  return op.Run<SetPinResult>([&] {
    if (!IsValidPin(args.pin)) admin::BadUsage("pin set: a PIN is 4 to 8 digits");
    const std::string cp437_number = admin::ToEmployeeNumber(args.number);
    const admin::FoundRecord found = op.Find(cp437_number);
    SetPinResult result;
    result.number = admin::Utf8(admin::RecordNumber(found.record));
    const std::optional<std::string> hash = HashPin(args.pin);
    if (!hash) admin::Fail("pin set: cannot hash the PIN (out of memory?)");
    const PinsLock lock(op.Data().dir);
    PinTable table = ReadPins(PinFile(op));
    result.replaced = table.contains(result.number);
    PrepareTriesFile(op);
    const bool first_pin = !HasPinFile(op);
    op.Journal().Announce(Subject(found.k, found.record), PinSetEvent{});
    table[result.number] = *hash;
    WritePins(PinFile(op), table);
    if (first_pin) InStationsGroup(op, PinFile(op));
    return result;
  });
}

Outcome<ClearPinResult> ClearPin(const Context& context, const std::string& number) {
  Operation op(context);
  return op.Run<ClearPinResult>([&] {
    const std::string cp437_number = admin::ToEmployeeNumber(number);
    const PinsLock lock(op.Data().dir);
    PinTable table = ReadPins(PinFile(op));
    ClearPinResult result;
    EventSubject subject{number, std::nullopt};
    const auto holder =
        op.Employees().Find(&op.Warned(), Matching(cp437_number), [](std::size_t) {});
    if (holder) {
      subject = Subject(holder->k, holder->record);
      result.number = *subject.number;
    } else {
      result.number = number;
    }
    if (!table.contains(result.number))
      admin::Fail("pin clear: " + Who(cp437_number) + " has no PIN");
    DropOne(op, table, result.number, subject);
    return result;
  });
}

Outcome<ListPinsResult> ListPins(const Context& context) {
  Operation op(context);
  return op.Run<ListPinsResult>([&] {
    ListPinsResult result;
    for (const auto& entry : ReadPins(PinFile(op))) result.numbers.push_back(entry.first);
    return result;
  });
}

std::size_t DropPinsOfNobody(Operation& op) {
  if (!HasPinFile(op)) return 0;  // nobody has a PIN: no lock file made for nothing
  const PinsLock lock(op.Data().dir);
  PinTable table = ReadPins(PinFile(op));
  if (table.empty()) return 0;
  std::set<std::string> held;
  op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) {
    if (!IsRemoved(r)) held.insert(admin::Utf8(admin::RecordNumber(r)));
  });
  std::vector<std::string> nobodys;
  for (const auto& entry : table) {
    if (!held.contains(entry.first)) nobodys.push_back(entry.first);
  }
  for (const std::string& number : nobodys) DropOne(op, table, number, {number, std::nullopt});
  return nobodys.size();
}

void MovePinOfRenumbered(Operation& op, std::size_t k, const Record& record,
                         const std::string& old_number) {
  if (!HasPinFile(op)) return;
  const PinsLock lock(op.Data().dir);
  PinTable table = ReadPins(PinFile(op));
  const std::string from = admin::Utf8(old_number);
  const std::string to = admin::Utf8(admin::RecordNumber(record));
  if (from == to) return;
  const auto pin = table.find(from);
  if (pin == table.end()) {
    if (table.contains(to)) DropOne(op, table, to, {to, std::nullopt});
    return;
  }
  // Set under the new number first: cut short here, the employee still has a PIN.
  op.Journal().Announce(Subject(k, record), PinSetEvent{});
  table[to] = pin->second;
  WritePins(PinFile(op), table);
  op.Journal().ChangeDone();
  DropOne(op, table, from, {from, std::nullopt});
}

void DropPinOfNewNumber(Operation& op, const std::string& cp437_number) {
  if (!HasPinFile(op)) return;
  const PinsLock lock(op.Data().dir);
  PinTable table = ReadPins(PinFile(op));
  const std::string number = admin::Utf8(cp437_number);
  if (table.contains(number)) DropOne(op, table, number, {number, std::nullopt});
}

}  // namespace ferrow::ops
