/*
 * Gives warnings and refusals the program's prefix, one line per message, ready for standard
 * error.
 */
#include "ferrow/texts/printed.h"

namespace ferrow::admin {

std::string WarningLines(const ops::Warnings& warnings) {
  std::string lines;
  for (const std::string& w : warnings) lines += "ferrow-admin: warning: " + w + "\n";
  return lines;
}

std::string RefusalLines(const ops::Refusal& refusal) {
  std::string lines = "ferrow-admin: " + refusal.message + "\n";
  // A refusal may carry a second failure, which gets its own prefixed line after the main reason.
  if (refusal.unrecorded_failure) lines += "ferrow-admin: " + *refusal.unrecorded_failure + "\n";
  return lines;
}

}  // namespace ferrow::admin
