#include "ferrow/web/console_fixes.h"

#include <sstream>

#include "ferrow/data/typed_text.h"
#include "ferrow/web/console_data.h"

namespace ferrow::admin::web {
namespace {

constexpr std::string_view kCommandPrefix = "ferrow-admin: ";

bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The command's error lines without the program's name, which means nothing in a browser.
std::string WithoutPrefix(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(kCommandPrefix)) line.erase(0, kCommandPrefix.size());
    out += (out.empty() ? "" : "\n") + line;
  }
  return out;
}

}  // namespace

template <typename Command>
FixResult ConsoleFixes::Run(const FixAuthor& author, Command&& command) const {
  if (Blank(author.reason)) return {false, "Give a reason for the change."};
  if (author.reason.size() > kMaxReasonLength) {
    return {false, "The reason is longer than 500 characters."};
  }
  if (!ControlCharacterIn(author.reason).empty()) {
    return {false, "The reason holds a control character; type it without."};
  }
  std::ostringstream out, err;
  Admin admin(data_dir_, clock_, out, err, kConsoleLockWait);
  admin.SetReason(author.reason);
  admin.SetBy(std::string(kSupervisorWriter) + author.supervisor);
  const int code = command(admin);
  std::string message = out.str();
  if (!err.str().empty()) message += WithoutPrefix(err.str());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return {code == kExitOk, message};
}

FixResult ConsoleFixes::ClockOut(const FixAuthor& author, const ClockOutOptions& options) const {
  return Run(author, [&](Admin& a) { return a.ClockOut(options); });
}

FixResult ConsoleFixes::Clear(const FixAuthor& author, const std::string& number) const {
  return Run(author, [&](Admin& a) { return a.Clear(number); });
}

FixResult ConsoleFixes::Edit(const FixAuthor& author, const EditOptions& options) const {
  return Run(author, [&](Admin& a) { return a.Edit(options); });
}

FixResult ConsoleFixes::Add(const FixAuthor& author, const AddOptions& options) const {
  return Run(author, [&](Admin& a) { return a.Add(options); });
}

FixResult ConsoleFixes::Remove(const FixAuthor& author, const std::string& number,
                               bool force) const {
  return Run(author, [&](Admin& a) { return a.Remove(number, force); });
}

FixResult ConsoleFixes::RenameZone(const FixAuthor& author, const std::string& zone,
                                   const std::string& name) const {
  return Run(author, [&](Admin& a) { return a.SetZone(zone, name); });
}

}  // namespace ferrow::admin::web
