/*
 * Pins down how panel values and a work file name become the povray command line. A command is
 * held as a list of pieces, each with a role and its text; joining the texts gives the command as
 * one string, while turning the pieces into arguments gives one program argument for each. The
 * composition table starts every row from the same worked example, changes a few values and
 * compares the whole text. The tests after it check the pieces themselves, the fixed quick trace,
 * the split into arguments, the library path option and the reading of label captions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "trace/command.h"
#include "trace_values.h"

namespace orv::trace {
namespace {

// One row of the composition table: the change is made to a fresh worked example, which is then
// composed for the work file and must give exactly the text.
struct CompositionCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::function<void(PanelValues&)> change;
  const char* work_file;
  // The full text, blanks included: every piece ends in a blank, so the text does too.
  const char* text;
};

// For rows that vary only the work file name. A row can't leave its change empty, since the test
// calls it unconditionally and an empty std::function throws.
void no_change(PanelValues&) {}

// Texts are written out whole, so a row also shows that its change left the other options alone.
// The cost is that a new option or another default in the worked example has to be carried through
// nearly all rows.
const CompositionCase kCompositionCases[] = {
    {"WorkedExample", no_change, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    // Output type table.
    {"TypeXIsTarga", [](PanelValues& v) { v.out_fmt = "x  Default"; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"TypeDIsDump", [](PanelValues& v) { v.out_fmt = "d  Dump"; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.qrt +fd +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"TypeRIsRaw", [](PanelValues& v) { v.out_fmt = "r  Raw"; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.raw +fr +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"TypeZeroWritesNoFile", [](PanelValues& v) { v.out_fmt = "0  No file"; }, "SCENE.POV",
     "povray +iSCENE.POV -f +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 +j1.0 +r3 "
     "+mb25 +k "},
    {"TypeUpperCaseIsNotKnown", [](PanelValues& v) { v.out_fmt = "T  Targa"; }, "SCENE.POV",
     "povray +iSCENE.POV -f +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 +j1.0 +r3 "
     "+mb25 +k "},
    {"TypeEmptyWritesNoFile", [](PanelValues& v) { v.out_fmt = ""; }, "SCENE.POV",
     "povray +iSCENE.POV -f +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 +j1.0 +r3 "
     "+mb25 +k "},
    // Toggles: the worked example has them off (display on); each flipped.
    {"DisplayOff", [](PanelValues& v) { v.vis = false; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft -d +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"DisplayOnWithoutCardOrPalette",
     [](PanelValues& v) {
       // The digits of +d10 come from these two fields. With both empty a bare +d remains, which
       // still differs from the -d of a display switched off.
       v.dis_card = "";
       v.pal_type = "";
     },
     "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"ContinueOn", [](PanelValues& v) { v.con = true; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 +c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"PauseOn", [](PanelValues& v) { v.pause = true; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c +p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"HaltOn", [](PanelValues& v) { v.halt = true; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p +x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"CompatibilityOn", [](PanelValues& v) { v.ray1 = true; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv1.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"VerboseOn",
     [](PanelValues& v) {
       // The display goes off here and stays on in AllTogglesOn; between them the rows show that
       // +v follows its own toggle whatever the display does.
       v.verb = true;
       v.vis = false;
     },
     "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft -d +w640 +h480 -c -p -x +mv2.0 +v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"AllTogglesOn", [](PanelValues& v) { v.con = v.pause = v.halt = v.ray1 = v.verb = true; },
     "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 +c +p +x +mv1.0 +v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    // "Off", exactly, switches antialias, jitter and bounding boxes off.
    {"OffSwitchesOff", [](PanelValues& v) { v.aa = v.jit = v.bound = "Off"; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er -a -j "
     "+r3 -mb +k "},
    {"OffInOtherCaseIsAValue",
     [](PanelValues& v) {
       // Only the exact word switches an option off, so these pass through as values. "Off " gives
       // "+mbOff " plus the piece's own blank, hence two blanks before +k.
       v.aa = "off";
       v.jit = "OFF";
       v.bound = "Off ";
     },
     "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +aoff "
     "+jOFF +r3 +mbOff  +k "},
    {"EmptyIsAValueToo", [](PanelValues& v) { v.aa = v.jit = v.bound = ""; }, "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a +j "
     "+r3 +mb +k "},
    // Values go in as typed, trailing blanks and all.
    {"ValuesAsTyped",
     [](PanelValues& v) {
       v.qual = "9";
       // An empty value leaves the bare switch, +b here and +r for the rays below; the option is
       // not dropped.
       v.buf = "";
       v.st_row = "1";
       // The typed blank is kept and the piece adds its own, so two blanks follow +er100 in the
       // text.
       v.end_row = "100 ";
       v.rays = "";
       v.clk = "0.5";
     },
     "SCENE.POV",
     "povray +iSCENE.POV +oSCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q9 +b +sr1 +er100  "
     "+a0.3 +j1.0 +r +mb25 +k0.5 "},
    {"EverythingEmptyAndOff", [](PanelValues& v) { v = PanelValues{}; }, "X.POV",
     "povray +iX.POV -f -d +w +h -c -p -x +mv2.0 -v +q +b +sr +er +a +j +r +mb +k "},
    // Work file names.
    {"ShortNameKeptWhole", no_change, "A",
     "povray +iA +oA.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 +j1.0 +r3 "
     "+mb25 +k "},
    {"ThreeCharacterName", no_change, "ABC",
     "povray +iABC +oABC.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 +j1.0 "
     "+r3 +mb25 +k "},
    {"LowerCaseName", no_change, "scene.pov",
     "povray +iscene.pov +oscene.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er +a0.3 "
     "+j1.0 +r3 +mb25 +k "},
    {"NameWithBlanks", no_change, "MY SCENE.POV",
     "povray +iMY SCENE.POV +oMY SCENE.tga +ft +d10 +w640 +h480 -c -p -x +mv2.0 -v +q +b30 +sr +er "
     "+a0.3 +j1.0 +r3 +mb25 +k "},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be dumped as raw bytes.
void PrintTo(const CompositionCase& c, std::ostream* os) { *os << c.name; }

class TraceComposition : public testing::TestWithParam<CompositionCase> {};

TEST_P(TraceComposition, ComposesTheCommandText) {
  const CompositionCase& c = GetParam();
  // A new copy for each row, so one row's change can't reach the next.
  PanelValues values = worked_example();
  c.change(values);
  EXPECT_EQ(full_trace_command(values, c.work_file).text(), c.text);
}

// The generator names each test after its row in place of an index, so inserting a row doesn't
// rename the others.
INSTANTIATE_TEST_SUITE_P(Trace, TraceComposition, testing::ValuesIn(kCompositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The joined text can't show where one piece ends and the next begins, nor which role each has;
// this compares both for the worked example.
TEST(TraceCommand, PiecesComeInCommandOrderWithTheirRoles) {
  const Command command = full_trace_command(worked_example(), "SCENE.POV");
  const std::vector<Piece> expected = {
      {Role::Program, "povray "}, {Role::Input, "+iSCENE.POV "},    {Role::Output, "+oSCENE.tga "},
      {Role::FileType, "+ft "},   {Role::Display, "+d10 "},         {Role::Width, "+w640 "},
      {Role::Height, "+h480 "},   {Role::Continue, "-c "},          {Role::Pause, "-p "},
      {Role::Halt, "-x "},        {Role::Compatibility, "+mv2.0 "}, {Role::Verbose, "-v "},
      {Role::Quality, "+q "},     {Role::Buffer, "+b30 "},          {Role::StartRow, "+sr "},
      {Role::EndRow, "+er "},     {Role::Antialias, "+a0.3 "},      {Role::Jitter, "+j1.0 "},
      {Role::Rays, "+r3 "},       {Role::Bounding, "+mb25 "},       {Role::Clock, "+k "},
  };
  EXPECT_EQ(command.pieces, expected);
}

// The quick trace takes nothing but the work file, so panel values can't alter it. Its text ends
// right after +b30, and the last argument must still come out whole.
TEST(TraceCommand, QuickTraceHasFixedOptionsAndNoTrailingBlank) {
  const Command command = quick_trace_command("SCENE.POV");
  EXPECT_EQ(command.text(), "povray +iSCENE.POV +d03 +w80 +h60 +f +q0 -a -j +b30");
  EXPECT_EQ(arguments(command),
            (std::vector<std::string>{"povray", "+iSCENE.POV", "+d03", "+w80", "+h60", "+f", "+q0",
                                      "-a", "-j", "+b30"}));
}

// Arguments follow the pieces and are not found by splitting the text at blanks: quotes,
// semicolons and blanks in a name or value stay inside their one argument.
TEST(TraceCommand, EachPieceIsOneArgumentWhateverItHolds) {
  PanelValues values = worked_example();
  values.qual = "9 ";
  values.clk = "a b";
  const Command command = full_trace_command(values, "MY ;$(x) 'S'.POV");
  const std::vector<std::string> args = arguments(command);
  // Stops the test here on a mismatch, as the fixed indexes below rely on one argument per piece;
  // index 12 is the quality piece.
  ASSERT_EQ(args.size(), command.pieces.size());
  EXPECT_EQ(args[0], "povray");
  EXPECT_EQ(args[1], "+iMY ;$(x) 'S'.POV");
  EXPECT_EQ(args[2], "+oMY ;$(x) 'S'.tga");
  EXPECT_EQ(args[12], "+q9 ");  // only the piece's own blank is dropped
  EXPECT_EQ(args.back(), "+ka b");
}

TEST(TraceCommand, LibraryOptionsAsComposed) {
  EXPECT_EQ(library_option("/usr/share/povray-3.7/include"),
            (Piece{Role::LibraryPath, "+l/usr/share/povray-3.7/include "}));
  // An empty path still yields the option, with nothing after the +l.
  EXPECT_EQ(library_option("").text, "+l ");
}

struct LabelCase {
  const char* caption;
  const char* value;
};

// Trailing blanks have to survive because values go into the command as typed: "   t  Targa "
// loses its three leading blanks and keeps the last one. A caption of blanks alone gives an empty
// value.
TEST(TraceCommand, LabelValueDropsLeadingBlanksOnly) {
  const LabelCase cases[] = {
      {" SCENE.POV", "SCENE.POV"},
      {"   t  Targa ", "t  Targa "},
      {" ", ""},
      {"", ""},
      {"640", "640"},
  };
  for (const LabelCase& c : cases) {
    // The quotes make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(label_value(c.caption), c.value) << '"' << c.caption << '"';
  }
}

}  // namespace
}  // namespace orv::trace
