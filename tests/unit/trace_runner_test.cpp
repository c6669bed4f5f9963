#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../stand-in/standin_log.h"
#include "scratch_dir.h"
#include "screen/terminal_modes.h"
#include "trace/command.h"
#include "trace/dialect.h"
#include "trace/profile.h"
#include "trace/runner.h"

namespace orv::trace {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::ScratchDir;

// Taken at start, before any test changes the working directory.
const fs::path kStandInDir =
    fs::absolute(fs::path(__FILE__)).parent_path().parent_path() / "stand-in";

// Sets an environment variable (nullptr: unsets it) until the end of scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The stand-in tracer first on PATH, logging into the working directory.
struct StandInOnPath {
  ScopedEnv path{"PATH", (kStandInDir.string() + ":" + std::getenv("PATH")).c_str()};
  ScopedEnv log{"ORVALIS_STANDIN_LOG", "povray-args.log"};
  ScopedEnv status{"ORVALIS_STANDIN_STATUS", nullptr};
  ScopedEnv version{"ORVALIS_STANDIN_VERSION", nullptr};
};

struct StatusCase {
  Args argv;
  int exit_status;
  int signal;
};

TEST(TraceRunner, ReportsHowTheProgramEnded) {
  const StatusCase cases[] = {
      {{"/bin/true"}, 0, 0},
      {{"/bin/false"}, 1, 0},
      {{"false"}, 1, 0},  // looked up on PATH
      {{"sh", "-c", "exit 7"}, 7, 0},
      {{"sh", "-c", "kill -TERM $$"}, -1, SIGTERM},
  };
  for (const StatusCase& c : cases) {
    const RunResult result = run_command(c.argv);
    EXPECT_TRUE(result.started) << c.argv.back();
    EXPECT_EQ(result.exit_status, c.exit_status) << c.argv.back();
    EXPECT_EQ(result.signal, c.signal) << c.argv.back();
    EXPECT_EQ(result.error, "") << c.argv.back();
  }
}

TEST(TraceRunner, MissingProgramIsReportedNotStarted) {
  ScratchDir empty;  // a PATH with nothing on it
  ScopedEnv path("PATH", empty.path().c_str());
  const RunResult result = run_command({"povray", "+iSCENE.POV"});
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.error, "Cannot start povray: No such file or directory");

  EXPECT_FALSE(run_command({}).started);
}

TEST(TraceRunner, MetacharactersReachTheTracerAsOneArgument) {
  ScratchDir dir;
  StandInOnPath stand_in;
  const char* nasty = "A; touch pwned $(touch pwned2) `touch pwned3` 'q' \"d\" b\nc.POV";
  PanelValues values;
  values.out_fmt = "t  Targa";
  values.clk = "1 | touch pwned4";
  const Args args = arguments(full_trace_command(values, nasty));

  const RunResult result = run_command(args);
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exit_status, 0);

  const auto runs = standin::read_log("povray-args.log");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], Args(args.begin() + 1, args.end()));
  EXPECT_EQ(runs[0][0], std::string("+i") + nasty);
  EXPECT_EQ(dir.entries(), Args{"povray-args.log"});  // nothing else was run
}

TEST(TraceRunner, StandInExitStatusComesBack) {
  ScratchDir dir;
  StandInOnPath stand_in;
  ScopedEnv status("ORVALIS_STANDIN_STATUS", "3");
  const RunResult result = run_command(arguments(quick_trace_command("SCENE.POV")));
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(standin::read_log("povray-args.log").size(), 1u);
}

int g_caught = 0;
void count_signal(int) { ++g_caught; }

TEST(TraceRunner, InterruptsStopTheChildNotTheCaller) {
  for (int sig : {SIGINT, SIGQUIT}) {
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = count_signal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(sig, &counting, &previous), 0);
    g_caught = 0;

    // The child signals its parent (ignored meanwhile), then itself (at its
    // default, so it ends), as Ctrl-C reaches both on a terminal.
    const std::string name = sig == SIGINT ? "INT" : "QUIT";
    const RunResult result =
        run_command({"sh", "-c", "kill -" + name + " $PPID; kill -" + name + " $$; exit 9"});
    EXPECT_EQ(g_caught, 0) << name;
    EXPECT_EQ(result.signal, sig) << name;

    struct sigaction after {};
    sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, count_signal) << name;  // the caller's handler is back
    raise(sig);
    EXPECT_EQ(g_caught, 1) << name;
    sigaction(sig, &previous, nullptr);
  }
}

