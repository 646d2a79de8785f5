// A PostgreSQL server of the tests' own: initdb into a private temporary directory, started with
// pg_ctl on a socket directory there (no TCP port, so parallel tests never meet), as an
// unprivileged user when the tests run as root (the server refuses root). It is stopped and its
// directory removed when the object goes, and also when the test process dies without that (a
// crash, kill -9): a watchdog child waits on a pipe and does it when the pipe closes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace ferrow::testing {

class PgServer {
 public:
  // extra_options: more "-c name=value" settings for the server, for benchmarks.
  explicit PgServer(const std::string& extra_options = "");
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // A connection string for database `dbname` as the server's superuser.
  std::string ConnInfo(const std::string& dbname = "postgres") const;
  // Creates a new, empty database and returns its connection string.
  std::string NewDatabase();

  const std::filesystem::path& dir() const { return dir_; }

 private:
  void StartWatchdog();
  void Start(const std::string& extra_options);
  void StopAndRemove();

  std::filesystem::path dir_;
  std::filesystem::path bin_;
  uid_t uid_ = 0;  // the server's user; 0 for "the tests' own"
  gid_t gid_ = 0;
  bool as_other_user_ = false;
  int watchdog_pipe_ = -1;
  pid_t watchdog_ = -1;
  int databases_ = 0;
};

}  // namespace ferrow::testing
