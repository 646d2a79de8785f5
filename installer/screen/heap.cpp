// The heap's failure rule and the tests' failure budget.
#include "installer/screen/heap.h"

#include "installer/runtime/runtime_error.h"

namespace installer::screen {
namespace {

constexpr runtime::CodeLocation kHeapRequest{kSegmentToolkit, 0x0010};

}  // namespace

bool Heap::Grant() {
  ++requests_;
  if (!left_) return true;
  if (*left_ == 0) return false;
  --*left_;
  return true;
}

void Heap::Fail() const {
  if (!null_results_) runtime::RunTimeStop(runtime::kRunTimeHeapOverflow, kHeapRequest);
}

}  // namespace installer::screen
