// What a trace records, through the real relay and the stand-in tracer: how it ended, what
// it printed (capped), the keys typed reaching it, and the picture it left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "trace/launcher.h"
#include "trace/picture_size.h"
#include "trace/runner.h"

namespace orv::trace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

const fs::path kStandInDir =
    fs::absolute(fs::path(__FILE__)).parent_path().parent_path() / "stand-in";

// A fresh working directory with the stand-in first on PATH, logging into it; the stand-in's
// settings are cleared and then set as each case says, until the end of scope.
class StandInRun {
 public:
  explicit StandInRun(const Env& env) : old_cwd_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "orvalis-record-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    fs::current_path(dir_);
    keep("PATH", kStandInDir.string() + ":" + std::getenv("PATH"));
    keep("ORVALIS_STANDIN_LOG", (dir_ / "povray-args.log").string());
    for (const char* name :
         {"ORVALIS_STANDIN_SAY", "ORVALIS_STANDIN_BYTES", "ORVALIS_STANDIN_IGNORE",
          "ORVALIS_STANDIN_ON_INT", "ORVALIS_STANDIN_SLEEP", "ORVALIS_STANDIN_KILL",
          "ORVALIS_STANDIN_STATUS", "ORVALIS_STANDIN_PLAN", "ORVALIS_STANDIN_STTY",
          "ORVALIS_STANDIN_TICKS", "ORVALIS_STANDIN_PICTURE", "ORVALIS_STANDIN_TGA"})
      keep(name, std::nullopt);
    for (const auto& [name, value] : env) keep(name, value);
  }
  ~StandInRun() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  const fs::path& dir() const { return dir_; }
  bool ran() const { return fs::exists(dir_ / "povray-args.log"); }

 private:
  void keep(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  fs::path old_cwd_, dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs through the relay with typed input from a pipe and the output into a file.
class RelayRunner : public CommandRunner {
 public:
  RelayRunner(int in_fd, int out_fd) { options.in_fd = in_fd, options.out_fd = out_fd; }
  RunResult run(const std::vector<std::string>& argv) override {
    return run_command(argv, options);
  }
  std::string version_answer() override { return {}; }
  void announce(std::string_view) override {}
  RelayOptions options;
};

struct Typed {
  int read_end = -1, write_end = -1;
  Typed() {
    int fds[2];
    if (pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
  }
  ~Typed() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void close_writing() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
};

struct RecordCase {
  const char* what;
  Env env;
  const char* typed;  // typed once the stand-in runs, nullptr: nothing
  Ending ending;
  int exit_status, signal;
  const char* how;
  bool interrupted;
};

TEST(TraceRecord, HowEachTraceEndedIsRecorded) {
  const RecordCase cases[] = {
      {"succeeds", {}, nullptr, Ending::Exited, 0, 0, "done", false},
      {"parse error",
       {{"ORVALIS_STANDIN_SAY", "File 'B.POV' line 2: Parse Error: No matching } in 'sphere'"},
        {"ORVALIS_STANDIN_STATUS", "1"}},
       nullptr,
       Ending::Exited,
       1,
       0,
       "povray exit status 1 - Parse Error at line 2",
       false},
      {"killed",
       {{"ORVALIS_STANDIN_KILL", "KILL"}},
       nullptr,
       Ending::Signalled,
       -1,
       SIGKILL,
       "killed by signal 9",
       false},
      // Ctrl-C typed reaches the tracer through its terminal as SIGINT, and the record says
      // it was typed: the run ends after it, whatever the tracer's exit status.
      {"catches SIGINT and exits 2",
       {{"ORVALIS_STANDIN_ON_INT", "2"}, {"ORVALIS_STANDIN_SLEEP", "30"}},
       "\x03",
       Ending::Exited,
       2,
       0,
       "povray exit status 2 - stopped by Ctrl-C",
       true},
      {"dies of SIGINT",
       {{"ORVALIS_STANDIN_SLEEP", "30"}},
       "\x03",
       Ending::Signalled,
       -1,
       SIGINT,
       "killed by signal 2 - stopped by Ctrl-C",
       true},
      // POV-Ray, done rendering, prints "received signal SIGINT" and exits 0.
      {"catches SIGINT and exits 0",
       {{"ORVALIS_STANDIN_ON_INT", "0"}, {"ORVALIS_STANDIN_SLEEP", "30"}},
       "\x03",
       Ending::Exited,
       0,
       0,
       "done",
       true},
      {"ignores SIGINT",
       {{"ORVALIS_STANDIN_IGNORE", "INT"}, {"ORVALIS_STANDIN_SLEEP", "0.5"}},
       "\x03",
       Ending::Exited,
       0,
       0,
       "done",
       true},
      // POV-Ray's display switches its terminal's signal keys off: Ctrl-C is sent as SIGINT
      // all the same, so it stops the tracer rather than leaving it to render to the end.
      {"signal keys off",
       {{"ORVALIS_STANDIN_STTY", "-isig"},
        {"ORVALIS_STANDIN_ON_INT", "2"},
        {"ORVALIS_STANDIN_SLEEP", "30"}},
       "\x03",
       Ending::Exited,
       2,
       0,
       "povray exit status 2 - stopped by Ctrl-C",
       true},
      {"exits 2 untouched",
       {{"ORVALIS_STANDIN_STATUS", "2"}},
       nullptr,
       Ending::Exited,
       2,
       0,
       "povray exit status 2 - interrupted",
       true},
  };
  for (const RecordCase& c : cases) {
    Env env = c.env;
    if (c.typed) env.emplace_back("ORVALIS_STANDIN_SAY", "ready");
    StandInRun stand_in(env);
    Typed typed;
    const int out = open((stand_in.dir() / "terminal").c_str(), O_WRONLY | O_CREAT, 0600);
    RelayRunner runner(typed.read_end, out);
    std::thread typist([&] {
      if (c.typed) {
        // Its line comes once its terminal and its traps are set.
        while (fs::file_size(stand_in.dir() / "terminal") == 0) std::this_thread::sleep_for(5ms);
        ssize_t n = write(typed.write_end, c.typed, std::strlen(c.typed));
        (void)n;
      }
      typed.close_writing();
    });
    const Request request{{{"B.POV", quick_trace_command("B.POV")}}, Dialect::Other, "", ""};
    const TraceRecord record = run_job(request.jobs[0], request, runner);
    typist.join();
    close(out);
    EXPECT_EQ(record.ending, c.ending) << c.what;
    EXPECT_EQ(record.exit_status, c.exit_status) << c.what;
    EXPECT_EQ(record.signal, c.signal) << c.what;
    EXPECT_EQ(how_it_ended(record), c.how) << c.what;
    EXPECT_EQ(interrupted(record), c.interrupted) << c.what;
    EXPECT_EQ(record.interrupt_typed, c.typed != nullptr) << c.what;
    EXPECT_LT(record.duration, 10s) << c.what;
    EXPECT_EQ(record.scene, "B.POV");
    EXPECT_EQ(record.argv, arguments(quick_trace_command("B.POV")));
    if (c.env.size() == 2 && c.env[0].first == "ORVALIS_STANDIN_SAY") {
      EXPECT_EQ(record.output, "File 'B.POV' line 2: Parse Error: No matching } in 'sphere'\r\n");
      std::ifstream shown(stand_in.dir() / "terminal", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shown), {}), record.output)
          << "the user saw it as it came";
    }
  }
}

