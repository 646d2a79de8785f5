/*
 * Turns the result of a finished change into one English sentence for the person who asked for it.
 * The DoneText overloads are chosen by the result's type, so a caller passes what the operation
 * returned and gets the matching wording. They only read the result and format it; nothing is
 * stored or changed here. ZoneText words a zone for the clock-out sentence and is open to other
 * texts as well.
 */
#include "ferrow/texts/change_texts.h"

#include "ferrow/data/dates.h"

namespace ferrow::admin {

using ops::Who;

std::string DoneText(const ops::AddResult& r) {
  return "Added " + Who(r.number) + ", " + r.added.FullName() + ", zones " + r.added.zones_text +
         ".";
}

std::string DoneText(const ops::EditResult& r) {
  // Two numbers appear because an edit can change the number itself: first the one the result was
  // filed under, then the one the record has now.
  return "Changed " + Who(r.number) + ": now " + r.changed.number + ", " + r.changed.FullName() +
         ", zones " + r.changed.zones_text + ".";
}

std::string DoneText(const ops::RemoveResult& r) {
  return "Removed " + Who(r.number) + ", " + r.removed.FullName() +
         "; the record and its punches stay in the reports until ferrow-admin compact.";
}

std::string DoneText(const ops::ClearResult& r) {
  return "Cleared the open clock-in of " + Who(r.number) + " (" +
         ClockHHMM(r.in_hour, r.in_hundredths) + ", zone " + std::to_string(r.zone) + ").";
}

std::string DoneText(const ops::ClockOutResult& r) {
  return "Clocked out " + Who(r.number) + ": filed " + ClockHHMM(r.in_hour, r.in_hundredths) +
         " to " + ClockHHMM(r.out_hour, r.out_hundredths) + " in " +
         ZoneText(r.zone, r.zone_names) + " under " + DayText(r.day) + ", slot " +
         std::to_string(r.slot) + ": " + HoursText(r.worked) + " hours.";
}

std::string DoneText(const ops::SetZoneResult& r) {
  return "Zone " + std::to_string(r.zone) + " is now \"" + r.name + "\".";
}

// Which of the two optional pairs is set picks the sentence: only a new one means added, both mean
// changed, no new one means deleted.
std::string DoneText(const ops::ShiftResult& r) {
  const std::string where = " on " + r.date + ", slot " + std::to_string(r.slot);
  auto hours = [](const ShiftPair& p) { return HoursText(ops::ShiftHundredths(p)) + " hours"; };
  if (!r.old_pair && r.new_pair) {
    return "Added a shift of " + Who(r.number) + where + ": " + ops::ShiftText(*r.new_pair) + ", " +
           hours(*r.new_pair) + (r.resolves ? "; resolves " + *r.resolves : "") + ".";
  }
  if (r.old_pair && r.new_pair) {
    return "Changed the shift of " + Who(r.number) + where + ": " + ops::ShiftText(*r.old_pair) +
           " is now " + ops::ShiftText(*r.new_pair) + ", " + hours(*r.new_pair) + ".";
  }
  // Every result without a new pair ends here; "?" stands in when there is no old pair either, so
  // an empty optional is not dereferenced.
  return "Deleted the shift of " + Who(r.number) + where + ": " +
         (r.old_pair ? ops::ShiftText(*r.old_pair) : std::string("?")) + "; the slot is free.";
}

std::string ZoneText(int zone, const ZoneNames& names) {
  // Zones count from 1 and the names from index 0, so zone 3 reads names[2]. The range tests must
  // come before the lookup, which would otherwise leave the array.
  if (zone < 1 || zone > kZoneCount || names[zone - 1].empty()) {
    return "zone " + std::to_string(zone);
  }
  return "zone " + std::to_string(zone) + " (" + names[zone - 1] + ")";
}

std::string DoneText(const ops::PeriodApproveResult& r) {
  const std::size_t n = r.approval.employees.size();
  return "Approved the pay period " + r.approval.from + " to " + r.approval.to + ": " +
         std::to_string(n) + (n == 1 ? " employee" : " employees") +
         (r.approval.rules.empty() ? "" : ", " + r.approval.rules) + ".";
}

std::string DoneText(const ops::PeriodReopenResult& r) {
  return "Reopened the pay period " + r.from + " to " + r.to + ".";
}

}  // namespace ferrow::admin
