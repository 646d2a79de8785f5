/*
 * Carries a supervisor's form to one of the ops operations and turns its outcome into a message
 * for the page. The public methods go through Run, which checks the reason, builds the
 * ops::Context that names the writer and then calls the operation it was handed. FixResultOf makes
 * the outcome a FixResult, with the warnings and the closing text joined line by line. Nothing is
 * kept between calls beyond the data directory and the clock reference.
 */
#include "ferrow/web/console_fixes.h"

#include "ferrow/data/typed_text.h"
#include "ferrow/texts/change_texts.h"
#include "ferrow/texts/exceptions_text.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/form_words.h"

namespace ferrow::admin::web {
namespace {

// An empty text counts as blank too, since the search finds nothing in it.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The break goes before a line and not after it, so the first line starts the text without one.
void AddLine(std::string& text, const std::string& line) {
  text += (text.empty() ? "" : "\n") + line;
}

// What was done, or why not, each warning on a line of its own as "warning: WHAT".
template <typename Result>
FixResult FixResultOf(const ops::Outcome<Result>& outcome) {
  FixResult fix{outcome.has_value(), ""};
  if (outcome) fix.message = DoneText(*outcome);
  for (const std::string& w : outcome ? outcome->warnings : outcome.error().warnings) {
    AddLine(fix.message, "warning: " + w);
  }
  if (outcome) return fix;
  AddLine(fix.message, outcome.error().message);
  // The rewording covers the warnings and the refusal together, so both must be in the message by
  // now. The unrecorded failure is added afterwards and keeps its own words.
  fix.message = InFormWords(fix.message);
  if (const auto& unrecorded = outcome.error().unrecorded_failure)
    AddLine(fix.message, *unrecorded);
  return fix;
}

// A form as the record changes nothing and is said so, as a refusal.
FixResult FixResultOf(const ops::Outcome<ops::EditResult>& outcome) {
  if (outcome && outcome->unchanged)
    return {false, "Nothing to change: the form is as the record."};
  // The explicit template argument picks the template above; a plain call would choose this
  // overload again and never return.
  return FixResultOf<ops::EditResult>(outcome);
}

}  // namespace

template <typename Operation>
FixResult ConsoleFixes::Run(const FixAuthor& author, Operation&& operation) const {
  if (Blank(author.reason)) return {false, "Give a reason for the change."};
  // A size of 500 passes and 501 is refused. The message spells the number out, so it has to
  // change along with kMaxReasonLength.
  if (author.reason.size() > kMaxReasonLength) {
    return {false, "The reason is longer than 500 characters."};
  }
  if (!ControlCharacterIn(author.reason).empty()) {
    return {false, "The reason holds a control character; type it without."};
  }
  // The name follows the prefix directly: supervisor kim writes as supervisor:kim.
  const ops::Context context{data_dir_,        clock_,
                             kConsoleLockWait, nullptr,
                             author.reason,    std::string(kSupervisorWriter) + author.supervisor};
  // The overload is chosen by what the operation returns, so an edit gets the one that knows
  // unchanged forms.
  return FixResultOf(operation(context));
}

// The lambda may hold args by reference because Run calls it before returning; the methods below
// rely on the same.
FixResult ConsoleFixes::ClockOut(const FixAuthor& author, const ops::ClockOutArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::ClockOut(c, args); });
}

FixResult ConsoleFixes::Clear(const FixAuthor& author, const std::string& number,
                              bool after_approval) const {
  return Run(author, [&](const ops::Context& c) { return ops::Clear(c, number, after_approval); });
}

FixResult ConsoleFixes::Edit(const FixAuthor& author, const ops::EditArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::Edit(c, args); });
}

FixResult ConsoleFixes::Add(const FixAuthor& author, const ops::AddArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::Add(c, args); });
}

FixResult ConsoleFixes::Remove(const FixAuthor& author, const std::string& number,
                               bool force) const {
  return Run(author, [&](const ops::Context& c) { return ops::Remove(c, {number, force}); });
}

FixResult ConsoleFixes::RenameZone(const FixAuthor& author, const std::string& zone,
                                   const std::string& name) const {
  return Run(author, [&](const ops::Context& c) { return ops::SetZone(c, zone, name); });
}

FixResult ConsoleFixes::ApprovePeriod(const FixAuthor& author, const ops::PeriodArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::ApprovePeriod(c, args); });
}

FixResult ConsoleFixes::ReopenPeriod(const FixAuthor& author, const ops::PeriodArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::ReopenPeriod(c, args); });
}

FixResult ConsoleFixes::ShiftAdd(const FixAuthor& author, const ops::ShiftAddArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::ShiftAdd(c, args); });
}

FixResult ConsoleFixes::ShiftChange(const FixAuthor& author,
                                    const ops::ShiftChangeArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::ShiftChange(c, args); });
}

FixResult ConsoleFixes::ShiftDelete(const FixAuthor& author,
                                    const ops::ShiftDeleteArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::ShiftDelete(c, args); });
}

FixResult ConsoleFixes::Dismiss(const FixAuthor& author, const ops::DismissArgs& args) const {
  return Run(author, [&](const ops::Context& c) { return ops::Dismiss(c, args); });
}

}  // namespace ferrow::admin::web