// A tracer that prints without end keeps only its last MiB in the record, while the user's
// terminal gets every byte.
TEST(TraceRecord, OutputIsCappedToItsLastMegabyte) {
  StandInRun stand_in(Env{{"ORVALIS_STANDIN_BYTES", "5000000"}});
  const int out = open((stand_in.dir() / "terminal").c_str(), O_WRONLY | O_CREAT, 0600);
  const RunResult result = run_command({"povray", "+iBIG.POV"}, {.in_fd = -1, .out_fd = out});
  close(out);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.output_truncated);
  ASSERT_EQ(result.output.size(), kOutputCap);
  EXPECT_TRUE(result.output.ends_with("y\r\ny\r\n"));
  // The terminal turns each line end into CR LF: 2.5 million lines of "y".
  EXPECT_EQ(fs::file_size(stand_in.dir() / "terminal"), 7'500'000u);
}

volatile sig_atomic_t g_end = 0;
void note_end(int sig) { g_end = sig; }

// An end signal the caller gets while the tracer runs is passed on to the tracer's process
// group; one that ignores it is killed when the grace is over.
TEST(TraceRecord, AnEndSignalIsPassedOnAndAnIgnoringTracerKilled) {
  struct sigaction noting {
  }, previous{};
  noting.sa_handler = note_end;
  sigemptyset(&noting.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &noting, &previous), 0);
  struct Case {
    const char* script;
    int signal;
  };
  for (const Case& c : {Case{"kill -TERM $PPID; sleep 30", SIGTERM},
                        Case{"trap '' TERM; kill -TERM $PPID; sleep 30", SIGKILL}}) {
    g_end = 0;
    RelayOptions options{.in_fd = -1, .out_fd = -1};
    options.end_signal = [] { return static_cast<int>(g_end); };
    options.grace = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run_command({"sh", "-c", c.script}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.script;
    EXPECT_EQ(result.passed_on, SIGTERM) << c.script;
    EXPECT_EQ(result.signal, c.signal) << c.script;
  }
  sigaction(SIGTERM, &previous, nullptr);
}

