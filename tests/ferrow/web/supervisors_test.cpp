/*
 * Runs the supervisor store and its command functions against real files in a scratch directory.
 * Most tests change the store through one object and then check it by name list, password check
 * and entry value, or by reading the file's raw text. The command tests feed string streams in
 * place of standard input and output and compare exit codes, then build a new Supervisors on the
 * same directory to see what reached the disk. Nothing is shared between tests, since each gets
 * its own fixture.
 */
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
  // Initialised from scratch_, so it must stay declared after it: members are built in declaration
  // order.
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
  // The mask drops the file type bits that st_mode also carries, leaving only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = FileText();
  // Both passwords contain this word, so one search covers both lines.
  EXPECT_EQ(text.find("password"), std::string::npos);
  // rfind with position 0 can match only at the start, which makes this a "begins with" check:
  // name, tab, then the encoded hash.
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

// A session is bound to the entry: removed and added anew, or given a new password, the
// supervisor is another entry, and the others stay as they were.
TEST_F(SupervisorsTest, AnEntryIsNewWithEveryAddAndEveryNewPassword) {
  const Supervisors s(dir_);
  s.Add("ann", "first password");
  s.Add("bob", "second password");
  const auto ann = s.EntryOf("ann");
  const auto bob = s.EntryOf("bob");
  // Stops the test here if either entry is empty, because both are dereferenced below.
  ASSERT_TRUE(ann && bob);
  EXPECT_NE(*ann, *bob);
  EXPECT_EQ(s.VerifiedEntry("ann", "first password"), ann);
  EXPECT_EQ(s.VerifiedEntry("ann", "second password"), std::nullopt);
  EXPECT_EQ(s.EntryOf("nobody"), std::nullopt);
  EXPECT_EQ(FileText().find(*ann), std::string::npos);  // it names the entry, not the hash

  s.Remove("ann");
  EXPECT_EQ(s.EntryOf("ann"), std::nullopt);
  s.Add("ann", "first password");  // the same name and password, a new entry
  const auto ann_again = s.EntryOf("ann");
  ASSERT_TRUE(ann_again);
  EXPECT_NE(*ann_again, *ann);

  s.ChangePassword("ann", "third password");
  EXPECT_NE(s.EntryOf("ann"), ann_again);
  EXPECT_FALSE(s.Verify("ann", "first password"));
  EXPECT_TRUE(s.Verify("ann", "third password"));
  EXPECT_EQ(s.EntryOf("bob"), bob);
  // Names come in the order they were added, not sorted: removing and adding ann put her behind
  // bob.
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"bob", "ann"}));
  EXPECT_THROW(s.ChangePassword("nobody", "third password"), AdminError);
  EXPECT_THROW(s.ChangePassword("ann", "short"), AdminError);
}

TEST_F(SupervisorsTest, RefusesBadNamesShortPasswordsAndATakenName) {
  const Supervisors s(dir_);
  struct Case {
    std::string name, password;
    int code;
  };
  // Each case breaks one rule and keeps the other field valid, so the code can come only from that
  // rule. The five-character password is refused, while the eleven-character one is accepted after
  // the loop.
  const Case kCases[] = {
      {"", "long enough", kExitUsage},
      {"has space", "long enough", kExitUsage},
      {"tab\tname", "long enough", kExitUsage},
      {std::string(33, 'a'), "long enough", kExitUsage},
      {"ann", "short", kExitUsage},
      {"ann", std::string(1025, 'p'), kExitUsage},
  };
  for (const Case& c : kCases) {
    // Traces the password's length rather than its text, which keeps the 1025-character case
    // readable.
    SCOPED_TRACE(c.name + " / " + std::to_string(c.password.size()));
    try {
      s.Add(c.name, c.password);
      ADD_FAILURE() << "accepted";
    } catch (const AdminError& e) {
      EXPECT_EQ(e.Code(), c.code);
    }
  }
  // A refused Add must leave no entry behind.
  EXPECT_TRUE(s.Names().empty());
  s.Add("ann", "long enough");
  EXPECT_THROW(s.Add("ann", "another one"), AdminError);
}

TEST_F(SupervisorsTest, AddsAtTheSameTimeLoseNoSupervisor) {
  constexpr int kWriters = 6;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // Each thread builds its own object, so the writers meet only in the file. If two read the
    // same old contents and both wrote, one name would vanish and the count would fall below 6.
    // The index is captured by value because the loop goes on changing it.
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
  // Verifies without the newline, so the line ending must not become part of the password.
  EXPECT_TRUE(Supervisors(dir_).Verify("ann", "the secret pw"));

  // Input without a line is a usage error, and the list below shows that bob was not added.
  std::istringstream empty("");
  EXPECT_EQ(SupervisorAdd(dir_, {"bob", true}, empty, out, err), kExitUsage);
  std::ostringstream list;
  EXPECT_EQ(SupervisorList(dir_, list, err), kExitOk);
  EXPECT_EQ(list.str(), "ann\n");
}

TEST_F(SupervisorsTest, PasswdFromStandardInputChangesOnlyAnExistingSupervisor) {
  Supervisors(dir_).Add("ann", "first password");
  struct Case {
    const char* name;
    const char* input;
    int code;
  };
  // Order matters: the first case sets the new password and the later ones must leave it alone,
  // which the checks after the loop confirm. An unknown name fails with a different code than an
  // unacceptable password.
  const Case kCases[] = {
      {"ann", "new secret pw\n", kExitOk},
      {"nobody", "new secret pw\n", kExitFailed},
      {"ann", "short\n", kExitUsage},
      {"ann", "", kExitUsage},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.input);
    std::istringstream in(c.input);
    std::ostringstream out, err;
    EXPECT_EQ(SupervisorPasswd(dir_, {c.name, true}, in, out, err), c.code) << err.str();
    EXPECT_EQ((out.str() + err.str()).find("secret"), std::string::npos);
  }
  EXPECT_TRUE(Supervisors(dir_).Verify("ann", "new secret pw"));
  EXPECT_FALSE(Supervisors(dir_).Verify("ann", "first password"));
}

}  // namespace
}  // namespace ferrow::admin::web
