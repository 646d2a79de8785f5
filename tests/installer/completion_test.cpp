/*
 * Checks the last steps of an installation: building the command line of the post-install program,
 * running it through the command interpreter, and drawing the screen that tells the user how to
 * start the product. Each test fills the fixture's session, calls one function with the toolkit
 * and a fake DOS, and then looks at the recorded program runs and the screen model. Keys have to
 * be queued before the call, since the function reads them while it runs; each answered prompt
 * leaves a copy of the screen in the seen list.
 */
#include "installer/completion.h"

#include <gtest/gtest.h>

#include <string>

#include "install_fixture.h"

namespace installer {
namespace {

using screen::kKeyEnter;

class CompletionTest : public testing::InstallFixture {};

TEST_F(CompletionTest, ThePostInstallCommandLineAddsTheDrivesAndTheDirectory) {
  // The parts are the source drive with the program, the target drive, the target directory and
  // the source drive's letter again. The last case shows the limit of 255 characters: "A:\\" and
  // 250 letters make 253, so only " C" still fits and the rest is dropped.
  const struct {
    std::string program;
    char source, target;
    std::string dir;
    std::string line;
  } kCases[] = {
      {"SETUP", 'A', 'C', "APPS", "A:\\SETUP C APPS A"},
      {"SETUP /Q X", 'B', 'D', "TC\\DATA", "B:\\SETUP /Q X D TC\\DATA B"},  // its own first
      {"  SETUP", 'A', 'C', "APPS", "A:\\  SETUP C APPS A"},                // untrimmed
      {std::string(250, 'P'), 'A', 'C', "APPS", "A:\\" + std::string(250, 'P') + " C"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    session.InstallDescription.PostInstallProgram = c.program;
    session.SourceDrive = c.source;
    session.TargetDrive = c.target;
    session.InstallDescription.TargetDir = c.dir;
    EXPECT_EQ(PostInstallCommandLine(session), c.line);
  }
}

TEST_F(CompletionTest, ThePostInstallProgramRunsThroughTheInterpreterOnAClearedScreen) {
  session.InstallDescription.PostInstallProgram = "SETUP -x";
  dos.env["COMSPEC"] = "A:\\COMMAND.COM";
  // Puts something on the screen first, so that finding it blank later proves that it was cleared.
  toolkit.PutText(1, 5, 30, "copy box");
  bool blank_while_running = false;
  // The hook is called in place of the program, so it sees the screen exactly as the program
  // would. Returning 0 means that the program started.
  dos.on_run = [&](const dos::RunRecord&) {
    blank_while_running = ScreenBlank();
    return 0;
  };
  RunPostInstall(toolkit, dos, session);
  ASSERT_EQ(dos.runs.size(), 1u);
  EXPECT_EQ(dos.runs[0].path, "A:\\COMMAND.COM");
  EXPECT_EQ(dos.runs[0].params, "/C A:\\SETUP -x C APPS A");
  EXPECT_TRUE(blank_while_running);
  // A run that works asks for nothing, so no key is waited for.
  EXPECT_EQ(term.keys_read(), 0);
}

TEST_F(CompletionTest, AProgramThatCannotBeRunIsReportedAndTheRunGoesOn) {
  // One way to fail for each stage: having enough free memory, giving memory up for the program,
  // starting it, and taking the memory back. The user gets the same message for all four.
  const struct {
    const char* what;
    int start_error, shrink_error, grow_error;
    std::uint32_t heap_free;
  } kCases[] = {
      {"the interpreter does not start", dos::kErrorFileNotFound, 0, 0, 0x60000},
      {"memory not released", 0, dos::kErrorNotEnoughMemory, 0, 0x60000},
      {"memory not taken back", 0, 0, dos::kErrorNotEnoughMemory, 0x60000},
      {"too little memory", 0, 0, 0, 1000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    session.InstallDescription.PostInstallProgram = " SETUP";
    dos.on_run = [&](const dos::RunRecord&) { return c.start_error; };
    dos.shrink_error = c.shrink_error;
    dos.grow_error = c.grow_error;
    dos.heap_free_bytes = c.heap_free;
    // Set anew for each case, so that none begins with a block size left by the one before.
    dos.block_paragraphs = 0x9000;
    seen.clear();
    Answer(kKeyEnter);
    RunPostInstall(toolkit, dos, session);
    ASSERT_EQ(seen.size(), 1u);
    // The two spaces are right: the second is the leading space of the program's name, which is
    // shown as written.
    EXPECT_TRUE(Shows(seen[0], "Unable to run  SETUP"));
    EXPECT_NE(seen[0].RowText(25).find(" Press ENTER to exit "), std::string::npos);
    EXPECT_TRUE(ScreenBlank());
  }
}

TEST_F(CompletionTest, TheFinalScreenShowsTheThreeCommandsAndTheCursor) {
  session.TargetDrive = 'D';
  session.InstallDescription.TitleText = "My Product";
  session.InstallDescription.StartCommand = "  GO  now ";
  // Hides the cursor beforehand, so that the underline shape checked at the end must come from the
  // function.
  toolkit.HideCursor();
  ShowRunInstructions(toolkit, session);
  // The texts are centred on 80 columns. Ten characters leave 35 on the left and start in column
  // 36, two start in column 40, and seven start in column 37, with the odd blank on the right.
  EXPECT_EQ(toolkit.Model().Text(36, 1, 10), "My Product");
  EXPECT_EQ(toolkit.Model().AttrAt(1, 1), 30);
  EXPECT_EQ(toolkit.Model().AttrAt(80, 1), 30);
  EXPECT_NE(Row(8).find("To run, type:"), std::string::npos);
  EXPECT_EQ(toolkit.Model().CharAt(23, 8), 0xDA);
  EXPECT_EQ(toolkit.Model().AttrAt(23, 8), 27);
  EXPECT_EQ(toolkit.Model().Text(40, 10, 2), "D:");
  EXPECT_EQ(toolkit.Model().Text(37, 11, 7), "CD\\APPS");
  EXPECT_EQ(toolkit.Model().Text(36, 12, 10), "  GO  now ");  // as written, spaces included
  EXPECT_EQ(toolkit.Model().AttrAt(40, 12), 30);
  EXPECT_EQ(Trimmed(25), "Press ENTER after typing each command");
  EXPECT_EQ(toolkit.Model().AttrAt(1, 25), 30);
  EXPECT_EQ(toolkit.Model().AttrAt(40, 5), 0x30);
  EXPECT_EQ(toolkit.Model().TextCursor().shape, screen::CursorShape::kUnderline);
  // The function draws and returns without waiting for a key.
  EXPECT_EQ(term.keys_read(), 0);
}

}  // namespace
}  // namespace installer
