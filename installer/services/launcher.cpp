// The run in its order: release the free heap top (refusing when it is too small to be
// worth it, or when DOS refuses), form the program and its parameters, report, run,
// take the memory back, report again. What is released is counted in 16-byte paragraphs,
// one fewer than the free bytes hold, so that the heap's top stays inside the block.
#include "installer/services/launcher.h"

#include <string>

namespace installer::services {
namespace {

constexpr std::size_t kCommandMax = 255;
constexpr std::size_t kProgramPathMax = 127;
constexpr std::size_t kParamsMax = 127;
constexpr std::string_view kComspecVariable = "COMSPEC";
constexpr std::string_view kRunAndEnd = "/C ";  // the interpreter runs the line and ends
constexpr std::uint32_t kParagraphBytes = 16;
constexpr int kParagraphsPerKilobyte = 64;
// What the shell report leaves out of the released memory.
constexpr int kShellReportOffset = 240;

std::string Cut(std::string_view text, std::size_t max) { return std::string(text.substr(0, max)); }

// The paragraphs the free heap top can give back; none when it holds less than two.
std::uint16_t ReleasableParagraphs(std::uint32_t free_bytes) {
  if (free_bytes < kParagraphBytes) return 0;
  return static_cast<std::uint16_t>(free_bytes / kParagraphBytes - 1);
}

struct Program {
  std::string path;
  std::string params;
};

Program FormProgram(dos::Dos& dos, const std::string& command, bool use_shell) {
  if (use_shell) {
    Program shell{Cut(dos.GetEnv(kComspecVariable), kProgramPathMax), {}};
    if (!command.empty()) shell.params = Cut(std::string(kRunAndEnd) + command, kParamsMax);
    return shell;
  }
  std::size_t space = command.find(' ');
  if (space == std::string::npos) return {Cut(command, kProgramPathMax), {}};
  return {Cut(command.substr(0, space), kProgramPathMax), Cut(command.substr(space), kParamsMax)};
}

std::uint16_t ShellReport(std::uint16_t released) {
  return static_cast<std::uint16_t>((released - kShellReportOffset) / kParagraphsPerKilobyte);
}

}  // namespace

void NoProgress(std::uint8_t /*code*/, std::uint16_t /*value*/) {}

std::int16_t RunCommand(dos::Dos& dos, std::string_view command_line, bool UseShell,
                        const RunProgress& progress) {
  const std::string command = Cut(command_line, kCommandMax);
  const std::uint16_t old_size = dos.BlockParagraphs();
  const std::uint32_t free_bytes = dos.HeapFreeBytes();
  // The heap lies inside the block, so what it can release is less than the block.
  const std::uint16_t released = ReleasableParagraphs(free_bytes);
  if (released != 0 && MinFreeBytes / kParagraphBytes > released) return RunLowMemory;
  if (dos.ResizeBlock(static_cast<std::uint16_t>(old_size - released)) != dos::kErrorNone) {
    return RunShrinkFailed;
  }
  dos.SetHeapFreeBytes(0);

  const Program program = FormProgram(dos, command, UseShell || command.empty());
  progress(ProgressStarting, 0);
  if (command.empty()) progress(ProgressShell, ShellReport(released));
  const int error = dos.Exec(program.path, program.params);

  if (dos.ResizeBlock(old_size) != dos::kErrorNone) return RunRestoreFailed;
  dos.SetHeapFreeBytes(free_bytes);
  if (!command.empty() || error != dos::kErrorNone) progress(ProgressReturned, 0);
  progress(ProgressDone, 0);
  return static_cast<std::int16_t>(error);
}

}  // namespace installer::services
