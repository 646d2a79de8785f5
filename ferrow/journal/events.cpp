// Each kind's writer and reader side by side, so that a member added to one is seen missing in
// the other. The reader checks types: a member of the wrong kind refuses the line, never turns
// into a default.
#include "ferrow/journal/events.h"

#include <type_traits>
#include <utility>

#include "ferrow/journal/journal.h"

namespace ferrow {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;
using member::kChanges, member::kDay, member::kField, member::kFirst, member::kHour,
    member::kHundredths, member::kIn, member::kLast, member::kNew, member::kOld, member::kOut,
    member::kSlot, member::kZone, member::kZones;

// Gives a pointer into `object`, not a copy, so it is valid only while that object lives
// unchanged. Null means the member is absent; a member holding a JSON null gives a non-null
// pointer, a difference GetNullable, GetOptional and ReadHeader depend on.
const Json* Find(const Json& object, std::string_view name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The typed getters: false (and `out` untouched) when the member is missing or of another kind.
bool Get(const Json& o, std::string_view name, std::string& out) {
  const Json* v = Find(o, name);
  if (v == nullptr || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}
template <typename Int>
requires std::is_integral_v<Int>
bool Get(const Json& o, std::string_view name, Int& out) {
  const Json* v = Find(o, name);
  if (v == nullptr || !v->is_number_integer()) return false;
  if constexpr (std::is_unsigned_v<Int>) {
    // is_number_integer also accepts negative numbers. The library keeps a parsed integer without
    // a minus sign as unsigned, so this second test refuses -1 for a seq or an offset before get
    // could wrap it to a huge value.
    if (!v->is_number_unsigned()) return false;
  }
  out = v->get<Int>();
  return true;
}
bool Get(const Json& o, std::string_view name, StoredClock& out) {
  const Json* v = Find(o, name);
  return v != nullptr && v->is_object() && Get(*v, kHour, out.hour) &&
         Get(*v, kHundredths, out.hundredths);
}
bool Get(const Json& o, std::string_view name, std::vector<std::size_t>& out) {
  const Json* v = Find(o, name);
  if (v == nullptr || !v->is_array()) return false;
  out.clear();
  for (const Json& item : *v) {
    if (!item.is_number_unsigned()) return false;
    out.push_back(item.get<std::size_t>());
  }
  return true;
}
// Takes any JSON number, so hours written as 26 are read as well as 26.5; is_number_float would
// refuse the whole ones.
bool Get(const Json& o, std::string_view name, double& out) {
  const Json* v = Find(o, name);
  if (v == nullptr || !v->is_number()) return false;
  out = v->get<double>();
  return true;
}
bool Get(const Json& o, std::string_view name, ShiftPair& out) {
  const Json* v = Find(o, name);
  return v != nullptr && v->is_object() && Get(*v, kIn, out.in) && Get(*v, kOut, out.out) &&
         Get(*v, kZone, out.zone);
}
// A member that is always written, null when its value is unknown.
template <typename T>
bool GetNullable(const Json& o, std::string_view name, std::optional<T>& out) {
  const Json* v = Find(o, name);
  if (v == nullptr) return false;
  // Null is a valid answer here and leaves `out` as it came, which is nullopt in the fresh event
  // ReadBody passes in. A missing member was refused just before, so a line that lost it is not
  // taken for one whose value is unknown.
  if (v->is_null()) return true;
  T value{};
  if (!Get(o, name, value)) return false;
  out = std::move(value);
  return true;
}
// An optional member: absent is fine, present must be of its kind.
template <typename T>
bool GetOptional(const Json& o, std::string_view name, std::optional<T>& out) {
  const Json* v = Find(o, name);
  // Here absence is how a line says there is no value. A null that is present goes on to Get,
  // which refuses it, so a writer must leave such a member out and not write null.
  if (v == nullptr) return true;
  T value{};
  if (!Get(o, name, value)) return false;
  out = std::move(value);
  return true;
}

// Builds the nested form the StoredClock getter reads: 8 and 50 give {"hour":8,"hundredths":50}.
// The library makes an object of a braced list when each item is a pair starting with a string,
// which the writers below rely on too.
Ordered Stored(const StoredClock& t) { return {{kHour, t.hour}, {kHundredths, t.hundredths}}; }
Ordered Pair(const ShiftPair& p) {
  return {{kIn, Stored(p.in)}, {kOut, Stored(p.out)}, {kZone, p.zone}};
}
// The counterpart of GetNullable: an empty optional becomes an explicit null, so the member stays
// in the line. Members read with GetOptional must not go through here.
template <typename T>
Ordered Nullable(const std::optional<T>& value) {
  return value ? Ordered(*value) : Ordered(nullptr);
}

// One kind: its name, its writer and its reader.
template <typename Event>
struct Kind;

// The primary template is only declared, so an EventBody alternative without a specialization
// fails to compile where ReadBody, EventName or EventMembers uses it; OtherEvent alone is handled
// apart there. A new kind needs its struct in the variant before OtherEvent and a specialization
// here, with the same member names in Write and Read.
template <>
struct Kind<ClockInEvent> {
  static constexpr std::string_view kName = journal_event::kClockIn;
  static Ordered Write(const ClockInEvent& e) { return {{kZone, e.zone}, {kIn, Stored(e.in)}}; }
  static bool Read(const Json& o, ClockInEvent& e) {
    return Get(o, kZone, e.zone) && Get(o, kIn, e.in);
  }
};
template <>
struct Kind<ClockOutEvent> {
  static constexpr std::string_view kName = journal_event::kClockOut;
  static Ordered Write(const ClockOutEvent& e) {
    return {{kDay, e.day},
            {kSlot, e.slot},
            {kIn, Stored(e.in)},
            {kOut, Stored(e.out)},
            {kZone, e.zone}};
  }
  static bool Read(const Json& o, ClockOutEvent& e) {
    return Get(o, kDay, e.day) && Get(o, kSlot, e.slot) && Get(o, kIn, e.in) &&
           Get(o, kOut, e.out) && Get(o, kZone, e.zone);
  }
};
template <>
struct Kind<RefusedEvent> {
  static constexpr std::string_view kName = journal_event::kRefused;
  static Ordered Write(const RefusedEvent& e) { return {{member::kWhy, e.why}}; }
  static bool Read(const Json& o, RefusedEvent& e) { return Get(o, member::kWhy, e.why); }
};
template <>
struct Kind<FailedEvent> {
  static constexpr std::string_view kName = journal_event::kFailed;
  static Ordered Write(const FailedEvent& e) { return {{member::kOf, e.of}}; }
  static bool Read(const Json& o, FailedEvent& e) { return Get(o, member::kOf, e.of); }
};
// Shared by add and remove, whose lines hold the same members; only the event name tells them
// apart when read. `zones` is one text such as "1,3" here, unlike the array of names in an init
// event.
Ordered WriteNamed(const EmployeeNamed& e) {
  return {{kFirst, e.first}, {kLast, e.last}, {kZones, e.zones}};
}
bool ReadNamed(const Json& o, EmployeeNamed& e) {
  return Get(o, kFirst, e.first) && Get(o, kLast, e.last) && Get(o, kZones, e.zones);
}
template <>
struct Kind<AddEvent> {
  static constexpr std::string_view kName = journal_event::kAdd;
  static Ordered Write(const AddEvent& e) { return WriteNamed(e); }
  static bool Read(const Json& o, AddEvent& e) { return ReadNamed(o, e); }
};
template <>
struct Kind<RemoveEvent> {
  static constexpr std::string_view kName = journal_event::kRemove;
  static Ordered Write(const RemoveEvent& e) { return WriteNamed(e); }
  static bool Read(const Json& o, RemoveEvent& e) { return ReadNamed(o, e); }
};
template <>
struct Kind<EditEvent> {
  static constexpr std::string_view kName = journal_event::kEdit;
  static Ordered Write(const EditEvent& e) {
    // Made an array from the start: an edit without changes then writes [], which Read accepts,
    // while a default-made value would be null, which Read refuses.
    Ordered changes = Ordered::array();
    for (const FieldChange& c : e.changes) {
      changes.push_back({{kField, c.field}, {kOld, c.old_value}, {kNew, c.new_value}});
    }
    return {{kChanges, changes}};
  }
  static bool Read(const Json& o, EditEvent& e) {
    const Json* changes = Find(o, kChanges);
    if (changes == nullptr || !changes->is_array()) return false;
    // Appends without clearing, so `e` has to come in empty, as ReadBody makes it. One bad change
    // refuses the whole event, so an edit is never accepted in part.
    for (const Json& c : *changes) {
      FieldChange change;
      if (!c.is_object() || !Get(c, kField, change.field) || !Get(c, kOld, change.old_value) ||
          !Get(c, kNew, change.new_value)) {
        return false;
      }
      e.changes.push_back(std::move(change));
    }
    return true;
  }
};
template <>
struct Kind<ClearEvent> {
  static constexpr std::string_view kName = journal_event::kClear;
  static Ordered Write(const ClearEvent& e) { return {{kZone, e.zone}, {kIn, Stored(e.in)}}; }
  static bool Read(const Json& o, ClearEvent& e) {
    return Get(o, kZone, e.zone) && Get(o, kIn, e.in);
  }
};
template <>
struct Kind<ZoneEvent> {
  static constexpr std::string_view kName = journal_event::kZone;
  static Ordered Write(const ZoneEvent& e) {
    return {{kZone, e.zone}, {kOld, e.old_name}, {kNew, e.new_name}};
  }
  static bool Read(const Json& o, ZoneEvent& e) {
    return Get(o, kZone, e.zone) && Get(o, kOld, e.old_name) && Get(o, kNew, e.new_name);
  }
};
template <>
struct Kind<InitEvent> {
  static constexpr std::string_view kName = journal_event::kInit;
  static Ordered Write(const InitEvent& e) {
    Ordered zones = nullptr;
    if (e.zones) zones = *e.zones;
    return {{member::kEmployeeDat, e.employee_dat},
            {member::kTcinitDat, e.tcinit_dat},
            {kZones, zones}};
  }
  static bool Read(const Json& o, InitEvent& e) {
    if (!Get(o, member::kEmployeeDat, e.employee_dat) ||
        !Get(o, member::kTcinitDat, e.tcinit_dat)) {
      return false;
    }
    const Json* zones = Find(o, kZones);
    if (zones == nullptr) return false;
    if (zones->is_null()) return true;
    if (!zones->is_array()) return false;
    // Engages the optional before the loop, so an empty array reads back as an empty list and not
    // as nullopt, which stands for null.
    e.zones.emplace();
    for (const Json& z : *zones) {
      if (!z.is_string()) return false;
      e.zones->push_back(z.get<std::string>());
    }
    return true;
  }
};
// The position in `kept` is the new index: with [0,2,5], the record now at index 1 was at index 2
// before. The order of the array therefore carries meaning and must not be sorted or changed.
template <>
struct Kind<CompactEvent> {
  static constexpr std::string_view kName = journal_event::kCompact;
  static Ordered Write(const CompactEvent& e) { return {{member::kKept, e.kept}}; }
  static bool Read(const Json& o, CompactEvent& e) { return Get(o, member::kKept, e.kept); }
};
template <>
struct Kind<JournalStartEvent> {
  static constexpr std::string_view kName = journal_event::kJournalStart;
  static Ordered Write(const JournalStartEvent& e) {
    Ordered members = {{member::kRecords, e.records}};
    // Left out, not null, when empty, because GetOptional refuses a null. Assigning to a new key
    // appends it, since ordered_json keeps insertion order, so these follow `records`.
    if (e.baseline) members[member::kBaseline] = *e.baseline;
    if (e.sha256) members[member::kSha256] = *e.sha256;
    return members;
  }
  static bool Read(const Json& o, JournalStartEvent& e) {
    return Get(o, member::kRecords, e.records) && GetOptional(o, member::kBaseline, e.baseline) &&
           GetOptional(o, member::kSha256, e.sha256);
  }
};
template <>
struct Kind<DemoEvent> {
  static constexpr std::string_view kName = journal_event::kDemo;
  static Ordered Write(const DemoEvent& e) {
    return {{member::kRecords, e.records},
            {member::kBaseline, e.baseline},
            {member::kSha256, e.sha256}};
  }
  // Unlike in journal-start, baseline and sha256 are required: the struct holds them as plain
  // strings, so it could not tell an absent one from an empty one.
  static bool Read(const Json& o, DemoEvent& e) {
    return Get(o, member::kRecords, e.records) && Get(o, member::kBaseline, e.baseline) &&
           Get(o, member::kSha256, e.sha256);
  }
};
template <>
struct Kind<RepairEvent> {
  static constexpr std::string_view kName = journal_event::kRepair;
  static Ordered Write(const RepairEvent& e) {
    return {
        {member::kTailBytes, e.tail_bytes}, {member::kOffset, e.offset}, {member::kSide, e.side}};
  }
  static bool Read(const Json& o, RepairEvent& e) {
    return Get(o, member::kTailBytes, e.tail_bytes) && Get(o, member::kOffset, e.offset) &&
           Get(o, member::kSide, e.side);
  }
};

template <>
struct Kind<PinSetEvent> {
  static constexpr std::string_view kName = journal_event::kPinSet;
  static Ordered Write(const PinSetEvent& /*e*/) { return Ordered::object(); }
  static bool Read(const Json& /*o*/, PinSetEvent& /*e*/) { return true; }
};
template <>
struct Kind<PinClearEvent> {
  static constexpr std::string_view kName = journal_event::kPinClear;
  static Ordered Write(const PinClearEvent& /*e*/) { return Ordered::object(); }
  static bool Read(const Json& /*o*/, PinClearEvent& /*e*/) { return true; }
};
template <>
struct Kind<MissedClockOutEvent> {
  static constexpr std::string_view kName = journal_event::kMissedClockOut;
  static Ordered Write(const MissedClockOutEvent& e) {
    // Both optionals are written even when unknown, and Read insists on finding them. With an
    // unknown clock-in the line has "clock_in_at":null and "hours_open":null, and both read back
    // as nullopt.
    return {{member::kClockInAt, Nullable(e.clock_in_at)},
            {kZone, e.zone},
            {kIn, Stored(e.in)},
            {member::kHoursOpen, Nullable(e.hours_open)}};
  }
  static bool Read(const Json& o, MissedClockOutEvent& e) {
    return GetNullable(o, member::kClockInAt, e.clock_in_at) && Get(o, kZone, e.zone) &&
           Get(o, kIn, e.in) && GetNullable(o, member::kHoursOpen, e.hours_open);
  }
};
// The start shared by the three shift corrections. The callers add their pairs to the returned
// object, so `day`, `date` and `slot` come first, and the order of those assignments is the order
// in the line.
Ordered WriteShiftDay(const ShiftDay& e) {
  return {{kDay, e.day}, {member::kDate, e.date}, {kSlot, e.slot}};
}
bool ReadShiftDay(const Json& o, ShiftDay& e) {
  return Get(o, kDay, e.day) && Get(o, member::kDate, e.date) && Get(o, kSlot, e.slot);
}
template <>
struct Kind<ShiftAddEvent> {
  static constexpr std::string_view kName = journal_event::kShiftAdd;
  static Ordered Write(const ShiftAddEvent& e) {
    Ordered members = WriteShiftDay(e);
    members[kNew] = Pair(e.new_pair);
    if (e.resolves) members[member::kResolves] = *e.resolves;
    return members;
  }
  static bool Read(const Json& o, ShiftAddEvent& e) {
    return ReadShiftDay(o, e) && Get(o, kNew, e.new_pair) &&
           GetOptional(o, member::kResolves, e.resolves);
  }
};
template <>
struct Kind<ShiftChangeEvent> {
  static constexpr std::string_view kName = journal_event::kShiftChange;
  static Ordered Write(const ShiftChangeEvent& e) {
    Ordered members = WriteShiftDay(e);
    members[kOld] = Pair(e.old_pair);
    members[kNew] = Pair(e.new_pair);
    return members;
  }
  static bool Read(const Json& o, ShiftChangeEvent& e) {
    return ReadShiftDay(o, e) && Get(o, kOld, e.old_pair) && Get(o, kNew, e.new_pair);
  }
};
template <>
struct Kind<ShiftDeleteEvent> {
  static constexpr std::string_view kName = journal_event::kShiftDelete;
  static Ordered Write(const ShiftDeleteEvent& e) {
    Ordered members = WriteShiftDay(e);
    members[kOld] = Pair(e.old_pair);
    return members;
  }
  static bool Read(const Json& o, ShiftDeleteEvent& e) {
    return ReadShiftDay(o, e) && Get(o, kOld, e.old_pair);
  }
};
template <>
struct Kind<DismissEvent> {
  static constexpr std::string_view kName = journal_event::kDismiss;
  static Ordered Write(const DismissEvent& e) { return {{member::kException, e.exception}}; }
  static bool Read(const Json& o, DismissEvent& e) {
    return Get(o, member::kException, e.exception);
  }
};
template <>
struct Kind<PeriodApprovedEvent> {
  static constexpr std::string_view kName = journal_event::kPeriodApproved;
  static Ordered Write(const PeriodApprovedEvent& e) {
    // Starts as an array so that a period with no employees writes [] and not null; Read refuses
    // anything but an array.
    Ordered employees = Ordered::array();
    for (const ApprovedEmployee& a : e.employees) {
      employees.push_back(
          {{member::kNumber, a.number}, {kHundredths, a.hundredths}, {member::kSha256, a.sha256}});
    }
    return {{member::kFrom, e.from},
            {member::kTo, e.to},
            {member::kRules, e.rules},
            {member::kEmployees, employees}};
  }
  static bool Read(const Json& o, PeriodApprovedEvent& e) {
    const Json* employees = Find(o, member::kEmployees);
    if (!Get(o, member::kFrom, e.from) || !Get(o, member::kTo, e.to) ||
        !Get(o, member::kRules, e.rules) || employees == nullptr || !employees->is_array()) {
      return false;
    }
    for (const Json& a : *employees) {
      ApprovedEmployee approved;
      if (!a.is_object() || !Get(a, member::kNumber, approved.number) ||
          !Get(a, kHundredths, approved.hundredths) || !Get(a, member::kSha256, approved.sha256)) {
        return false;
      }
      e.employees.push_back(std::move(approved));
    }
    return true;
  }
};
template <>
struct Kind<PeriodReopenedEvent> {
  static constexpr std::string_view kName = journal_event::kPeriodReopened;
  static Ordered Write(const PeriodReopenedEvent& e) {
    return {{member::kFrom, e.from}, {member::kTo, e.to}};
  }
  static bool Read(const Json& o, PeriodReopenedEvent& e) {
    return Get(o, member::kFrom, e.from) && Get(o, member::kTo, e.to);
  }
};

// The body of a known kind named `name`; nullopt for another name. `refused` when its members
// are not what the kind needs.
template <std::size_t I = 0>
std::optional<EventBody> ReadBody(std::string_view name, const Json& o, bool& refused) {
  // Walks the variant's alternatives at compile time, comparing `name` with each kind's name:
  // "clear" misses at 0 to 6 and matches ClearEvent at 7. The walk ends at the last index without
  // asking for a Kind, so OtherEvent, which has none, must stay the last alternative.
  if constexpr (I + 1 == std::variant_size_v<EventBody>) {
    return std::nullopt;  // OtherEvent: no reader of its own
  } else {
    using Event = std::variant_alternative_t<I, EventBody>;
    if (name != Kind<Event>::kName) return ReadBody<I + 1>(name, o, refused);
    Event e{};
    // Set only on a name match, which is why ReadEvent starts it at false. The body is returned
    // even when refused, so the caller must test `refused` before using it.
    refused = !Kind<Event>::Read(o, e);
    return EventBody{std::move(e)};
  }
}

// The header members; the refusal names the first one missing or of the wrong kind.
std::string ReadHeader(const Json& o, JournalEvent& e, std::string& name) {
  // The order of these tests decides which refusal is given when several members are bad. "no seq"
  // also covers a seq that is there but negative or a text, since Get reports both cases the same
  // way.
  if (!Get(o, member::kSeq, e.seq)) return "no seq";
  if (!Get(o, member::kAt, e.at_text)) return "no at";
  const std::optional<EventTime> at = ParseAt(e.at_text);
  if (!at) return "at is not a local date and time with its UTC offset";
  e.at = *at;
  if (!Get(o, member::kBy, e.by)) return "no by";
  if (!Get(o, member::kEvent, name)) return "no event";
  const Json* number = Find(o, member::kNumber);
  const Json* record = Find(o, member::kRecord);
  // `number` and `record` have to be present but may be null, for an event about no one employee;
  // the subject's optionals then stay empty.
  if (number == nullptr || !(number->is_null() || number->is_string())) return "no number";
  if (record == nullptr || !(record->is_null() || record->is_number_unsigned())) {
    return "no record";
  }
  if (number->is_string()) e.subject.number = number->get<std::string>();
  if (record->is_number_unsigned()) e.subject.record = record->get<std::size_t>();
  if (!GetOptional(o, member::kReason, e.reason)) return "reason is not a text";
  return "";
}

}  // namespace

std::string_view EventName(const EventBody& body) {
  // The result type is spelled out because visit needs the same one from each alternative. For an
  // OtherEvent the view points into `body` and must not outlive it; the other names are constants.
  return std::visit(
      [](const auto& e) -> std::string_view {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, OtherEvent>) {
          return e.name;
        } else {
          return Kind<Event>::kName;
        }
      },
      body);
}

nlohmann::ordered_json EventMembers(const EventBody& body) {
  return std::visit(
      [](const auto& e) -> Ordered {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, OtherEvent>) {
          return Ordered::object();
        } else {
          return Kind<Event>::Write(e);
        }
      },
      body);
}

// Works in three stages, the object test, the header and the body, and stops at the first that
// fails. `event` is set only at the end, so a result has either an event or a refusal text.
// Members no reader asks for, such as `hash`, are ignored.
EventRead ReadEvent(const nlohmann::json& line) {
  EventRead read;
  if (!line.is_object()) {
    read.refusal = "not a JSON object";
    return read;
  }
  JournalEvent e;
  std::string name;
  read.refusal = ReadHeader(line, e, name);
  if (!read.refusal.empty()) return read;
  bool refused = false;
  std::optional<EventBody> body = ReadBody(name, line, refused);
  if (refused) {
    const bool vowel =
        !name.empty() && std::string_view("aeiou").find(name.front()) != std::string_view::npos;
    read.refusal =
        (vowel ? "an " : "a ") + name + " event whose members are missing or of the wrong kind";
    return read;
  }
  // No body and no refusal means an unknown name: the line is still accepted, but of what is
  // particular to its kind only the name is kept.
  e.body = body ? std::move(*body) : EventBody{OtherEvent{name}};
  read.event = std::move(e);
  return read;
}

}  // namespace ferrow
