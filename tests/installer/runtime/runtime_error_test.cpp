/*
 * Checks the text and exit code made from a RunTimeError, and that RunTimeStop throws one.
 */
#include "installer/runtime/runtime_error.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(RunTimeErrorTest, MessageHasThreeDigitsAndAHexLocation) {
  const struct {
    int code;
    CodeLocation where;
    const char* message;
    int exit_code;
  } kCases[] = {
      {106, {0x0002, 0x0010}, "Runtime error 106 at 0002:0010.", 106},
      {2, {0x0006, 0x02AF}, "Runtime error 002 at 0006:02AF.", 2},
      {203, {0x0009, 0xFFFF}, "Runtime error 203 at 0009:FFFF.", 203},
      {152, {0xABCD, 0x0001}, "Runtime error 152 at ABCD:0001.", 152},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    RunTimeError error{c.code, c.where};
    // Code 2 is padded to 002 and segment 0x0006 to 0006, while the exit code stays the plain
    // number 2.
    EXPECT_EQ(RunTimeErrorMessage(error), c.message);
    EXPECT_EQ(RunTimeExitCode(error), c.exit_code);
  }
}

TEST(RunTimeErrorTest, StopThrowsPastOrdinaryHandlers) {
  // The inner handler must not catch the stop: RunTimeError has to stay outside the std::exception
  // family, or ordinary error handling would swallow it.
  auto stop = [] {
    try {
      RunTimeStop(5, {0x000B, 0x0040});
    } catch (const std::exception&) {
      ADD_FAILURE() << "caught as an ordinary exception";
    }
  };
  try {
    stop();
    FAIL() << "RunTimeStop returned";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.where.segment, 0x000B);
    EXPECT_EQ(e.where.offset, 0x0040);
  }
}

}  // namespace
}  // namespace runtime
