// What the head office holds, read back for reports: the punch pairs of the view
// ferrow.punch_pairs for one site or all over a range of work days, and each site's employee
// names from its latest snapshot.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ferrow/headoffice/pg_connection.h"

namespace ferrow::headoffice {

struct StoredPair {
  std::string site;
  std::string number;
  int year = 0, month = 0, day = 0;  // the work day
  int hundredths = 0;                // the shift's length
  bool late = false;                 // its clock-out is in ferrow.late_events
  int zone = 0;
  std::string zone_name;  // the site's name of the zone, empty when it has none
};

struct PairRange {
  std::string from;  // YYYY-MM-DD, both ends included
  std::string to;
  std::optional<std::string> site;  // every site when absent
};

// The pairs filed (clock-outs whose change did not fail) on the work days of the range, in the
// order of site and of their events' instants.
std::vector<StoredPair> ReadPairs(PgConnection& db, const PairRange& range);

// First and last name by site and employee number (the first record holding the number; a
// removed employee's as the record had them).
using SiteNames = std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>>;
SiteNames ReadNames(PgConnection& db, const std::optional<std::string>& site);

// The site names the head office has, in order.
std::vector<std::string> ReadSites(PgConnection& db);

}  // namespace ferrow::headoffice
