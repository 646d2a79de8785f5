#include "ferrow/headoffice/stored_pairs.h"

namespace ferrow::headoffice {
namespace {

// A NULL site: every site.
constexpr const char* kPairs = R"sql(
SELECT site, number, extract(year FROM work_day)::integer, extract(month FROM work_day)::integer,
       extract(day FROM work_day)::integer, hundredths, late
FROM ferrow.punch_pairs
WHERE work_day BETWEEN $1::date AND $2::date AND ($3::text IS NULL OR site = $3::text)
ORDER BY site, clock_out, journal, seq
)sql";

constexpr const char* kNames = R"sql(
SELECT site, number, first_name, last_name FROM ferrow.employees
WHERE $1::text IS NULL OR site = $1::text
ORDER BY site, record
)sql";

int Int(const PgResult& r, int row, int column) { return static_cast<int>(r.Int(row, column)); }

}  // namespace

std::vector<StoredPair> ReadPairs(PgConnection& db, const PairRange& range) {
  const PgResult rows = db.Exec(kPairs, {range.from, range.to, range.site});
  std::vector<StoredPair> pairs;
  pairs.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) {
    pairs.push_back({rows.Text(r, 0), rows.Text(r, 1), Int(rows, r, 2), Int(rows, r, 3),
                     Int(rows, r, 4), Int(rows, r, 5), rows.Text(r, 6) == "t"});
  }
  return pairs;
}

SiteNames ReadNames(PgConnection& db, const std::optional<std::string>& site) {
  const PgResult rows = db.Exec(kNames, {site});
  SiteNames names;
  for (int r = 0; r < rows.Rows(); ++r) {
    names[rows.Text(r, 0)].try_emplace(rows.Text(r, 1), rows.Text(r, 2), rows.Text(r, 3));
  }
  return names;
}

std::vector<std::string> ReadSites(PgConnection& db) {
  const PgResult rows = db.Exec("SELECT site FROM ferrow.sites ORDER BY site");
  std::vector<std::string> sites;
  sites.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) sites.push_back(rows.Text(r, 0));
  return sites;
}

}  // namespace ferrow::headoffice
