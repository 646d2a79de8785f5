/*
 * Turns the outcome of a check into the text, refusal and exit code the command prints.
 */
#include "ferrow/admin/check_texts.h"

namespace ferrow::admin {

Printed CheckPrinted(const ops::Outcome<ops::CheckResult>& checked) {
  Printed printed = PrintedOf(checked, [](const ops::CheckResult& r) {
    std::string text;
    for (const Finding& f : r.findings) text += FindingText(f) + "\n";
    if (r.findings.empty()) text += "No problems found in " + r.dir.string() + ".\n";
    return text;
  });
  // A check that ran but found problems still counts as failed; two findings give "2 problems",
  // one gives "1 problem".
  if (checked && !checked->findings.empty()) {
    const std::size_t n = checked->findings.size();
    printed.refusal = "ferrow-admin: " + std::to_string(n) + " problem" + (n == 1 ? "" : "s") +
                      " found in " + checked->dir.string() + "\n";
    printed.code = kExitFailed;
  }
  return printed;
}

}  // namespace ferrow::admin
