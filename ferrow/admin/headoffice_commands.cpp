#include "ferrow/admin/headoffice_commands.h"

#include "ferrow/admin/data_files.h"
#include "ferrow/admin/site_sync.h"
#include "ferrow/headoffice/pg_event_store.h"

namespace ferrow::admin {
namespace {

template <typename Body>
int Guarded(std::ostream& err, Body&& body) {
  try {
    return body();
  } catch (const AdminError& e) {
    err << "ferrow-admin: " << e.what() << "\n";
    return e.code();
  } catch (const headoffice::PgError& e) {
    err << "ferrow-admin: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace

int Sync(const std::filesystem::path& data_dir, const SyncOptions& options, std::ostream& out,
         std::ostream& err) {
  return Guarded(err, [&] {
    CheckSiteName(options.site);
    headoffice::PgEventStore store(options.database);
    return SyncSite(data_dir, options.site, store, out, err);
  });
}

}  // namespace ferrow::admin
