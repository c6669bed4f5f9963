/*
 * Checks how a composed tracer command becomes the argument list for one kind of tracer, how that
 * kind is told from the tracer's version answer, and which names are refused. The larger table
 * mostly starts from one fully filled set of panel values, changes a value or two, composes a
 * command and passes it through adapt(), so many expected lists are a shared list with arguments
 * taken out or added. For Dialect::Other the composed arguments must come through unchanged. The
 * shared lists are namespace-scope objects initialised in the order they are defined, so they have
 * to stay above the table that copies them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "trace/dialect.h"
#include "trace_values.h"

namespace orv::trace {
namespace {

using Args = std::vector<std::string>;

// Every value filled in and no buffer value: no rule but the one a case
// changes something for has anything to do.
PanelValues all_filled() {
  PanelValues v = worked_example();
  // The worked example leaves quality, start row, end row and clock empty, which would trigger the
  // rule for empty values in every case; these four lines fill them.
  v.qual = "9";
  v.st_row = "1";
  v.end_row = "480";
  v.clk = "0.5";
  // The worked example has "30" here. Emptied, it still composes to a bare "+b", so the POV-Ray 3
  // lists have a buffer argument to lose.
  v.buf = "";
  return v;
}

// One row: what to compose, for which tracer, with which library directories, and the full
// argument list that must come out.
struct DialectCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores; GoogleTest rejects other names.
  const char* name;
  // A function rather than a finished command, so composing happens inside the running test and
  // not while the table is initialised.
  std::function<Command()> command;
  Dialect dialect;
  // The include directory and, below it, the scene directory. For POV-Ray 3 each gives one "+l"
  // argument at the end, in this order; an empty string gives none.
  const char* inc;
  const char* pov;
  Args expected;
};

// Composes a full trace from all_filled() after the case has made its change, so a row states just
// what differs. The output name follows from the file name: "SCENE.POV" gives "+oSCENE.tga", and
// "AB", which has no extension, gives "+oAB.ppm" once raw output has become PPM.
Command full(std::function<void(PanelValues&)> change, const char* file = "SCENE.POV") {
  PanelValues v = all_filled();
  change(v);
  return full_trace_command(v, file);
}

// The arguments composed from all_filled() for the given input, output
// (nullptr: none) and file-type arguments; its buffer argument is a bare "+b".
Args filled_args(const char* input, const char* output, const char* type) {
  Args args{"povray", input};
  // A null output must be skipped here, since building a std::string from a null pointer is
  // undefined. The "No file" cases rely on this.
  if (output) args.push_back(output);
  args.push_back(type);
  // These stand in the order in which the command is composed. The tests compare whole vectors, so
  // an argument in the wrong place fails just as a missing one does.
  for (const char* a : {"+d10", "+w640", "+h480", "-c", "-p", "-x", "+mv2.0", "-v", "+q9", "+b",
                        "+sr1", "+er480", "+a0.3", "+j1.0", "+r3", "+mb25", "+k0.5"}) {
    args.push_back(a);
  }
  return args;
}

// Puts "+mv1.0" directly before "-v", the place "+mv2.0" has in the composed list. The list passed
// in must contain "-v"; otherwise the new argument would land at the end.
Args with_compatibility_one(Args args) {
  auto verbose = std::find(args.begin(), args.end(), "-v");
  args.insert(verbose, "+mv1.0");
  return args;
}

// Removes every argument equal to the given text as a whole: "+b" takes out the bare buffer
// argument but leaves "+b30" or "+i+b30.POV" alone. Text that is not in the list changes nothing,
// so a misspelt option shows up as a failing comparison.
Args without(Args args, const std::string& arg) {
  std::erase(args, arg);
  return args;
}

// Appends in the order given, which matches where adapt() puts the library directories: after all
// the composed arguments.
Args plus(Args args, std::initializer_list<const char*> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The full list has 21 arguments: the program, input, output and type, then 17 options. The
// POV-Ray 3 list below drops two of them and has 19.
const Args kFilled = filled_args("+iSCENE.POV", "+oSCENE.tga", "+ft");
// POV-Ray 3 gets neither the buffer nor the "no compatibility" value.
const Args kFilledPov3 = without(without(kFilled, "+b"), "+mv2.0");

// The POV-Ray 3 arguments of all_filled() with the given input, output and type.
Args ppm_args(const char* input, const char* output, const char* type = "+fp") {
  // The default type suits the dump and raw cases. Cases that keep Targa pass "+ft", and those
  // without an output file pass a null output with "-f".
  return without(without(filled_args(input, output, type), "+b"), "+mv2.0");
}

// Rows are grouped by the rule they exercise. Most change one thing, so a failure points at one
// rule; the first two run the worked example through both dialects and show several rules acting
// together. There the same command loses "+mv2.0", "+q", "+b30", "+sr", "+er" and "+k" for POV-Ray
// 3 and gains two "+l" arguments.
const DialectCase kDialectCases[] = {
    {"OtherDialectRunsTheCommandAsComposed",
     [] { return full_trace_command(worked_example(), "SCENE.POV"); },
     Dialect::Other,
     "/inc",
     "/scenes",
     {"povray", "+iSCENE.POV", "+oSCENE.tga", "+ft",    "+d10", "+w640", "+h480",
      "-c",     "-p",          "-x",          "+mv2.0", "-v",   "+q",    "+b30",
      "+sr",    "+er",         "+a0.3",       "+j1.0",  "+r3",  "+mb25", "+k"}},
    {"WorkedExampleAsPovRay3Runs",
     [] { return full_trace_command(worked_example(), "SCENE.POV"); },
     Dialect::PovRay3,
     "/inc",
     "/scenes",
     {"povray", "+iSCENE.POV", "+oSCENE.tga", "+ft", "+d10", "+w640", "+h480", "-c", "-p", "-x",
      "-v", "+a0.3", "+j1.0", "+r3", "+mb25", "+l/inc", "+l/scenes"}},
    {"NothingToAdaptButTheBuffer", [] { return full([](PanelValues&) {}); }, Dialect::PovRay3, "",
     "", kFilledPov3},
    // Rule 1: the buffer piece goes, found by its role.
    {"BufferWithValueLeftOut", [] { return full([](PanelValues& v) { v.buf = "30"; }); },
     Dialect::PovRay3, "", "", kFilledPov3},
    {"FileNamedLikeTheBufferStays",
     [] { return full([](PanelValues& v) { v.buf = "30"; }, "+b30.POV"); }, Dialect::PovRay3, "",
     "", ppm_args("+i+b30.POV", "+o+b30.tga", "+ft")},
    // Rule 2: each option that needs a value, left empty.
    {"EmptyWidthLeftOut", [] { return full([](PanelValues& v) { v.tr_wid = ""; }); },
     Dialect::PovRay3, "", "", without(kFilledPov3, "+w640")},
    {"EmptyHeightLeftOut", [] { return full([](PanelValues& v) { v.tr_hgt = ""; }); },
     Dialect::PovRay3, "", "", without(kFilledPov3, "+h480")},
    {"EmptyRaysLeftOut", [] { return full([](PanelValues& v) { v.rays = ""; }); }, Dialect::PovRay3,
     "", "", without(kFilledPov3, "+r3")},
    {"EmptyQualityLeftOut", [] { return full([](PanelValues& v) { v.qual = ""; }); },
     Dialect::PovRay3, "", "", without(kFilledPov3, "+q9")},
    {"EmptyStartRowLeftOut", [] { return full([](PanelValues& v) { v.st_row = ""; }); },
     Dialect::PovRay3, "", "", without(kFilledPov3, "+sr1")},
    {"EmptyEndRowLeftOut", [] { return full([](PanelValues& v) { v.end_row = ""; }); },
     Dialect::PovRay3, "", "", without(kFilledPov3, "+er480")},
    {"EmptyClockLeftOut", [] { return full([](PanelValues& v) { v.clk = ""; }); }, Dialect::PovRay3,
     "", "", without(kFilledPov3, "+k0.5")},
    {"EmptyCompatibilityLeftOut",
     [] {
       // Built by hand because the composed commands in this table always carry a compatibility
       // value, 1.0 or 2.0. Each piece ends in a blank that must not reach the argument: "+k1 "
       // comes out as "+k1", while "+mv " has no value and disappears.
       return Command{
           {{Role::Program, "povray "}, {Role::Compatibility, "+mv "}, {Role::Clock, "+k1 "}}};
     },
     Dialect::PovRay3,
     "",
     "",
     {"povray", "+k1"}},
    {"EmptyAntialiasJitterBoundsStay",
     [] { return full([](PanelValues& v) { v.aa = v.jit = v.bound = ""; }); },
     Dialect::PovRay3,
     "",
     "",
     {"povray", "+iSCENE.POV", "+oSCENE.tga", "+ft", "+d10", "+w640", "+h480", "-c", "-p", "-x",
      "-v", "+q9", "+sr1", "+er480", "+a", "+j", "+r3", "+mb", "+k0.5"}},
    {"EmptyDisplayValuesStay",
     [] { return full([](PanelValues& v) { v.dis_card = v.pal_type = ""; }); },
     Dialect::PovRay3,
     "",
     "",
     {"povray", "+iSCENE.POV", "+oSCENE.tga", "+ft", "+d", "+w640", "+h480", "-c", "-p", "-x", "-v",
      "+q9", "+sr1", "+er480", "+a0.3", "+j1.0", "+r3", "+mb25", "+k0.5"}},
    // Rule 3: dump and raw become PPM, the output name too.
    {"DumpBecomesPpm", [] { return full([](PanelValues& v) { v.out_fmt = "d  Dump"; }); },
     Dialect::PovRay3, "", "", ppm_args("+iSCENE.POV", "+oSCENE.ppm")},
    {"RawBecomesPpm", [] { return full([](PanelValues& v) { v.out_fmt = "r  Raw"; }, "AB"); },
     Dialect::PovRay3, "", "", ppm_args("+iAB", "+oAB.ppm")},
    {"NoFileStaysNoFile", [] { return full([](PanelValues& v) { v.out_fmt = "0  No file"; }); },
     Dialect::PovRay3, "", "", ppm_args("+iSCENE.POV", nullptr, "-f")},
    // Rule 4: the library directories, each only when set.
    {"IncludeDirectoryOnly", [] { return full([](PanelValues&) {}); }, Dialect::PovRay3,
     "/usr/share/povray-3.7/include", "", plus(kFilledPov3, {"+l/usr/share/povray-3.7/include"})},
    {"SceneDirectoryOnly", [] { return full([](PanelValues&) {}); }, Dialect::PovRay3, "",
     "/home/me/scenes", plus(kFilledPov3, {"+l/home/me/scenes"})},
    // Rule 5: "no compatibility" is left out; compatibility with 1.0 stays.
    {"CompatibilityOneStays", [] { return full([](PanelValues& v) { v.ray1 = true; }); },
     Dialect::PovRay3, "", "", with_compatibility_one(kFilledPov3)},
    {"NoCompatibilityStaysForOthers", [] { return full([](PanelValues&) {}); }, Dialect::Other, "",
     "", kFilled},
    // Rule 6: a name POV-Ray 3 would split or cut goes in double quotes, as one argument.
    {"DirectoriesWithBlanksQuoted", [] { return full([](PanelValues&) {}); }, Dialect::PovRay3,
     "/my inc", "/my scenes", plus(kFilledPov3, {"+l\"/my inc\"", "+l\"/my scenes\""})},
    {"SceneNameWithABlankQuoted", [] { return full([](PanelValues&) {}, "my ball.pov"); },
     Dialect::PovRay3, "", "", ppm_args("+i\"my ball.pov\"", "+o\"my ball.tga\"", "+ft")},
    {"QuickTraceNameWithABlankQuoted",
     [] { return quick_trace_command("my ball.pov"); },
     Dialect::PovRay3,
     "",
     "",
     {"povray", "+i\"my ball.pov\"", "+d03", "+w80", "+h60", "+f", "+q0", "-a", "-j"}},
    {"NamesWithOptionSyntaxQuoted",
     [] { return full([](PanelValues& v) { v.out_fmt = "0  No file"; }, "a;b#c=d'e.pov"); },
     Dialect::PovRay3, "", "/x\ty",
     plus(ppm_args("+i\"a;b#c=d'e.pov\"", nullptr, "-f"), {"+l\"/x\ty\""})},
    {"PlainNamesStayUnquoted",
     [] { return full([](PanelValues& v) { v.out_fmt = "0  No file"; }, "a,b%c+d-e$f\\g.pov"); },
     Dialect::PovRay3, "", "", ppm_args("+ia,b%c+d-e$f\\g.pov", nullptr, "-f")},
    {"BlanksReachOthersUnquoted",
     [] { return quick_trace_command("my ball.pov"); },
     Dialect::Other,
     "",
     "",
     {"povray", "+imy ball.pov", "+d03", "+w80", "+h60", "+f", "+q0", "-a", "-j", "+b30"}},
    // The quick trace has roles too; a bare +f is fine for POV-Ray 3.
    {"QuickTraceAsPovRay3Runs",
     [] { return quick_trace_command("SCENE.POV"); },
     Dialect::PovRay3,
     "/inc",
     "",
     {"povray", "+iSCENE.POV", "+d03", "+w80", "+h60", "+f", "+q0", "-a", "-j", "+l/inc"}},
    {"QuickTraceAsComposedForOthers",
     [] { return quick_trace_command("SCENE.POV"); },
     Dialect::Other,
     "/inc",
     "/scenes",
     {"povray", "+iSCENE.POV", "+d03", "+w80", "+h60", "+f", "+q0", "-a", "-j", "+b30"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DialectCase. A failure then shows the case's name instead of raw bytes.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

class TraceDialect : public testing::TestWithParam<DialectCase> {};

// Compares the complete vector, so an extra, missing, reordered or wrongly quoted argument fails
// the case.
TEST_P(TraceDialect, AdaptsTheArguments) {
  const DialectCase& c = GetParam();
  EXPECT_EQ(adapt(c.command(), c.dialect, c.inc, c.pov), c.expected);
}

// The lambda puts the row's name into the test name, as in
// Trace/TraceDialect.AdaptsTheArguments/DumpBecomesPpm, so a single row can be selected with a
// filter.
INSTANTIATE_TEST_SUITE_P(Trace, TraceDialect, testing::ValuesIn(kDialectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One row per character POV-Ray 3 would read as the end of a name or as option syntax: a
// scene and a library directory holding it go to the tracer in double quotes, whole. And
// characters it takes as they are, which stay unquoted.
struct QuotingCase {
  const char* name;
  // The test puts it in the middle of a name, never first, because a leading blank is refused
  // outright instead of being quoted.
  char c;
  bool quoted;
};

// The double quote has no row, since a name holding one is refused. The backslash stays unquoted
// here because nothing else in the name needs quotes; together with a blank it would be refused.
const QuotingCase kQuotingCases[] = {
    {"Blank", ' ', true},           {"Tab", '\t', true},         {"LineFeed", '\n', true},
    {"CarriageReturn", '\r', true}, {"Semicolon", ';', true},    {"Hash", '#', true},
    {"Equals", '=', true},          {"Apostrophe", '\'', true},  {"Escape", '\x1b', true},
    {"ControlA", '\x01', true},     {"Delete", '\x7f', true},    {"Comma", ',', false},
    {"Percent", '%', false},        {"Plus", '+', false},        {"Dollar", '$', false},
    {"Ampersand", '&', false},      {"Parenthesis", '(', false}, {"Bar", '|', false},
    {"Asterisk", '*', false},       {"Question", '?', false},    {"Tilde", '~', false},
    {"Backslash", '\\', false},
};

class TraceDialectQuoting : public testing::TestWithParam<QuotingCase> {};

// Uses the short quick trace so that the two names sit at known places: the scene second, the
// directory last. For the semicolon row the tracer must get +i"a;b.pov" and +l"/x;y", each as one
// argument.
TEST_P(TraceDialectQuoting, QuotesExactlyTheNamesThatNeedIt) {
  const QuotingCase& c = GetParam();
  const std::string scene = std::string("a") + c.c + "b.pov";
  const std::string dir = std::string("/x") + c.c + "y";
  const auto in_quotes = [&](const std::string& v) { return c.quoted ? "\"" + v + "\"" : v; };
  const Args args = adapt(quick_trace_command(scene), Dialect::PovRay3, "", dir);
  // Nine arguments are left of the quick trace once "+b30" is dropped, and the one directory set
  // makes ten. A name split in two would change the count. This has to be an ASSERT, because the
  // next lines index into the vector.
  ASSERT_EQ(args.size(), 10u);
  EXPECT_EQ(args[1], "+i" + in_quotes(scene));
  EXPECT_EQ(args.back(), "+l" + in_quotes(dir));
  // Ties the two functions together: a name that adapt() can pass on, quoted or not, must not also
  // be refused.
  EXPECT_FALSE(refused_name(quick_trace_command(scene), Dialect::PovRay3, "", dir).has_value())
      << "POV-Ray 3 reads the name " << (c.quoted ? "in quotes" : "as it is");
  // Any other tracer gets the name as composed, quotes or not.
  EXPECT_EQ(adapt(quick_trace_command(scene), Dialect::Other, "", dir)[1], "+i" + scene);
}

void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(EachCharacter, TraceDialectQuoting, testing::ValuesIn(kQuotingCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  // The whole answer, which may run over several lines.
  const char* output;
  Dialect dialect;
};

// The cases pin the rule down: some line must begin with "POV-Ray 3", and no further digit may
// follow the 3. A notice before that line does no harm, but leading blanks, "POV-Ray 30" or the
// same words in mid-sentence do not count.
TEST(TraceDialectVersion, RecognisesPovRay3Answers) {
  const VersionCase cases[] = {
      // What Debian's povray 3.7 prints when the user has no povray.conf.
      {"povray: cannot open the user configuration file /root/.povray/3.7/povray.conf: No such "
       "file or directory\nPOV-Ray 3.7.0.10.unofficial\n\nThis is an unofficial version compiled "
       "by:\n",
       Dialect::PovRay3},
      {"POV-Ray 3.7.0.10.unofficial\n", Dialect::PovRay3},
      {"POV-Ray 3.6.1\r\nCopyright\r\n", Dialect::PovRay3},
      {"POV-Ray 3", Dialect::PovRay3},
      {"Stand-in tracer 1.0\n", Dialect::Other},
      {"POV-Ray 4.0\n", Dialect::Other},
      {"POV-Ray 30\n", Dialect::Other},
      {"  POV-Ray 3.7\n", Dialect::Other},
      {"warning: this is not POV-Ray 3.7\n", Dialect::Other},
      {"", Dialect::Other},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(classify_version_answer(c.output), c.dialect) << c.output;
  }
}

// Stands in for the real runner: starts no process, gives a fixed version answer and counts how
// often it was asked.
class CountingRunner : public CommandRunner {
 public:
  explicit CountingRunner(std::string answer) : answer_(std::move(answer)) {}
  // Reports a trace that started and ended with status 0; the probe tests do not depend on it.
  RunResult run(const std::vector<std::string>&) override { return {true, 0, 0, {}}; }
  std::string version_answer() override {
    ++asked;
    return answer_;
  }
  // Public so that a test can read it from the runner after the probe has used that same object.
  int asked = 0;

 private:
  std::string answer_;
};

// The second dialect() call must come from what the probe remembers. An empty answer counts as an
// answer, so the probe cannot take an empty string to mean that it has not asked yet.
TEST(TraceDialectVersion, ProbeAsksOncePerRunWhateverTheAnswer) {
  CountingRunner pov("POV-Ray 3.7.0.10\n");
  TracerProbe probe(pov);
  EXPECT_EQ(probe.dialect(), Dialect::PovRay3);
  EXPECT_EQ(probe.dialect(), Dialect::PovRay3);
  EXPECT_EQ(pov.asked, 1);

  // No answer (a stand-in that prints nothing, or one that hung and was killed) is asked
  // once too: it would otherwise cost every trace of the run a question.
  CountingRunner silent("");
  TracerProbe other(silent);
  EXPECT_EQ(other.dialect(), Dialect::Other);
  EXPECT_EQ(other.dialect(), Dialect::Other);
  EXPECT_EQ(silent.asked, 1);
}

// One scene name and one scene directory, with the name that must be refused, if there is one.
struct RefusalCase {
  const char* scene;
  const char* pov_dir;
  Dialect dialect;
  const char* refused;  // nullptr: nothing refused
  // Null together with the field above, and then never read.
  const char* reason;
};

// Names POV-Ray 3.7 cannot read even quoted are refused before anything runs; what it can
// read quoted is not.
TEST(TraceDialectRefusal, NamesPovRay3CannotTakeAreRefused) {
  const RefusalCase cases[] = {
      {"my ball.pov", "/scenes", Dialect::PovRay3, nullptr, nullptr},
      {"a;b.pov", "/my scenes", Dialect::PovRay3, nullptr, nullptr},
      {"a\\b.pov", "/scenes", Dialect::PovRay3, nullptr, nullptr},
      {"a\"b.pov", "/scenes", Dialect::PovRay3, "a\"b.pov", "it holds a double quote"},
      {"my \"ball\".pov", "/scenes", Dialect::PovRay3, "my \"ball\".pov",
       "it holds a double quote"},
      {"caf\xc3\xa9.pov", "/scenes", Dialect::PovRay3, "caf\xc3\xa9.pov",
       "it holds a letter outside ASCII"},
      {" lead.pov", "/scenes", Dialect::PovRay3, " lead.pov", "it begins with a blank"},
      {"a b\\c.pov", "/scenes", Dialect::PovRay3, "a b\\c.pov",
       "it holds a backslash and needs quotes"},
      {"ball.pov", "/my \"scenes\"", Dialect::PovRay3, "/my \"scenes\"", "it holds a double quote"},
      // Another program gets every name exactly as composed.
      {"a\"b.pov", "/scenes", Dialect::Other, nullptr, nullptr},
  };
  for (const RefusalCase& c : cases) {
    // The include directory is a plain name in every row, so a refusal can only come from the
    // scene or the scene directory.
    const auto refusal = refused_name(quick_trace_command(c.scene), c.dialect, "/inc", c.pov_dir);
    if (!c.refused) {
      // The message reads the refusal, which is empty when all is well. That works because
      // GoogleTest evaluates the streamed text only after the check has failed.
      EXPECT_FALSE(refusal) << c.scene << ": " << refusal->name;
      continue;
    }
    // An ASSERT, since the lines below read through the optional, which must not be empty there.
    ASSERT_TRUE(refusal) << c.scene;
    // The name is reported as the user gave it, without "+i" or "+l" and without added quotes, so
    // that a warning can show it.
    EXPECT_EQ(refusal->name, c.refused);
    EXPECT_EQ(refusal->reason, c.reason);
  }
}

}  // namespace
}  // namespace orv::trace