// Ctrl-Z typed while the tracer runs stops the tracer's whole process group while the
// caller is stopped, and continues it afterwards; the key itself never reaches the tracer.
// The fault this prevents: Ctrl-Z lost, since the tracer's own session is one the kernel
// does not stop for it.
TEST(TraceRecord, CtrlZStopsTheTracersGroupWhileTheCallerIsStopped) {
  StandInRun dir(Env{});
  Typed typed;
  const std::string out_path = (dir.dir() / "terminal").string();
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  RelayOptions options{.in_fd = typed.read_end, .out_fd = out};
  int stops = 0;
  std::string states;
  pid_t tracer = -1;
  options.stop_self = [&] {
    ++stops;
    // The tracer and the sleep it started, both of its process group.
    std::ifstream pid_file(dir.dir() / "pids");
    pid_t sleeper = -1;
    pid_file >> tracer >> sleeper;
    auto state = [](pid_t pid) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const std::size_t paren = text.rfind(')');
      return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
    };
    // A stop takes effect a moment after it is sent.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((state(tracer) != 'T' || state(sleeper) != 'T') &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    states = {state(tracer), state(sleeper)};
  };
  std::thread typist([&] {
    while (fs::file_size(out_path) == 0) std::this_thread::sleep_for(5ms);
    const char keys[] =
        "a\x1a"
        "b\n";
    ssize_t n = write(typed.write_end, keys, sizeof keys - 1);
    (void)n;
    typed.close_writing();
  });
  const RunResult result = run_command({"sh", "-c",
                                        "sleep 30 & echo $$ $! >pids; echo ready; read -r line; "
                                        "kill $!; printf 'got:%s' \"$line\" | "
                                        "od -An -c"},
                                       options);
  typist.join();
  close(out);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(states, "TT") << "the tracer and its child, stopped";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.output.find("g   o   t   :   a   b"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("032"), std::string::npos) << "Ctrl-Z reached the tracer";
}

// The user's window size reaches the tracer's terminal at the start and at each change, and
// the user's terminal is given back in exactly the modes it had.
TEST(TraceRecord, WindowSizeChangesArePassedOn) {
  int user_master = -1, user_slave = -1;
  winsize size{30, 100, 0, 0};
  ASSERT_EQ(openpty(&user_master, &user_slave, nullptr, nullptr, &size), 0);
  std::thread resizer([&] {
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &winch, nullptr);  // the relay's thread is the one to hear it
    std::this_thread::sleep_for(200ms);
    winsize bigger{40, 120, 0, 0};
    ioctl(user_slave, TIOCSWINSZ, &bigger);
    kill(getpid(), SIGWINCH);
  });
  termios before{}, after{};
  tcgetattr(user_slave, &before);
  const int out = open("/dev/null", O_WRONLY);
  const RunResult result = run_command({"sh", "-c", "stty size; sleep 0.6; stty size"},
                                       {.in_fd = user_slave, .out_fd = out});
  resizer.join();
  close(out);
  tcgetattr(user_slave, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the terminal's modes are back";
  close(user_master);
  close(user_slave);
  EXPECT_EQ(result.output, "30 100\r\n40 120\r\n");
}

