// A run's files where others may write too: the run folder is refused when another user
// could steer what is in it, each run's files go into a new folder of its own, every file is
// created new and never written through a link, and a log is taken only when it is a
// regular file the user owns. The panel runs as root and as uid 65534 (a forked child), the
// other user as the other one.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "cluster/batch_files.h"
#include "cluster/run_record.h"
#include "cluster/watch.h"
#include "persist/private_files.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
constexpr uid_t kRoot = 0, kNobody = 65534, kStranger = 65533;

// A folder under the system's temporary folder that both users can enter, removed at the end.
class Place {
 public:
  Place() {
    std::string pattern = (fs::temp_directory_path() / "orvalis-runs-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    ::chmod(path_.c_str(), 0755);
  }
  ~Place() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // A folder in it with that owner and mode.
  std::string folder(const std::string& name, uid_t owner, mode_t mode) const {
    const fs::path p = path_ / name;
    fs::create_directories(p);
    EXPECT_EQ(::chown(p.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p.string();
  }

 private:
  fs::path path_;
};

// Runs `work` as the user `uid` in a child and answers what it answers; a child that ends
// any other way, or takes longer than 20 s (a blocked open), answers "did not end".
std::string as_user(uid_t uid, const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                               ::setresuid(uid, uid, uid) != 0))
      ::_exit(3);
    const std::string answer = work();
    (void)!::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      got = "did not end";
      break;
    }
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "did not end";
  return got;
}

// What writing a run's files in the folder answers: "ok" or the reason it was refused.
std::string write_run(const std::string& folder) {
  cluster::BatchFiles files({folder, "/", "orvT"}, "TASK_INDEX");
  std::string why;
  if (!files.write({{{"povray", "+iA.POV"}}}, &why)) return why;
  files.clean_up();
  return "ok";
}

TEST(ClusterRunFolder, AFolderAnotherUserCouldSteerIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    uid_t panel;
    const char* answer;  // "ok", or what the refusal says
  };
  const Case cases[] = {
      {"another user's, panel root", kNobody, 0755, kRoot, "is owned by another user (uid 65534)"},
      {"another user's, panel 65534", kStranger, 0777 | S_ISVTX, kNobody,
       "is owned by another user (uid 65533)"},
      {"writable by all", kRoot, 0777, kRoot, "others may write in the folder"},
      {"writable by all, panel 65534", kNobody, 0777, kNobody, "(mode 0777, no sticky bit)"},
      {"writable by the group", kRoot, 0775, kRoot, "others may write in the folder"},
      {"sticky, panel root", kRoot, 0777 | S_ISVTX, kRoot, "ok"},
      {"sticky, panel 65534", kRoot, 0777 | S_ISVTX, kNobody, "ok"},
      {"the user's own", kNobody, 0700, kNobody, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place place;
    const std::string folder = place.folder("runs", c.owner, c.mode);
    const std::string answer = as_user(c.panel, [&] { return write_run(folder); });
    if (std::string(c.answer) == "ok")
      EXPECT_EQ(answer, "ok");
    else
      EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing is left, refused or not";
  }
  // A folder above the run folder that others may write is refused as well.
  Place place;
  const std::string above = place.folder("open", kRoot, 0777);
  const std::string runs = place.folder("open/runs", kRoot, 0755);
  EXPECT_NE(write_run(runs).find("others may write in the folder " + above), std::string::npos);
}

