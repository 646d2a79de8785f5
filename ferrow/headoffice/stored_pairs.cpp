/*
 * Runs the report queries and copies their rows into plain values that do not depend on the
 * PgResult. ReadPairs runs two queries and joins them in memory, while ReadNames and ReadSites run
 * one each. Columns are fetched by position, so a SELECT list and the indexes reading it must
 * change together.
 */
#include "ferrow/headoffice/stored_pairs.h"

#include <set>
#include <tuple>

namespace ferrow::headoffice {
namespace {

// A NULL site: every site.
constexpr const char* kPairs = R"sql(
SELECT site, number, extract(year FROM work_day)::integer, extract(month FROM work_day)::integer,
       extract(day FROM work_day)::integer, hundredths, journal, seq, zone,
       coalesce(zone_name, '')
FROM ferrow.punch_pairs
WHERE work_day BETWEEN $1::date AND $2::date AND ($3::text IS NULL OR site = $3::text)
ORDER BY site, clock_out, journal, seq
)sql";

// The events that filed pairs which late_events shows, read on their own: joined into the
// pairs, a plan made without statistics (right after a large sync) may compute them once for
// every pair.
constexpr const char* kLate = R"sql(
SELECT site, journal, seq FROM ferrow.late_events
WHERE (event = 'clock-out' OR event = 'shift-add' OR event = 'shift-change')
  AND ($1::text IS NULL OR site = $1::text)
)sql";

// Removed employees too, with the names they had.
constexpr const char* kNames = R"sql(
SELECT site, number, first_name, last_name FROM ferrow.employee_names
WHERE $1::text IS NULL OR site = $1::text
)sql";

int Int(const PgResult& r, int row, int column) { return static_cast<int>(r.Int(row, column)); }

}  // namespace

std::vector<StoredPair> ReadPairs(PgConnection& db, const PairRange& range) {
  const PgResult late_rows = db.Exec(kLate, {range.site});
  std::set<std::tuple<std::string, std::string, std::string>> late;
  for (int r = 0; r < late_rows.Rows(); ++r) {
    // The key is site, journal and seq together. All three stay text here and in the lookup below,
    // so both sides compare alike.
    late.emplace(late_rows.Text(r, 0), late_rows.Text(r, 1), late_rows.Text(r, 2));
  }
  const PgResult rows = db.Exec(kPairs, {range.from, range.to, range.site});
  std::vector<StoredPair> pairs;
  pairs.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) {
    // Values follow the field order of StoredPair, not of the SELECT: columns 6 and 7 serve only
    // the lookup in late, and zone comes from column 8.
    pairs.push_back({rows.Text(r, 0), rows.Text(r, 1), Int(rows, r, 2), Int(rows, r, 3),
                     Int(rows, r, 4), Int(rows, r, 5),
                     late.contains({rows.Text(r, 0), rows.Text(r, 6), rows.Text(r, 7)}),
                     Int(rows, r, 8), rows.Text(r, 9)});
  }
  return pairs;
}

SiteNames ReadNames(PgConnection& db, const std::optional<std::string>& site) {
  const PgResult rows = db.Exec(kNames, {site});
  SiteNames names;
  for (int r = 0; r < rows.Rows(); ++r) {
    // try_emplace leaves an existing entry alone, so when rows share site and number the first one
    // read keeps its name.
    names[rows.Text(r, 0)].try_emplace(rows.Text(r, 1), rows.Text(r, 2), rows.Text(r, 3));
  }
  return names;
}

std::vector<std::string> ReadSites(PgConnection& db) {
  // Read from the sites themselves, so one without any pairs is listed too.
  const PgResult rows = db.Exec("SELECT site FROM ferrow.sites ORDER BY site");
  std::vector<std::string> sites;
  sites.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) sites.push_back(rows.Text(r, 0));
  return sites;
}

}  // namespace ferrow::headoffice
