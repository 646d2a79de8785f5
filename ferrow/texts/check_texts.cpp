/*
 * Words the outcome of the two checking commands. PrintedOf first builds the usual answer from the
 * outcome, then a run that worked but found something is turned into a failure by filling in the
 * refusal and the exit code. The findings stay on standard output, and only the count goes to
 * standard error.
 */
#include "ferrow/texts/check_texts.h"

namespace ferrow::admin {

Printed CheckPrinted(const ops::Outcome<ops::CheckResult>& checked) {
  Printed printed = PrintedOf(checked, [](const ops::CheckResult& r) {
    std::string text;
    for (const Finding& f : r.findings) text += FindingText(f) + "\n";
    if (r.findings.empty()) text += "No problems found in " + r.dir.string() + ".\n";
    return text;
  });
  // An outcome that failed already has its refusal and code from PrintedOf and holds no result to
  // read, hence the test of `checked` first.
  if (checked && !checked->findings.empty()) {
    const std::size_t n = checked->findings.size();
    printed.refusal = "ferrow-admin: " + std::to_string(n) + " problem" + (n == 1 ? "" : "s") +
                      " found in " + checked->dir.string() + "\n";
    printed.code = kExitFailed;
  }
  return printed;
}

Printed VerifyPrinted(const ops::Outcome<ops::VerifyResult>& verified) {
  Printed printed = PrintedOf(verified, [](const ops::VerifyResult& r) {
    std::string text;
    for (const std::string& d : r.differences) text += d + "\n";
    for (const std::string& i : r.interrupted) text += "Interrupted: " + i + ".\n";
    // Interrupted entries do not count as differences: with one of them and no difference, both
    // its line and the "agree" line are printed and the exit code stays as it was.
    if (r.differences.empty()) {
      text += "The journal (" + std::to_string(r.events) + " events in " + std::to_string(r.files) +
              " files) and " + r.employee_file.string() + " agree.\n";
    }
    return text;
  });
  if (verified && !verified->differences.empty()) {
    const std::size_t n = verified->differences.size();
    printed.refusal = "ferrow-admin: " + std::to_string(n) + " difference" + (n == 1 ? "" : "s") +
                      " between the journal and " + verified->employee_file.string() + "\n";
    printed.code = kExitFailed;
  }
  return printed;
}

}  // namespace ferrow::admin