// The picture a command leaves: the one it names, or the tracer's default.
TEST(TraceRecord, ThePictureFileFollowsTheArguments) {
  const struct {
    std::vector<std::string> args;
    const char* picture;
  } cases[] = {
      {{"povray", "+iSCENE.POV", "+d03", "+f", "+q0"}, "SCENE.png"},
      {{"povray", "+iSCENE.POV", "+oSCENE.tga", "+ft"}, "SCENE.tga"},
      {{"povray", "+iSCENE.POV", "+oSCENE.ppm", "+fp"}, "SCENE.ppm"},
      {{"povray", "+iSCENE.POV", "-f", "-d"}, ""},
      {{"povray", "+i\"my ball.pov\"", "+o\"my ball.tga\"", "+ft"}, "my ball.tga"},
      {{"povray", "+i\"my ball.pov\"", "+f"}, "my ball.png"},
      {{"povray", "+iscenes/deep.scene.pov", "+fp"}, "deep.scene.ppm"},
      {{"povray", "+iNOEXT", "+f"}, "NOEXT.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_file(c.args), c.picture) << c.args[1];
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

TEST(TraceRecord, PictureSizesComeFromTheHeaders) {
  StandInRun dir(Env{});
  const std::string png = "\x89PNG\r\n\x1a\n" + bytes({0, 0, 0, 13}) + "IHDR" +
                          bytes({0, 0, 1, 64, 0, 0, 0, 240}) + bytes({8, 2, 0, 0, 0});
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 0x80, tga[13] = 2, tga[14] = 0xe0, tga[15] = 1;  // 640 x 480
  std::string bmp = "BM" + std::string(16, '\0') + bytes({32, 0, 0, 0}) +
                    bytes({0xe8, 0xff, 0xff, 0xff}) + std::string(8, '\0');  // 32 x -24
  const struct {
    const char* name;
    std::string head;
    std::optional<PictureSize> size;
  } cases[] = {
      {"a.png", png, PictureSize{320, 240}},
      {"a.tga", tga, PictureSize{640, 480}},
      {"a.bmp", bmp, PictureSize{32, 24}},
      {"a.ppm", "P6\n# made by a tracer\n80 60\n255\n", PictureSize{80, 60}},
      {"a.pgm", "P5 7 9 255 ", PictureSize{7, 9}},
      {"not.tga.txt", tga, std::nullopt},  // Targa is told by its name
      {"short.png", "\x89PNG", std::nullopt},
      {"empty.png", "", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ofstream(c.name, std::ios::binary) << c.head;
    EXPECT_EQ(picture_size(c.name), c.size) << c.name;
  }
  EXPECT_EQ(picture_size("missing.png"), std::nullopt);

  // The record says whether the picture now exists, its size and its dimensions.
  RelayRunner runner(-1, -1);
  const Request request{{{"a.pov", quick_trace_command("a.pov")}}, Dialect::Other, "", ""};
  const TraceRecord record = run_job(request.jobs[0], request, runner);
  EXPECT_EQ(record.output_file, "a.png");
  EXPECT_TRUE(record.output_exists);
  EXPECT_EQ(record.output_size, png.size());
  EXPECT_EQ(record.image_width, 320);
  EXPECT_EQ(record.image_height, 240);
  const TraceRecord none = not_started({"b.pov", quick_trace_command("b.pov")}, request, "why");
  EXPECT_EQ(none.output_file, "b.png");
  EXPECT_FALSE(none.output_exists);
  EXPECT_EQ(how_it_ended(none), "not started - why");
}

// A runner whose "trace" does something to the picture file in this process.
class FileRunner : public CommandRunner {
 public:
  explicit FileRunner(std::function<void()> work) : work_(std::move(work)) {}
  RunResult run(const std::vector<std::string>&) override {
    if (work_) work_();
    return {true, 1, 0, ""};
  }
  std::string version_answer() override { return {}; }
  void announce(std::string_view) override {}

 private:
  std::function<void()> work_;
};

// Sets a file's modification time to a whole second and nanoseconds of 2001.
void set_mtime(const std::string& path, long nanoseconds) {
  const timespec times[2] = {{981173106, 0}, {981173106, nanoseconds}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A picture is the trace's only when the trace wrote it: an earlier run's file that is the
// same afterwards is not, whatever changed on it (its contents, its size, its inode, its
// time to the nanosecond) makes it so. The fault this prevents: a failed or skipped scene
// presenting the picture an earlier run left as its own.
TEST(TraceRecord, APictureIsTheTracesOnlyWhenTheTraceWroteIt) {
  StandInRun dir(Env{});
  const std::string old_picture = "0123456789";
  auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  const struct {
    const char* what;
    bool old_on_disk;
    std::function<void()> trace;
    bool written, exists;
  } cases[] = {
      {"writes where nothing was", false, [&] { write("a.png", "new"); }, true, true},
      {"leaves nothing", false, {}, false, false},
      {"leaves the old one", true, {}, false, true},
      {"removes the old one", true, [] { fs::remove("a.png"); }, false, false},
      {"rewrites it in place, same size", true,
       [&] {
         write("a.png", "9876543210");
         set_mtime("a.png", 1);
       },
       true, true},
      {"replaces it, its size and time kept", true,
       [&] {
         write("b.png", old_picture);
         set_mtime("b.png", 0);
         fs::rename("b.png", "a.png");
       },
       true, true},
      {"appends, its time kept", true,
       [&] {
         std::ofstream("a.png", std::ios::binary | std::ios::app) << "x";
         set_mtime("a.png", 0);
       },
       true, true},
  };
  const Request request{{{"a.pov", quick_trace_command("a.pov")}}, Dialect::Other, "", ""};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("a.png");
    if (c.old_on_disk) {
      write("a.png", old_picture);
      set_mtime("a.png", 0);
    }
    FileRunner runner(c.trace);
    const TraceRecord record = run_job(request.jobs[0], request, runner);
    EXPECT_EQ(record.output_file, "a.png");
    EXPECT_EQ(record.output_written, c.written);
    EXPECT_EQ(record.output_exists, c.exists);
    EXPECT_EQ(record.output_before.exists, c.old_on_disk);
    EXPECT_EQ(record.output_after, file_identity("a.png"));
    if (c.old_on_disk && c.exists && !c.written) {
      EXPECT_EQ(record.output_after.mtime(), std::chrono::system_clock::from_time_t(981173106));
    }
  }
  // A scene that never ran wrote nothing, though its picture may be there.
  for (const bool old_on_disk : {false, true}) {
    fs::remove("a.png");
    if (old_on_disk) write("a.png", old_picture);
    const TraceRecord skipped = not_started(request.jobs[0], request, "stopped");
    EXPECT_FALSE(skipped.output_written);
    EXPECT_EQ(skipped.output_exists, old_on_disk);
  }
  // A directory of the picture's name is no picture.
  fs::remove("a.png");
  fs::create_directory("a.png");
  EXPECT_FALSE(file_identity("a.png").exists);
  FileRunner nothing(nullptr);
  EXPECT_FALSE(run_job(request.jobs[0], request, nothing).output_exists);
}

// The record keeps the library directories as the tracer got them, without the quotes the
// dialect put round a name with a blank: TRACE RESULTS looks for the named files there.
TEST(TraceRecord, KeepsTheLibraryDirectoriesWithoutTheirQuotes) {
  const Request request{{{"a.pov", quick_trace_command("a.pov")}},
                        Dialect::PovRay3,
                        "/usr/share/my includes",
                        "scenes"};
  const TraceRecord none = not_started(request.jobs[0], request, "why");
  EXPECT_NE(std::find(none.argv.begin(), none.argv.end(), "+l\"/usr/share/my includes\""),
            none.argv.end());
  EXPECT_EQ(none.library_dirs, (std::vector<std::string>{"/usr/share/my includes", "scenes"}));
}

}  // namespace
}  // namespace orv::trace
