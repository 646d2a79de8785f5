// The employees' PINs (the pins file, pins.h): set one, clear one, list who has one, and drop
// those of numbers no employee holds any more. Each change reads the table, announces its event
// (pin-set, pin-clear: neither PIN nor hash in it) and replaces the file, all under the lock of
// pins.lock, so that two supervisors' changes never undo each other. A PIN belongs to the number
// of the employee's record as stored, which the station finds the employee by.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

inline constexpr char kPinLockFileName[] = "pins.lock";

struct SetPinArgs {
  std::string number;  // UTF-8, as typed
  std::string pin;     // 4 to 8 digits
};

struct SetPinResult : Reported {
  std::string number;     // UTF-8, as stored
  bool replaced = false;  // the employee had a PIN before
};

// Refused (bad usage) for a PIN that is not 4 to 8 digits, and when no employee has the number.
Outcome<SetPinResult> SetPin(const Context& context, const SetPinArgs& args);

struct ClearPinResult : Reported {
  std::string number;  // UTF-8
};

// Refused when the number has no PIN. A number no employee holds any more is taken as typed.
Outcome<ClearPinResult> ClearPin(const Context& context, const std::string& number);

struct ListPinsResult : Reported {
  std::vector<std::string> numbers;  // UTF-8, sorted; never a PIN or a hash
};

Outcome<ListPinsResult> ListPins(const Context& context);

// Within `op`: removes the PINs of the numbers that no record of employee.dat holds (those of
// removed employees, once compact has dropped them), one pin-clear event each. Returns how many.
std::size_t DropPinsOfNobody(Operation& op);
// Within `op`, once the employee of record k (as written now) has had the number `old_number`
// (code page 437, as stored): the employee's PIN goes to the new number (pin-set, then
// pin-clear of the old), and a PIN left under the new number by a removed employee goes.
void MovePinOfRenumbered(Operation& op, std::size_t k, const Record& record,
                         const std::string& old_number);
// Within `op`, before a number no record holds is given to a new employee: removes a PIN left
// under it (a removed employee's, before compact), with its pin-clear event.
void DropPinOfNewNumber(Operation& op, const std::string& cp437_number);

}  // namespace ferrow::ops
