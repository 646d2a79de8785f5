/*
 * Checks the heap's scripted failures: FailAfter sets how many requests succeed, NeverFail lifts
 * that limit, and SetNullResults chooses between a null pointer and run-time error 203.
 * ScreenSnapshot is then created in both modes.
 */
#include "installer/screen/heap.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/runtime/runtime_error.h"
#include "installer/screen/toolkit.h"
#include "tests/support/scripted_terminal.h"

namespace installer::screen {
namespace {

TEST(Heap, MeetsRequestsUntilTheBudgetIsSpent) {
  Heap heap;
  heap.SetNullResults(true);
  heap.FailAfter(2);
  auto a = heap.New<std::string>("one");
  auto b = heap.New<std::string>("two");
  auto c = heap.New<std::string>("three");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(*b, "two");
  EXPECT_EQ(c, nullptr);
  // The refused third request is counted as well.
  EXPECT_EQ(heap.Requests(), 3u);
  heap.NeverFail();
  EXPECT_NE(heap.New<int>(7), nullptr);
}

TEST(Heap, AFailedRequestStopsWithRunTimeError203UnlessNullResultsWereAskedFor) {
  Heap heap;
  heap.FailAfter(0);
  try {
    heap.New<std::string>("menu");
    FAIL() << "the request did not stop the program";
  } catch (const runtime::RunTimeError& error) {
    EXPECT_EQ(error.code, 203);
    EXPECT_EQ(runtime::RunTimeExitCode(error), 203);
    // The first 21 characters end just before the location, which the test leaves open.
    EXPECT_EQ(runtime::RunTimeErrorMessage(error).substr(0, 21), "Runtime error 203 at ");
  }
  heap.SetNullResults(true);
  EXPECT_EQ(heap.New<std::string>("menu"), nullptr);
}

TEST(ScreenSnapshot, NoRoomGivesTheToolkitsStopWithNullResultsAndError203Without) {
  ScriptedTerminal term;
  Toolkit tk(term, term.waiter());
  // Set after the Toolkit is built, so the refusal meets Create and not the constructor.
  tk.RunHeap().FailAfter(0);

  // With null results a refused request ends in ScreenExit with exit code 0; without them the
  // heap's own RunTimeError comes out of Create.
  tk.RunHeap().SetNullResults(true);
  try {
    ScreenSnapshot::Create(tk);
    FAIL() << "no stop";
  } catch (const ScreenExit& stop) {
    EXPECT_EQ(stop.ExitCode(), 0);
    EXPECT_STREQ(stop.what(), "totFAST error: Not enough memory to initialize screen");
  }

  tk.RunHeap().SetNullResults(false);
  EXPECT_THROW(ScreenSnapshot::Create(tk), runtime::RunTimeError);

  tk.RunHeap().NeverFail();
  EXPECT_NE(ScreenSnapshot::Create(tk), nullptr);
}

}  // namespace
}  // namespace installer::screen