TEST(TraceRunner, CaptureMergesOutputAndReadsNothing) {
  // cat would wait for the terminal if standard input were not /dev/null.
  const auto out = capture_output({"sh", "-c", "echo out; echo err >&2; cat; echo done"},
                                  std::chrono::seconds(10));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "out\nerr\ndone\n");
  EXPECT_FALSE(capture_output({"orvalis-no-such-program"}, std::chrono::seconds(1)).has_value());
}

TEST(TraceRunner, CaptureGivesUpOnAProgramThatHangs) {
  const Args hangs[] = {
      {"sh", "-c", "echo partial; sleep 30; echo late"},  // output still open
      {"sh", "-c", "exec >/dev/null 2>&1; sleep 30"},     // output closed, still running
  };
  for (const Args& argv : hangs) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(capture_output(argv, std::chrono::milliseconds(300)).has_value()) << argv[2];
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << argv[2];
  }
}

volatile sig_atomic_t g_asked_to_end = 0;
void note_ask(int) { g_asked_to_end = 1; }

// The version question gives up at once when the program is asked to end meanwhile,
// instead of waiting out its timeout.
TEST(TraceRunner, CaptureGivesUpWhenAskedToEnd) {
  struct sigaction noting {
  }, previous{};
  noting.sa_handler = note_ask;
  sigemptyset(&noting.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &noting, &previous), 0);
  for (const char* script :
       {"kill -USR1 $PPID; sleep 30", "exec >/dev/null; kill -USR1 $PPID; sleep 30"}) {
    g_asked_to_end = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(capture_output({"sh", "-c", script}, std::chrono::seconds(20),
                                [] { return g_asked_to_end != 0; })
                     .has_value())
        << script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << script;
  }
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST(TraceRunner, StandInAnswersAsAnotherTracer) {
  ScratchDir dir;
  StandInOnPath stand_in;
  SystemRunner runner;
  EXPECT_EQ(runner.version_answer(), "Stand-in tracer 1.0\n");
  EXPECT_EQ(TracerProbe(runner).dialect(), Dialect::Other);

  ScopedEnv version("ORVALIS_STANDIN_VERSION", "POV-Ray 3.7.0.10");
  EXPECT_EQ(TracerProbe(runner).dialect(), Dialect::PovRay3);
  EXPECT_TRUE(standin::read_log("povray-args.log").empty());  // version questions are not runs
}

// Sends this process's standard output and error to a file until the end of
// scope, so the tracer's report does not fill the test log.
class OutputToFile {
 public:
  explicit OutputToFile(const fs::path& file) {
    std::fflush(nullptr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~OutputToFile() {
    std::fflush(nullptr);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
  }

 private:
  int saved_out_;
  int saved_err_;
};

constexpr const char* kTinyScene = R"(#version 3.7;
global_settings { assumed_gamma 1.0 }
camera { location <0, 1, -4> look_at <0, 0, 0> }
light_source { <5, 5, -5> color rgb 1 }
sphere { <0, 0, 0>, 1 pigment { color rgb <1, 0, 0> } }
)";

class TraceRealTracer : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/povray", X_OK) != 0)
      GTEST_SKIP() << "povray is not installed (/usr/bin/povray)";
    std::ofstream(dir_.path() / "TINY.POV") << kTinyScene;
  }

  // Where the image went: its size, or -1 when there is none.
  std::intmax_t size_of(const char* name) const {
    std::error_code ec;
    auto size = fs::file_size(dir_.path() / name, ec);
    return ec ? -1 : static_cast<std::intmax_t>(size);
  }

  ScratchDir dir_;
  ScopedEnv path_{"PATH", "/usr/bin:/bin"};  // the real tracer, not a stand-in
  ScopedEnv display_{"DISPLAY", nullptr};
  // The terminal the panel runs in: POV-Ray's text display needs one it knows, and a test
  // run (CI, a chroot) may have no TERM at all.
  ScopedEnv term_{"TERM", "xterm-256color"};
  SystemRunner runner_;
};

struct ImageCase {
  const char* out_fmt;
  const char* image;  // nullptr: no image at all
};

