/*
 * Changes chosen fields of one employee record and journals the record as it was and as it became.
 * A whole form is first cut down to the fields that differ; what remains is checked and converted,
 * then applied by a callback that Modify runs on the record. A new number is checked for another
 * holder both before the change and during it, and the PIN is moved once the record has been
 * changed.
 */
#include "ferrow/ops/edit.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/ops/employee_input.h"
#include "ferrow/ops/journal_members.h"
#include "ferrow/ops/pin.h"

namespace ferrow::ops {
namespace {

// The new values, checked and as code page 437.
struct NewValues {
  std::optional<std::string> first, last, number;
  std::optional<admin::ZoneSet> zones;

  bool Empty() const { return !first && !last && !zones && !number; }
  // Writes just the values that are set; the other fields of the record keep their bytes.
  void ApplyTo(Record& r) const {
    if (first) admin::SetText(r, rec::kFirst, *first);
    if (last) admin::SetText(r, rec::kLast, *last);
    if (zones) admin::SetZones(r, *zones);
    if (number) admin::SetText(r, rec::kEmpnumber, *number);
  }
};

NewValues Checked(const EditArgs& args) {
  NewValues values;
  if (args.first) values.first = ToName(*args.first, "--first", rec::kFirst.capacity);
  if (args.last) values.last = ToName(*args.last, "--last", rec::kLast.capacity);
  if (args.zones) values.zones = admin::ParseZones(*args.zones);
  if (args.new_number) values.number = ToNewNumber(*args.new_number, "--number");
  if (values.Empty()) {
    admin::BadUsage("edit: nothing to change; give --first, --last, --zones or --number");
  }
  return values;
}

// "1,3,5": the zones a form checks when it shows the record.
std::string CheckedZones(const Employee& employee) {
  // Built to be compared as text with the form's zones: zones 1 and 3 give "1,3", so the same
  // zones in another order or spacing count as a change.
  std::string zones;
  for (int z = 1; z <= kZoneCount; ++z) {
    if (employee.zones[z - 1]) zones += (zones.empty() ? "" : ",") + std::to_string(z);
  }
  return zones;
}

// The fields of a whole form that differ from the record as it is.
EditArgs Differing(const EditArgs& form, const Employee& current) {
  const auto differs = [](const std::optional<std::string>& value, const std::string& was) {
    return value && *value != was ? value : std::nullopt;
  };
  EditArgs changed = form;
  changed.first = differs(form.first, current.first);
  changed.last = differs(form.last, current.last);
  changed.zones = differs(form.zones, CheckedZones(current));
  // Compared with the number the form was opened for, not with the record: number "101" with new
  // number "101" is no renumbering.
  changed.new_number = differs(form.new_number, form.number);
  return changed;
}

bool ChangesNothing(const EditArgs& args) {
  return !args.first && !args.last && !args.zones && !args.new_number;
}

}  // namespace

Outcome<EditResult> Edit(const Context& context, const EditArgs& args) {
  Operation op(context);
  return op.Run<EditResult>([&] {
    const std::string number = admin::ToEmployeeNumber(args.number);
    EditArgs asked = args;
    if (args.whole_form) {
      const auto current = op.Employees().Find(nullptr, Matching(number), [](std::size_t) {});
      if (current) {
        const Employee employee = EmployeeOf(current->k, current->record);
        asked = Differing(args, employee);
        // Leaves before Checked, which would refuse an edit without any value as bad usage; here
        // it is a normal result.
        if (ChangesNothing(asked)) return EditResult{{}, number, employee, true};
      }
    }
    const NewValues values = Checked(asked);
    admin::RecordChange edit{Matching(number),
                             [&](std::size_t k, Record& r) {
                               // The copy must be taken before ApplyTo: it gives the event its old
                               // values, and its subject the number held until now.
                               const Record before = r;
                               values.ApplyTo(r);
                               op.Journal().Announce(Subject(k, before), Changes(before, r));
                             },
                             nullptr, op.Settler()};
    const admin::FoundRecord found = op.Find(number);
    const auto& file = op.Data().EmployeePath();
    if (values.number) {
      const std::string& taken = *values.number;
      // An early look, so a taken number is refused with its holder named before any change
      // starts. The edited record itself may be the holder; that is no conflict.
      const auto holder = op.Employees().Find(nullptr, Matching(taken), [](std::size_t) {});
      if (holder && holder->k != found.k) FailTaken(file, taken, holder->k, holder->record);
      // Again under the whole-file lock, for a number given elsewhere meanwhile.
      edit.check = [&](std::size_t target, std::size_t k, std::span<const std::uint8_t> field) {
        if (k == target || !admin::HoldsNumber(field, taken)) return;
        FailTakenMeanwhile(file, taken, k);
      };
    }
    op.FinishStoppedCompact();
    const auto done = admin::Retrying(file, [&] { return op.Employees().Modify(edit); });
    if (!done) FailNobody(file, number);
    if (values.number) {
      op.Journal().ChangeDone();  // the edit is done; its PIN follows as changes of their own
      // found.record was read before the change and still gives the old number, which the PIN has
      // to be moved from; done->record carries the new one.
      MovePinOfRenumbered(op, done->k, done->record, admin::RecordNumber(found.record));
    }
    EditResult result;
    // After a renumbering this is still the old number, as asked for; the new one is in
    // result.changed.
    result.number = number;
    result.changed = EmployeeOf(done->k, done->record);
    return result;
  });
}

}  // namespace ferrow::ops
