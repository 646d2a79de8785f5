// An operation's answer as ferrow-admin prints it: its warnings and its refusal for standard
// error ("ferrow-admin: warning: WHAT", "ferrow-admin: WHY"), what `render` makes of its result
// for standard output, and the exit code. The web console shows the same text where it shows
// what a command prints (an employee's record and history, the checks).
#pragma once

#include <string>

#include "ferrow/ops/operation.h"

namespace ferrow::admin {

struct Printed {
  std::string warnings;  // for standard error, before the rest
  std::string out;       // for standard output
  std::string refusal;   // for standard error, after the warnings
  int code = kExitOk;

  // Standard output, then standard error.
  std::string Text() const { return out + warnings + refusal; }
};

std::string WarningLines(const ops::Warnings& warnings);
std::string RefusalLines(const ops::Refusal& refusal);

template <typename Result, typename Render>
Printed PrintedOf(const ops::Outcome<Result>& outcome, Render&& render) {
  if (!outcome) {
    return {WarningLines(outcome.error().warnings), "", RefusalLines(outcome.error()),
            outcome.error().code};
  }
  return {WarningLines(outcome->warnings), render(*outcome), "", kExitOk};
}

}  // namespace ferrow::admin
