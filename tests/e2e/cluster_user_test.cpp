// The private single-host cluster (scripts/slurm-single-host.sh) for an ordinary user: started
// by root with --user, uid 65534 submits to it with sbatch and srun, and its jobs run as that
// user; without --user that user is refused at munge's socket, and never reads the munge key
// or writes where the socket lies. Each test starts a cluster of its own in a folder of its
// own; the script notes its ports under a lock, so clusters started at once never share one.
// They need root, as CI runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "slurm_support.h"
#include "test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

const std::string& kScript = kSlurmScript;
constexpr uid_t kNobody = 65534;

// A private cluster in a folder of its own (of mode `mode` before it starts), started with
// `options`, stopped at the end.
class Cluster {
 public:
  explicit Cluster(const std::string& options, fs::perms mode = fs::perms(0700)) {
    fs::permissions(dir_.path(), mode);
    const auto [status, out] =
        shell("timeout 90 " + kScript + " start " + dir_.path().string() + " --cpus 2 " + options);
    status_ = status;
    out_ = out;
  }
  ~Cluster() { shell("timeout 60 " + kScript + " stop " + dir_.path().string()); }
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  int status() const { return status_; }
  const std::string& out() const { return out_; }
  std::string folder() const { return dir_.path().string(); }
  std::string conf() const { return folder() + "/slurm.conf"; }

 private:
  TempDir dir_;
  int status_ = -1;
  std::string out_;
};

// A command run as uid 65534, in a folder that user owns, against the cluster.
class AsNobody {
 public:
  AsNobody() {
    chown(home_.path().c_str(), kNobody, kNobody);
    const fs::path job = home_.write("job.sh", "#!/bin/sh\nid -u\n");
    chown(job.c_str(), kNobody, kNobody);
    fs::permissions(job, fs::perms(0755));
  }
  std::pair<int, std::string> run(const Cluster& c, const std::string& command) const {
    return shell("cd " + home_.path().string() + " && SLURM_CONF=" + c.conf() +
                 " timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups " + command);
  }
  std::string home() const { return home_.path().string(); }

 private:
  TempDir home_;
};

class SingleHostCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = missing_slurm({"/usr/bin/setpriv"}); !why.empty())
      GTEST_SKIP() << why;
  }
};

TEST_F(SingleHostCluster, WithUserThatUserSubmitsAndItsJobsRunAsIt) {
  Cluster c("--user nobody");
  ASSERT_EQ(c.status(), 0) << c.out();
  EXPECT_NE(c.out().find("export SLURM_CONF=" + c.conf()), std::string::npos) << c.out();
  AsNobody nobody;
  // A batch job, waited for: its output, written by the job into the user's folder.
  const auto [submitted, said] = nobody.run(c, "sbatch --wait --parsable -o out.txt job.sh");
  ASSERT_EQ(submitted, 0) << said;
  EXPECT_EQ(shell("cat " + nobody.home() + "/out.txt").second, "65534\n");
  struct stat st {};
  ASSERT_EQ(stat((nobody.home() + "/out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  // A step run at once, and the queue.
  EXPECT_EQ(nobody.run(c, "srun -n1 id -un"), std::make_pair(0, std::string("nobody\n")));
  const auto [queued, queue] = nobody.run(c, "squeue --noheader");
  EXPECT_EQ(queued, 0) << queue;
}

// Even in a folder anyone may enter, as `mkdir` makes it, the socket's folder is root's alone.
TEST_F(SingleHostCluster, WithoutUserOnlyRootMayUseIt) {
  Cluster c("", fs::perms(0755));
  ASSERT_EQ(c.status(), 0) << c.out();
  AsNobody nobody;
  const auto [status, said] = nobody.run(c, "sbatch --parsable -o out.txt job.sh");
  EXPECT_NE(status, 0) << said;
  EXPECT_NE(said.find("munge.socket\": Permission denied"), std::string::npos) << said;
  // Root submits as before.
  const auto [root, job] =
      shell("SLURM_CONF=" + c.conf() + " timeout 60 srun -n1 --chdir=/tmp id -u");
  EXPECT_EQ(root, 0) << job;
  EXPECT_EQ(job, "0\n");
}

// The user may reach munge's socket, and nothing else of munge's: the key stays root's, and
// neither the socket's folder nor the cluster's own may be written by the user.
TEST_F(SingleHostCluster, TheUserReadsNoKeyAndWritesNothingOfTheCluster) {
  Cluster c("--user nobody");
  ASSERT_EQ(c.status(), 0) << c.out();
  AsNobody nobody;
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"read the munge key", "cat " + c.folder() + "/munge/munge.key"},
      {"list munge's folder", "ls " + c.folder() + "/munge"},
      {"put a file beside the socket", "touch " + c.folder() + "/socket/munge.socket.x"},
      {"replace the socket", "mv " + c.folder() + "/socket/munge.socket /tmp/"},
      {"write in the cluster's folder", "touch " + c.folder() + "/x"},
      {"change slurm.conf", "sh -c 'echo >>" + c.conf() + "'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto [status, said] = nobody.run(c, k.command);
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find("ermission denied"), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::is_socket(c.folder() + "/socket/munge.socket"));
}

TEST_F(SingleHostCluster, AnUnknownUserIsRefusedBeforeAnythingStarts) {
  Cluster c("--user orvalis-no-such-user");
  EXPECT_NE(c.status(), 0);
  EXPECT_NE(c.out().find("orvalis-no-such-user: no such user"), std::string::npos) << c.out();
  EXPECT_FALSE(fs::exists(c.folder() + "/slurm.conf"));
  EXPECT_FALSE(fs::exists(c.folder() + "/run/slurmctld.pid"));
}

}  // namespace
}  // namespace orv::test
