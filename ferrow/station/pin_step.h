// The PIN step of a punch, between finding the employee and clocking them in or out. An employee
// who has a PIN (the pins file) is asked for it: line 2 becomes "PIN:" and the panel reads it,
// masked, until OK, Cancel or the step's timeout. A wrong PIN shows "Wrong PIN" and goes on the
// shared list of wrong tries (pin_tries.h), so that after three wrong PINs within five minutes the
// number is refused for five minutes at every station ("Too many tries: wait"), before a PIN is
// asked for. An employee without a PIN punches as before, unless the station requires one ("No PIN
// set: see your supervisor"). The PIN typed goes nowhere but into the check against its hash: it is
// never shown, stored or logged.
//
//   PinStep pins(panel, clock, data_dir, {require_pin, chooser_timeout});
//   const PinVerdict verdict = pins.Check(number_as_stored_utf8);
//   if (verdict.outcome != PinOutcome::kPassed) ...journal verdict.why when it is a refusal,
//                                               pause 2000 ms after a refusal or an error
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "ferrow/data/calendar.h"
#include "ferrow/station/panel.h"

namespace ferrow {

// The reasons of the `refused` events of the step.
inline constexpr std::string_view kWhyWrongPin = "pin";
inline constexpr std::string_view kWhyPinLocked = "pin locked";
inline constexpr std::string_view kWhyNoPin = "no pin";

struct PinStepOptions {
  bool require_pin = false;                   // an employee without a PIN is refused
  std::chrono::milliseconds timeout{30'000};  // 0: waits for ever
};

enum class PinOutcome {
  kPassed,     // the right PIN, or none needed: the punch goes on
  kRefused,    // shown; `why` is the refused event's reason
  kCancelled,  // Cancel or the timeout: shown, nothing to record
  kError,      // the pins file or the list of tries could not be read or written: shown
};

struct PinVerdict {
  PinOutcome outcome = PinOutcome::kPassed;
  std::string_view why;  // for kRefused
  bool asked = false;    // the employee was asked for the PIN (and took time to answer)
};

class PinStep {
 public:
  PinStep(Panel& panel, const Clock& clock, const std::filesystem::path& data_dir,
          PinStepOptions options);

  // Asks the employee whose record holds `number` (UTF-8, as stored) for their PIN when the
  // station needs one, and checks it.
  PinVerdict Check(const std::string& number);

 private:
  PinVerdict Refuse(std::string_view line2, std::string_view why);
  PinVerdict Error();

  Panel& panel_;
  const Clock& clock_;
  std::filesystem::path data_dir_;
  PinStepOptions options_;
};

}  // namespace ferrow
