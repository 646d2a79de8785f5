#include "ferrow/ops/check.h"

namespace ferrow::ops {

Outcome<CheckResult> Check(const Context& context) {
  Operation op(context);
  return op.Run<CheckResult>([&] {
    CheckResult result;
    result.dir = op.Data().dir;
    result.findings = admin::CheckEmployeeFile(op.Employees());
    const std::vector<admin::Finding> names = admin::CheckTcinit(op.Data().TcinitPath());
    result.findings.insert(result.findings.end(), names.begin(), names.end());
    return result;
  });
}

}  // namespace ferrow::ops