TEST_F(TraceRealTracer, FullTraceWritesItsImage) {
  ASSERT_EQ(TracerProbe(runner_).dialect(), Dialect::PovRay3);
  const ImageCase cases[] = {{"t  Targa", "TINY.tga"},
                             {"d  Dump", "TINY.ppm"},
                             {"r  Raw", "TINY.ppm"},
                             {"0  No file", nullptr}};
  for (const ImageCase& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename() != "TINY.POV") fs::remove(entry.path());
    }
    PanelValues values;
    values.out_fmt = c.out_fmt;
    values.tr_wid = "32";
    values.tr_hgt = "24";
    values.aa = "0.3";
    values.jit = "1.0";
    values.rays = "3";
    values.buf = "30";
    values.bound = "25";
    const Args args = adapt(full_trace_command(values, "TINY.POV"), Dialect::PovRay3,
                            "/usr/share/povray-3.7/include", dir_.path().string());
    RunResult result;
    {
      OutputToFile quiet(dir_.path() / "trace.log");
      result = runner_.run(args);
    }
    EXPECT_TRUE(result.started) << c.out_fmt;
    EXPECT_EQ(result.exit_status, 0) << c.out_fmt;
    if (c.image) {
      EXPECT_GT(size_of(c.image), 0) << c.out_fmt;
    } else {
      EXPECT_EQ(dir_.entries(), (Args{"TINY.POV", "trace.log"})) << c.out_fmt;
    }
  }
}

// The quick trace has the display on; with no X display POV-Ray draws on its
// standard output, here a pipe rather than the terminal.
TEST_F(TraceRealTracer, QuickTraceWritesItsImage) {
  const Args args = adapt(quick_trace_command("TINY.POV"), Dialect::PovRay3, "", "");
  const auto out = capture_output(args, std::chrono::seconds(60));
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("POV-Ray finished"), std::string::npos) << *out;
  EXPECT_GT(size_of("TINY.png"), 0);
}

// POV-Ray folds its messages at 80 columns, so a scene in a folder with a long path has its
// "File '...' line 3: Parse Error" split over two lines (inside the path when it has no
// blank, before a blank when it has one). The fault this prevents: the failure warning
// losing "Parse Error at line 3", and TRACE RESULTS' link not finding the line.
TEST_F(TraceRealTracer, AFoldedParseErrorStillNamesItsFileAndLine) {
  const fs::path deep = dir_.path() / "a_folder_with_a_long_name_so_the_tracer_folds_its_lines";
  const fs::path blanks = dir_.path() / "a folder with blanks in it where the message folds";
  const std::string broken = "sphere { 0, 1\n pigment { color rgb 1 }\n foo\n";
  for (const fs::path& folder : {deep, blanks}) {
    SCOPED_TRACE(folder.filename().string());
    fs::create_directories(folder);
    std::ofstream(folder / "B.pov") << broken;
    const std::string name = (folder / "B.pov").string();
    const std::string input = name.find(' ') == std::string::npos ? name : '"' + name + '"';
    const auto out = capture_output({"povray", "-d", "-f", "+i" + input}, std::chrono::seconds(60));
    ASSERT_TRUE(out.has_value());
    const TracerProfile& tracer = profile(Dialect::PovRay3);
    EXPECT_EQ(tracer.error_summary(*out), "Parse Error at line 3") << *out;
    std::vector<std::string_view> lines;
    for (std::string_view rest = *out; !rest.empty();) {
      const std::size_t nl = rest.find('\n');
      lines.push_back(rest.substr(0, nl));
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    }
    std::optional<FoldedSceneLine> found;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) found = tracer.scene_line(lines, i);
    ASSERT_TRUE(found) << *out;
    EXPECT_EQ(found->at.file, name);
    EXPECT_EQ(found->at.line, 3);
    EXPECT_EQ(found->lines, 2u) << "the message is folded once";
  }
}

// Origin mode is switched off after a trace only where the tracer left it on, since
// switching it off moves the cursor home: the pause line after a trace was written on the
// top row, over the tracer's first lines. Where only the output's end was kept and it
// names no origin mode, the mode is not known and is switched off.
TEST(TraceRunnerModes, OriginModeIsResetOnlyWhereTheTracerLeftItOn) {
  const struct {
    const char* output;
    bool whole, left_on;
  } cases[] = {
      {"plain text\r\n", true, false},
      {"plain text\r\n", false, true},
      {"\033[?6h", true, true},
      {"\033[?6h text \033[?6l", true, false},
      {"\033[?6l text \033[?6h", true, true},
      {"\033[?1;6h", true, true},
      {"\033[?6;25l", false, false},
      {"\033[?60h\033[?16h\033[?1006h", true, false},
      {"\033[6h \033[?6", true, false},  // no private mode, and one cut off
      {"\033[?7l\033[?25l", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(screen::leaves_origin_mode(c.output, c.whole), c.left_on);
  }
  EXPECT_EQ(screen::kAfterChild.find("\033[?6l"), std::string_view::npos) << "no cursor move";
  EXPECT_NE(screen::kAfterChild.find("\033[?7h"), std::string_view::npos) << "autowrap on";
}

}  // namespace
}  // namespace orv::trace
