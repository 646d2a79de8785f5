// A site made by kills (killed_site.h: ferrow-admin's clock-out, compact and add killed with the
// journal on, each followed by the employee's next punch) synced to the head office: its report
// is the site's own journal's, which is the file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

#include "tests/ferrow/admin/killed_site.h"
#include "tests/headoffice/site_fixture.h"

namespace ferrow::testing {
namespace {

using admin::testing_support::CrashFigures;
using admin::testing_support::KilledSite;

unsigned long EnvNumber(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoul(text, nullptr, 10) : otherwise;
}

class KilledSiteSyncTest : public HeadOfficeTest {
 protected:
  // The trials' events are dated 2026, long before the sync: within what this head office
  // allows, so that its report is the journal's (the marks of late events are the tampering
  // tests').
  void SetUp() override {
    if (admin::testing_support::kUnderSanitizer) {
      GTEST_SKIP() << "libfaketime hangs under a sanitizer's runtime";
    }
    HeadOfficeTest::SetUp();
    headoffice::PgConnection db(database_);
    headoffice::SetMaxClockSkew(db, 100'000'000);
  }
};

TEST_F(KilledSiteSyncTest, TheHeadOfficesReportOfASiteMadeByKillsIsTheJournals) {
  const unsigned seed =
      static_cast<unsigned>(EnvNumber("FERROW_CRASH_SEED", std::random_device{}()));
  SCOPED_TRACE("FERROW_CRASH_SEED=" + std::to_string(seed));
  std::filesystem::create_directories(root_ / "north");
  KilledSite site(root_ / "north", seed);
  site.Init();
  ASSERT_FALSE(HasFatalFailure());
  CrashFigures clock_out{"synced clock-out"}, compact{"synced compact"}, add{"synced add"};
  const unsigned long trials =
      std::min(EnvNumber("FERROW_CRASH_TRIALS", 4), KilledSite::kMostTrials / 3);
  for (unsigned long t = 0; t < trials && !HasFatalFailure(); ++t) {
    site.ClockOutTrial(clock_out);
    site.CompactTrial(compact);
    site.AddTrial(add);
  }
  site.ExpectReportsAgree();
  std::cout << clock_out << compact << add;

  ASSERT_EQ(Sync(site.Dir(), "north"), 0) << err_.str();
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"--by", "week", "--overtime-after", "20"}}) {
    std::vector<std::string> database = {"--database", database_, "--site", "north"};
    database.insert(database.end(), options.begin(), options.end());
    const std::string from_journal = site.JournalReport(options);
    EXPECT_NE(from_journal.find("K7,Kim,Lee"), std::string::npos) << from_journal;
    EXPECT_EQ(site.JournalReport(database), from_journal);
  }
}

}  // namespace
}  // namespace ferrow::testing
