// The tracer's message lines that name a scene file and line, as POV-Ray 3.7 prints them,
// and lines that look close but name none.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "trace/error_line.h"

namespace orv::trace {
namespace {

// Checks three functions against tables of sample lines: scene_line() reads a file, a line number
// and a text out of one message, scene_line_at() does so for a message folded over several lines,
// and folded_into() decides from two neighbouring lines whether the first was folded. The single
// messages run as a parameterised suite, one test per LineCase, while the two fold tests loop over
// tables of their own. In each table of scene lines, an empty optional means that the input must
// name none.
struct LineCase {
  const char* what;
  const char* message;
  std::optional<SceneLine> expected;
};

// A failing case prints as its message and what was expected, not as bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.what << ": \"" << c.message << "\" -> ";
  // Tests the optional before reading it, since about half the cases expect no scene line.
  if (c.expected) {
    *out << c.expected->file << " line " << c.expected->line << " \"" << c.expected->text << "\"";
  } else {
    *out << "no scene line";
  }
}

class TraceErrorLine : public ::testing::TestWithParam<LineCase> {};

// Compares the whole optional, so a case passes only if file, line and text all match, or if both
// sides are empty.
TEST_P(TraceErrorLine, NamesTheFileAndLine) {
  EXPECT_EQ(scene_line(GetParam().message), GetParam().expected);
}

// Each rejected message breaks one rule of the form: the name is not empty, the number is there,
// is above zero and fits (99999999999 is beyond a 32-bit int), a colon follows it, and only blanks
// may stand before "File". In name_with_line_word the first "' line " is followed by "b", not by a
// number, so the name runs on to the later one. The final lambda makes each what part of a test
// name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Messages, TraceErrorLine,
    ::testing::Values(
        LineCase{"parse_error", "File 'B.POV' line 2: Parse Error: Expected 'object', } found",
                 SceneLine{"B.POV", 2, "Parse Error: Expected 'object', } found"}},
        LineCase{"warning", "File 'ring.pov' line 14: Parse Warning: Should have at least 2",
                 SceneLine{"ring.pov", 14, "Parse Warning: Should have at least 2"}},
        LineCase{"possible_error",
                 "File 'a.pov' line 7: Possible Parse Error: Suspicious identifier found",
                 SceneLine{"a.pov", 7, "Possible Parse Error: Suspicious identifier found"}},
        LineCase{"full_path", "File '/home/u/scenes/B.POV' line 3: Parse Error: Light source",
                 SceneLine{"/home/u/scenes/B.POV", 3, "Parse Error: Light source"}},
        LineCase{"blanks_in_name", "File 'my ball.pov' line 5: Parse Error: x",
                 SceneLine{"my ball.pov", 5, "Parse Error: x"}},
        LineCase{"quotes_in_name", "File 'it's 'q'.pov' line 12: Parse Error: y",
                 SceneLine{"it's 'q'.pov", 12, "Parse Error: y"}},
        LineCase{"name_with_line_word", "File 'a' line b.pov' line 9: Parse Error: z",
                 SceneLine{"a' line b.pov", 9, "Parse Error: z"}},
        LineCase{"indent_and_cr", "  File 'B.POV' line 2: Parse Error: w\r",
                 SceneLine{"B.POV", 2, "Parse Error: w"}},
        LineCase{"nothing_after", "File 'B.POV' line 2:", SceneLine{"B.POV", 2, ""}},
        LineCase{"continuation", " using new syntax.", std::nullopt},
        LineCase{"other_message", "Fatal error in parser: Cannot parse input.", std::nullopt},
        LineCase{"no_line_number", "File 'B.POV' line : Parse Error", std::nullopt},
        LineCase{"line_zero", "File 'B.POV' line 0: Parse Error", std::nullopt},
        LineCase{"no_colon", "File 'B.POV' line 2 Parse Error", std::nullopt},
        LineCase{"empty_name", "File '' line 2: Parse Error", std::nullopt},
        LineCase{"huge_line", "File 'B.POV' line 99999999999: Parse Error", std::nullopt},
        LineCase{"not_at_start", "Error: File 'B.POV' line 2: Parse Error", std::nullopt},
        LineCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

// Lines as POV-Ray folds them at 80 columns, read back as one scene line: inside a path with
// no blank, before a blank, and lines that only look folded.
TEST(TraceErrorLineFolded, AFoldedSceneLineIsReadWholeAndOnlyThen) {
  // Exactly 80 characters, ending inside the path. The assertion below keeps it so: with a shorter
  // string the cases built on it would no longer test a full line.
  const std::string full_line =
      "File '/tmp/a_very_long_folder_name_for_testing_wrapping/scenes_with_a_long_name/";
  ASSERT_EQ(full_line.size(), kFoldColumns);
  // Drops the six characters of "File '", leaving a line that cannot begin a scene line. It needs
  // a variable of its own because the cases hold string_views, which would dangle on a temporary.
  const std::string without_file = full_line.substr(6);
  const struct {
    const char* what;
    std::vector<std::string_view> lines;
    // The last number is how many lines the scene line took up. In inside_a_path it is 2 although
    // three lines are given: the second already completes file and number, so " 'foo' found
    // instead" is not added to the text, even though 76 + 6 columns would not have fitted in 80.
    std::optional<FoldedSceneLine> expected;
  } cases[] = {
      {"inside_a_path",
       {full_line, "B.pov' line 3: Parse Error: No matching } in 'sphere', undeclared identifier",
        " 'foo' found instead"},
       FoldedSceneLine{{"/tmp/a_very_long_folder_name_for_testing_wrapping/scenes_with_a_long_name/"
                        "B.pov",
                        3, "Parse Error: No matching } in 'sphere', undeclared identifier"},
                       2}},
      {"before_a_blank",
       {"File 'scenes/a name with many blanks in it so that the wrap falls on a blank",
        " here.pov' line 3: Parse Error: No matching } in 'sphere', undeclared identifier"},
       FoldedSceneLine{{"scenes/a name with many blanks in it so that the wrap falls on a blank "
                        "here.pov",
                        3, "Parse Error: No matching } in 'sphere', undeclared identifier"},
                       2}},
      {"whole",
       {"File 'B.POV' line 2: Parse Error: x", "next"},
       FoldedSceneLine{{"B.POV", 2, "Parse Error: x"}, 1}},
      // A short line is no fold: the next word would have fitted after it.
      {"short_line_then_blank", {"File 'a name", " b.pov' line 3: Parse Error: x"}, std::nullopt},
      {"not_a_file_line", {without_file, "B.pov' line 3: Parse Error: x"}, std::nullopt},
      {"fold_that_never_names_a_line", {full_line, "B.pov' and nothing more"}, std::nullopt},
      {"past_the_end", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reading starts at index 0, which for the empty list of past_the_end is already beyond the
    // last line and must give no result.
    EXPECT_EQ(scene_line_at(c.lines, 0), c.expected);
  }
}

// Where POV-Ray folded a line into the next, read from the two lines alone.
TEST(TraceErrorLineFolded, AFoldIsWhereTheNextPieceWouldNotHaveFitted) {
  // A line that fills all 80 columns may have been cut inside a word, so here a next line without
  // a leading blank still counts as its continuation.
  const std::string full(80, 'x');
  const std::string padded = std::string(70, 'x') + std::string(10, ' ');
  const struct {
    const char* what;
    // Owned strings, not views, because many cases build theirs from temporaries.
    std::string line, next;
    // For a line under 80 columns the first word of the next decides, counted with its one leading
    // blank: 75 + 9 for " longword" is 84, so it was folded, while 60 + 6 for " short" is 66 and
    // would have fitted.
    bool folded;
  } cases[] = {
      {"full_line_inside_a_word", full, "rest of it", true},
      {"full_line_then_a_blank", full, " more words", true},
      {"table_padded_to_80", padded, "  next row", false},
      {"short_line_word_too_long", std::string(75, 'x'), " longword here", true},
      {"short_line_word_fitted", std::string(60, 'x'), " short", false},
      {"two_blanks_start_a_new_line", std::string(78, 'x'), "  indented", false},
      {"no_blank_after_short_line", std::string(79, 'x'), "word", false},
      {"empty_next", full, "", false},
      {"longer_than_the_fold", std::string(81, 'x'), "more", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(folded_into(c.line, c.next), c.folded);
  }
}

}  // namespace
}  // namespace orv::trace
