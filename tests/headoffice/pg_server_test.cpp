// The tests' own server goes away with the process that started it, however that ends.
#include "tests/headoffice/pg_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ferrow/headoffice/pg_connection.h"

namespace ferrow::testing {
namespace {

TEST(PgServerTest, ServesAndIsGoneAfterItsOwnerIsKilled) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    close(fds[0]);
    PgServer server;
    headoffice::PgConnection c(server.ConnInfo());
    const std::string line = server.ConnInfo() + "\n" + server.dir().string() + "\n";
    if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
    raise(SIGKILL);  // no destructor runs
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(owner, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos) << "the server did not start";
  const std::string conninfo = text.substr(0, newline);
  const std::filesystem::path dir = text.substr(newline + 1, text.size() - newline - 2);

  // The watchdog stops the server and then removes the directory; wait for it.
  for (int i = 0; i < 600 && std::filesystem::exists(dir); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_THROW(headoffice::PgConnection{conninfo}, headoffice::PgError);
}

}  // namespace
}  // namespace ferrow::testing