// In a sticky folder the other user plants links where the run's files might go: at the names
// an older scheme made of the tag, one to a file only the panel's user may read, one
// dangling. Nothing is written through either; the run's files go into a folder of its own.
TEST(ClusterRunFolder, LinksPlantedInAStickyFolderAreNeverWrittenThrough) {
  for (const auto& [panel, attacker] : {std::pair{kRoot, kNobody}, std::pair{kNobody, kRoot}}) {
    SCOPED_TRACE("panel " + std::to_string(panel) + ", other user " + std::to_string(attacker));
    Place place;
    const std::string folder = place.folder("shared", kRoot, 0777 | S_ISVTX);
    const std::string secret = place.folder("secret", panel, 0700) + "/only-mine";
    std::ofstream(secret) << "the panel user's own file";
    ::chown(secret.c_str(), panel, panel);
    ::chmod(secret.c_str(), 0600);
    const std::string dangling = (place.path() / "made-through-a-link").string();
    as_user(attacker, [&] {
      bool planted = ::symlink(secret.c_str(), (folder + "/orvT.sh").c_str()) == 0;
      planted = ::symlink(dangling.c_str(), (folder + "/orvT.0.args").c_str()) == 0 && planted;
      return std::string(planted ? "planted" : "not planted");
    });
    const std::string answer = as_user(panel, [&] {
      cluster::BatchFiles files({folder, "/", "orvT"}, "TASK_INDEX");
      std::string why;
      if (!files.write({{{"povray", "+iA.POV"}}}, &why)) return why;
      struct stat own {
      }, script{};
      ::lstat(files.folder().c_str(), &own);
      ::lstat(files.script_file().c_str(), &script);
      std::string where =
          fs::path(files.folder()).parent_path() == fs::path(folder) ? "" : "elsewhere ";
      const std::string text = where + std::to_string(own.st_mode & 07777) + " " +
                               std::to_string(script.st_mode & 07777) + " " +
                               std::to_string(S_ISREG(script.st_mode));
      // Two runs never share a folder.
      cluster::BatchFiles again({folder, "/", "orvT"}, "TASK_INDEX");
      if (!again.write({{{"povray"}}}, &why) || again.folder() == files.folder()) return why;
      again.clean_up();
      files.clean_up();
      return fs::exists(files.folder()) ? "left " + files.folder() : text;
    });
    EXPECT_EQ(answer, std::to_string(0700) + " " + std::to_string(0600) + " 1");
    std::ifstream in(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the panel user's own file");
    EXPECT_FALSE(fs::exists(dangling));
    // Written at the planted name itself, the file is refused, not written through.
    std::string why;
    EXPECT_FALSE(persist::create_new_file(folder + "/orvT.sh", "x", &why));
    EXPECT_FALSE(fs::exists(dangling));
  }
}

TEST(ClusterRunFolder, TagsCannotBeGuessed) {
  std::set<std::string> tags;
  for (int i = 0; i < 50; ++i) {
    const std::string tag = cluster::run_tag();
    EXPECT_EQ(tag.size(), 11u) << tag;
    EXPECT_TRUE(tag.starts_with("orv")) << tag;
    EXPECT_EQ(
        tag.find_first_not_of("orvabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
        std::string::npos)
        << tag;
    tags.insert(tag);
  }
  EXPECT_EQ(tags.size(), 50u);
}

// A task's log is read only when it is a regular file the user owns: a FIFO, a link and
// another user's file give nothing, and none of them holds the watch.
TEST(ClusterRunFolder, ALogThatIsNoneOfTheUsersFilesIsNotRead) {
  Place place;
  const std::string folder = place.folder("runs", kRoot, 0755);
  cluster::BatchFiles files({folder, "/", "orvT"}, "TASK_INDEX");
  std::string why;
  ASSERT_TRUE(files.write({{{"a"}}, {{"b"}}, {{"c"}}, {{"d"}}}, &why)) << why;
  ASSERT_EQ(::mkfifo(files.log_file(0).c_str(), 0600), 0);
  std::ofstream(place.path() / "elsewhere") << "someone else's text";
  ASSERT_EQ(::symlink((place.path() / "elsewhere").c_str(), files.log_file(1).c_str()), 0);
  std::ofstream(files.log_file(2)) << "another user's log";
  ASSERT_EQ(::chown(files.log_file(2).c_str(), kNobody, kNobody), 0);
  std::ofstream(files.log_file(3)) << "Rendered 1 of 2 pixels";
  const std::string answers = as_user(kRoot, [&] {
    std::string out;
    for (std::size_t i = 0; i < 4; ++i) out += "[" + files.log_tail(i, 8192) + "]";
    return out;
  });
  EXPECT_EQ(answers, "[][][][Rendered 1 of 2 pixels]");
  std::string reason;
  EXPECT_FALSE(persist::read_own_file(files.log_file(0), 1024, &reason));
  EXPECT_NE(reason.find("named pipe"), std::string::npos) << reason;
  EXPECT_FALSE(persist::read_own_file(files.log_file(1), 1024, &reason));
  EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
  EXPECT_FALSE(persist::read_own_file(files.log_file(2), 1024, &reason));
  EXPECT_NE(reason.find("owned by another user (uid 65534)"), std::string::npos) << reason;
  EXPECT_FALSE(persist::read_own_file(files.log_file(3), 4, &reason));
  EXPECT_NE(reason.find("larger than it can be"), std::string::npos) << reason;
  fs::remove(files.log_file(0));
  fs::remove(files.log_file(1));
  fs::remove(files.log_file(2));
  files.clean_up();
  EXPECT_FALSE(fs::exists(files.folder()));
}

// A record of a run whose files are in `folder`, as the panel that submitted it writes.
cluster::RunRecord record_of(const std::string& run_folder, const std::string& folder) {
  cluster::RunRecord r;
  r.settings.engine = persist::Engine::Slurm;
  r.settings.run_folder = run_folder;
  r.work_dir = "/";
  r.tag = "orvT";
  r.folder = folder;
  r.job = "7";
  cluster::ScenePlan scene;
  scene.scene = "A.POV";
  scene.picture = "A.tga";
  scene.tasks = {0};
  r.plan.scenes.push_back(scene);
  cluster::BandTask task;
  task.part = "A.orvT-0.tga";
  task.rows = {1, 70};
  task.argv = {"povray", "+iA.POV"};
  r.plan.tasks.push_back(task);
  r.pictures_before.resize(1);
  return r;
}

// A later panel takes a run up only from the run's own folder: records are looked for in
// the folders of the run folder that are the user's alone (no link, the user's, 0700), each
// record a regular file of the user's that names the folder it is in; the run's files are
// then that folder's, and no other folder is taken for it.
TEST(ClusterRunFolder, ARunIsTakenUpOnlyFromAFolderOfItsOwn) {
  Place place;
  const std::string runs = place.folder("runs", kRoot, 0777 | S_ISVTX);
  cluster::BatchFiles files({runs, "/", "orvT"}, "TASK_INDEX");
  std::string why;
  ASSERT_TRUE(files.write({{{"povray", "+iA.POV"}}}, &why)) << why;
  const std::string own = files.folder();
  const std::string bytes = cluster::compose_record(record_of(runs, own));
  ASSERT_TRUE(files.write_record(bytes, &why)) << why;
  EXPECT_EQ(fs::path(files.record_file()).parent_path(), fs::path(own));
  // What others, or the user elsewhere, may have put beside it.
  auto private_folder = [&](const std::string& name, uid_t owner, mode_t mode) {
    return place.folder("runs/" + name, owner, mode);
  };
  const std::string others = private_folder("orvB.aaaaaa", kNobody, 0700);
  std::ofstream(others + "/orvB.run") << bytes;
  ASSERT_EQ(::chown((others + "/orvB.run").c_str(), kNobody, kNobody), 0);
  std::ofstream(private_folder("orvC.aaaaaa", kRoot, 0755) + "/orvC.run") << bytes;
  ASSERT_EQ(::symlink(own.c_str(), (runs + "/orvD.aaaaaa").c_str()), 0);
  ASSERT_EQ(::symlink(files.record_file().c_str(),
                      (private_folder("orvE.aaaaaa", kRoot, 0700) + "/orvE.run").c_str()),
            0);
  std::ofstream(private_folder("orvF.aaaaaa", kRoot, 0700) + "/orvX.run") << bytes;
  const std::string moved = private_folder("orvT.moved0", kRoot, 0700);
  std::ofstream(moved + "/orvT.run") << bytes;
  std::vector<std::string> found = {files.record_file(), moved + "/orvT.run"};
  std::sort(found.begin(), found.end());
  EXPECT_EQ(cluster::find_records(runs), found);
  // Read, the run's record names its folder; the copy elsewhere names another.
  const std::optional<cluster::RunRecord> record = cluster::read_record(files.record_file(), &why);
  ASSERT_TRUE(record) << why;
  EXPECT_EQ(record->folder, own);
  EXPECT_FALSE(cluster::read_record(moved + "/orvT.run", &why));
  EXPECT_EQ(why, "it names another folder than its own");
  // A run folder others may steer is not looked into.
  const std::string open = place.folder("open", kRoot, 0777);
  ASSERT_EQ(::rename(own.c_str(), (open + "/" + fs::path(own).filename().string()).c_str()), 0);
  EXPECT_EQ(cluster::find_records(open), std::vector<std::string>{});
  ASSERT_EQ(::rename((open + "/" + fs::path(own).filename().string()).c_str(), own.c_str()), 0);

  // Taken up, the run's files are those the submitting panel wrote.
  struct Case {
    const char* name;
    std::string folder;
    const char* why;  // empty: taken
  };
  const std::string link = runs + "/orvT.linked";
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  const Case cases[] = {
      {"its own", own, ""},
      {"a link to it", link, "is a symbolic link"},
      {"one others may enter", private_folder("orvT.opened", kRoot, 0755), "mode 0755, not 0700"},
      {"another user's", private_folder("orvT.theirs", kNobody, 0700),
       "owned by another user (uid 65534)"},
      {"another run's", others, "is not a folder of this run"},
      {"one outside the run folder", place.folder("orvT.away00", kRoot, 0700),
       "is not a folder of this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cluster::BatchFiles later({runs, "/", "orvT"}, "TASK_INDEX");
    std::string reason;
    const bool taken = later.attach(1, c.folder, &reason);
    EXPECT_EQ(taken, std::string(c.why).empty()) << reason;
    if (taken) {
      EXPECT_EQ(later.folder(), own);
      EXPECT_EQ(later.arguments_file(0), files.arguments_file(0));
      EXPECT_EQ(later.record_file(), files.record_file());
    } else {
      EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    }
  }
  // Its clean-up removes the record and the run's own folder with the rest.
  cluster::BatchFiles later({runs, "/", "orvT"}, "TASK_INDEX");
  ASSERT_TRUE(later.attach(1, own, &why)) << why;
  later.clean_up();
  EXPECT_FALSE(fs::exists(own));
}

// A band's picture is opened once and read once, whole, for its check and its stitch; what
// kept it from being taken is told apart: not there, refused, larger than its type can be,
// each after a lookup that failed (so no stale error number decides).
TEST(ClusterRunFolder, ABandPictureIsReadOnceOrRefusedWithWhy) {
  Place place;
  const std::string folder = place.folder("runs", kRoot, 0755);
  const std::string fine = folder + "/fine.tga", big = folder + "/big.tga",
                    fifo = folder + "/fifo.tga", link = folder + "/link.tga",
                    other = folder + "/other.tga";
  std::ofstream(fine) << "0123456789";
  std::ofstream(big) << "0123456789A";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(fine.c_str(), link.c_str()), 0);
  std::ofstream(other) << "theirs";
  ASSERT_EQ(::chown(other.c_str(), kNobody, kNobody), 0);
  using Fault = persist::OwnFileRead::Fault;
  struct Case {
    std::string path;
    Fault fault;
    std::string bytes, why;
    std::size_t size;
  };
  const Case cases[] = {
      {fine, Fault::None, "0123456789", "", 10},
      {big, Fault::TooLarge, "", "larger than it can be (11 bytes)", 11},
      {fifo, Fault::Refused, "", "named pipe", 0},
      {link, Fault::Refused, "", "symbolic link", 0},
      {other, Fault::Refused, "", "owned by another user (uid 65534)", 0},
      {folder + "/none.tga", Fault::Missing, "", "No such file", 0},
  };
  for (const Case& c : cases) {
    (void)persist::read_own_file_once(folder + "/none.tga", 10);  // errno left at ENOENT
    const persist::OwnFileRead r = persist::read_own_file_once(c.path, 10);
    EXPECT_EQ(r.fault, c.fault) << c.path;
    EXPECT_EQ(r.bytes, c.bytes) << c.path;
    EXPECT_EQ(r.size, c.size) << c.path;
    EXPECT_NE(r.why.find(c.why), std::string::npos) << c.path << ": " << r.why;
  }
  for (const std::string& f : {fine, big, fifo, link, other}) fs::remove(f);
}

// The watch reads a log from where it stopped: only the bytes added since, the last `cap`
// of them when more came, from the start again when the log began anew; a log that is none
// of the user's files gives nothing and leaves the place where the next read starts.
TEST(ClusterRunFolder, ALogIsReadFromWhereTheLastReadStopped) {
  Place place;
  const std::string folder = place.folder("runs", kRoot, 0755);
  cluster::BatchFiles files({folder, "/", "orvT"}, "TASK_INDEX");
  std::string why;
  ASSERT_TRUE(files.write({{{"a"}}, {{"b"}}}, &why)) << why;
  std::size_t offset = 0;
  bool anew = true;
  EXPECT_EQ(files.log_since(0, &offset, 8, &anew), "") << "no log yet";
  EXPECT_EQ(offset, 0u);
  struct Step {
    std::string append;  // added to the log before the read ("!" begins it anew)
    std::string read;
    std::size_t offset;
    bool anew;
  };
  const Step steps[] = {
      {"abc", "abc", 3, false},
      {"", "", 3, false},
      {"defg", "defg", 7, false},
      {"0123456789", "23456789", 17, false},  // more than the cap: its last 8 bytes
      {"!xy", "xy", 2, true},                 // begun anew, shorter than before
      {"z", "z", 3, false},
  };
  for (const Step& step : steps) {
    if (step.append.starts_with('!'))
      std::ofstream(files.log_file(0), std::ios::trunc) << step.append.substr(1);
    else
      std::ofstream(files.log_file(0), std::ios::app) << step.append;
    const std::string got = files.log_since(0, &offset, 8, &anew);
    EXPECT_EQ(got, step.read) << step.append;
    EXPECT_EQ(offset, step.offset) << step.append;
    EXPECT_EQ(anew, step.anew) << step.append;
  }
  // A link in its place is not followed, and the place stays.
  fs::remove(files.log_file(0));
  std::ofstream(place.path() / "elsewhere") << "someone else's long text";
  ASSERT_EQ(::symlink((place.path() / "elsewhere").c_str(), files.log_file(0).c_str()), 0);
  EXPECT_EQ(files.log_since(0, &offset, 8, &anew), "");
  EXPECT_EQ(offset, 3u);
  fs::remove(files.log_file(0));
  files.clean_up();
  EXPECT_FALSE(fs::exists(files.folder()));
}

}  // namespace
}  // namespace orv::test
