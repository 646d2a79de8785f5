// The pins file and the list of tries are read afresh for every punch, as the data files are:
// a PIN set or cleared a moment ago holds at the next punch. Neither being readable refuses the
// punch of everyone the station cannot tell apart from an employee with a PIN.
#include "ferrow/station/pin_step.h"

#include <optional>
#include <stdexcept>

#include "ferrow/data/pin_tries.h"
#include "ferrow/data/pins.h"

namespace ferrow {
namespace {

constexpr std::string_view kPinPrompt = "PIN:";
constexpr std::string_view kWrongPin = "Wrong PIN";
constexpr std::string_view kTooManyTries = "Too many tries: wait";
constexpr std::string_view kNoPinSet = "No PIN set: see your supervisor";
constexpr std::string_view kPinCancelled = "Punch cancelled";
constexpr std::string_view kPinError = "ERROR loading PINS";

}  // namespace

PinStep::PinStep(Panel& panel, const Clock& clock, const std::filesystem::path& data_dir,
                 PinStepOptions options)
    : panel_(panel), clock_(clock), data_dir_(data_dir), options_(options) {}

PinVerdict PinStep::Check(const std::string& number) {
  std::optional<std::string> hash;
  try {
    const PinTable table = ReadPins(data_dir_ / kPinFileName);
    if (const auto it = table.find(number); it != table.end()) hash = it->second;
  } catch (const std::runtime_error&) {
    return Error();
  }
  if (!hash) {
    if (options_.require_pin) return Refuse(kNoPinSet, kWhyNoPin);
    return {};
  }
  const PinTries tries(data_dir_);
  std::error_code ec;
  const std::vector<PinTry> recent = tries.Recent(ec);
  if (ec) return Error();
  if (LockedUntil(recent, number, UtcSecondsOf(clock_.Now()))) {
    return Refuse(kTooManyTries, kWhyPinLocked);
  }
  panel_.SetStatus(2, kPinPrompt);
  std::optional<std::string> typed = panel_.ReadPin(options_.timeout);
  const PinWipe wipe_typed(typed);
  PinVerdict verdict;
  if (!typed || typed->empty()) {
    panel_.SetStatus(2, kPinCancelled);
    verdict = {PinOutcome::kCancelled, {}};
  } else if (PinMatches(*hash, *typed)) {
    verdict = {};
  } else if (tries.RecordWrong(number, UtcSecondsOf(clock_.Now()))) {
    verdict = Error();
  } else {
    verdict = Refuse(kWrongPin, kWhyWrongPin);
  }
  verdict.asked = true;
  return verdict;
}

PinVerdict PinStep::Refuse(std::string_view line2, std::string_view why) {
  panel_.SetStatus(2, line2);
  return {PinOutcome::kRefused, why};
}

PinVerdict PinStep::Error() {
  panel_.SetStatus(1, kPinError);
  return {PinOutcome::kError, {}};
}

}  // namespace ferrow
