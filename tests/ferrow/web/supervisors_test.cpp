#include "ferrow/web/supervisors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "ferrow/data/data_files.h"
#include "ferrow/web/supervisor_commands.h"
#include "tests/support/scratch_dir.h"

namespace ferrow::admin::web {
namespace {

class SupervisorsTest : public ::testing::Test {
 protected:
  std::string FileText() const { return ReadText(dir_ / kSupervisorsFileName); }

  ScratchDir scratch_{"ferrow-supervisors"};
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(SupervisorsTest, StoresOnlyAnArgon2idHashInAnOwnerOnlyFile) {
  const mode_t old_umask = ::umask(0);  // even a permissive umask leaves the file to its owner
  const Supervisors s(dir_);
  s.Add("ann", "first password");
  s.Add("bob", "second password");
  ::umask(old_umask);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / kSupervisorsFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = FileText();
  EXPECT_EQ(text.find("password"), std::string::npos);
  EXPECT_EQ(text.rfind("ann\t$argon2id$", 0), 0u) << text;
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"ann", "bob"}));

  EXPECT_TRUE(s.Verify("ann", "first password"));
  EXPECT_FALSE(s.Verify("ann", "second password"));
  EXPECT_FALSE(s.Verify("ann", "first passwor"));
  EXPECT_FALSE(s.Verify("nobody", "first password"));
  EXPECT_FALSE(s.Verify("", ""));
}

TEST_F(SupervisorsTest, RemoveKeepsTheOthersAndRefusesAnUnknownName) {
  const Supervisors s(dir_);
  s.Add("ann", "first password");
  s.Add("bob", "second password");
  s.Remove("ann");
  EXPECT_EQ(s.Names(), std::vector<std::string>{"bob"});
  EXPECT_FALSE(s.Verify("ann", "first password"));
  EXPECT_TRUE(s.Verify("bob", "second password"));
  EXPECT_THROW(s.Remove("ann"), AdminError);
}

TEST_F(SupervisorsTest, RefusesBadNamesShortPasswordsAndATakenName) {
  const Supervisors s(dir_);
  struct Case {
    std::string name, password;
    int code;
  };
  const Case kCases[] = {
      {"", "long enough", kExitUsage},
      {"has space", "long enough", kExitUsage},
      {"tab\tname", "long enough", kExitUsage},
      {std::string(33, 'a'), "long enough", kExitUsage},
      {"ann", "short", kExitUsage},
      {"ann", std::string(1025, 'p'), kExitUsage},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name + " / " + std::to_string(c.password.size()));
    try {
      s.Add(c.name, c.password);
      ADD_FAILURE() << "accepted";
    } catch (const AdminError& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
  }
  EXPECT_TRUE(s.Names().empty());
  s.Add("ann", "long enough");
  EXPECT_THROW(s.Add("ann", "another one"), AdminError);
}

TEST_F(SupervisorsTest, AddsAtTheSameTimeLoseNoSupervisor) {
  constexpr int kWriters = 6;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([this, i] { Supervisors(dir_).Add("s" + std::to_string(i), "password"); });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(Supervisors(dir_).Names().size(), static_cast<std::size_t>(kWriters));
}

TEST_F(SupervisorsTest, AddFromStandardInputNeverPrintsThePassword) {
  std::istringstream in("the secret pw\n");
  std::ostringstream out, err;
  EXPECT_EQ(SupervisorAdd(dir_, {"ann", true}, in, out, err), kExitOk) << err.str();
  EXPECT_EQ((out.str() + err.str()).find("secret"), std::string::npos);
  EXPECT_TRUE(Supervisors(dir_).Verify("ann", "the secret pw"));

  std::istringstream empty("");
  EXPECT_EQ(SupervisorAdd(dir_, {"bob", true}, empty, out, err), kExitUsage);
  std::ostringstream list;
  EXPECT_EQ(SupervisorList(dir_, list, err), kExitOk);
  EXPECT_EQ(list.str(), "ann\n");
}

}  // namespace
}  // namespace ferrow::admin::web
