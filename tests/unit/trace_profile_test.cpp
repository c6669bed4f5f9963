// The tables that replace knowledge scattered through the code: every output type the panel
// offers is known to every tracer profile, and every profile answers every question the
// launcher, the endings, TRACE RESULTS and the cluster run ask it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "trace/command.h"
#include "trace/launcher.h"
#include "trace/profile.h"

namespace orv::trace {
namespace {

std::string_view option_of(const OutputType& type) {
  std::string_view option = type.option;
  if (option.ends_with(' ')) option.remove_suffix(1);
  return option;
}

TEST(TraceProfileTables, EveryOutputTypeHasALetterAnEntryAndAnExtensionOrNoFile) {
  std::set<char> letters;
  for (const OutputType& type : kOutputTypes) {
    EXPECT_TRUE(letters.insert(type.letter).second) << "letter twice: " << type.letter;
    EXPECT_FALSE(type.extension.empty()) << type.entry;
    EXPECT_EQ(type.extension.size(), 4u) << type.entry;  // a band picture keeps four characters
    EXPECT_EQ(type.entry.front(), type.letter) << type.entry;
    EXPECT_TRUE(type.option.ends_with(' ')) << type.entry;
  }
  EXPECT_TRUE(kNoOutputFile.extension.empty());
  EXPECT_FALSE(kNoOutputFile.entry.empty());
}

TEST(TraceProfileTables, EveryProfileKnowsEveryOutputTypeOfThePanel) {
  for (const TracerProfile& tracer : profiles()) {
    for (const OutputType& type : kOutputTypes) {
      const PictureType* row = picture_type(tracer, option_of(type));
      ASSERT_NE(row, nullptr) << tracer.name << " has no row for " << type.option;
      EXPECT_FALSE(row->extension.empty()) << type.option;
      if (row->written_as.empty()) continue;
      // A type the tracer cannot write becomes one it can.
      const PictureType* instead = picture_type(tracer, row->written_as);
      ASSERT_NE(instead, nullptr) << row->written_as;
      EXPECT_TRUE(instead->written_as.empty()) << row->written_as;
    }
    EXPECT_EQ(option_of(kNoOutputFile), tracer.no_picture_option);
  }
}

// The picture the panel names for a type is the one the tracer it composes for would name
// by itself, so a command that names none and one that names it agree.
TEST(TraceProfileTables, ThePanelsExtensionIsTheComposedTracersOwn) {
  const TracerProfile& composed = profile(Dialect::Other);
  for (const OutputType& type : kOutputTypes) {
    const PictureType* row = picture_type(composed, option_of(type));
    ASSERT_NE(row, nullptr) << type.option;
    EXPECT_EQ(row->extension, type.extension) << type.option;
    EXPECT_TRUE(row->written_as.empty()) << type.option;
    EXPECT_EQ(picture_file({"povray", "+iSCENE.POV", std::string(option_of(type))}),
              "SCENE" + std::string(type.extension));
  }
}

TEST(TraceProfileTables, EveryProfileAnswersEveryQuestion) {
  std::set<Dialect> dialects;
  for (const TracerProfile& tracer : profiles()) {
    SCOPED_TRACE(std::string(tracer.name));
    EXPECT_TRUE(dialects.insert(tracer.dialect).second);
    EXPECT_EQ(&profile(tracer.dialect), &tracer);
    EXPECT_FALSE(tracer.name.empty());
    EXPECT_FALSE(tracer.program.empty());
    EXPECT_FALSE(tracer.version_arguments.empty());
    EXPECT_NE(tracer.answers_version, nullptr);
    EXPECT_NE(tracer.adapt, nullptr);
    EXPECT_NE(tracer.unusable_name, nullptr);
    EXPECT_FALSE(tracer.exit_status_words.empty());
    EXPECT_NE(tracer.error_summary, nullptr);
    EXPECT_NE(tracer.scene_line, nullptr);
    for (std::string_view flag :
         {tracer.input_flag, tracer.output_flag, tracer.library_flag, tracer.no_picture_option})
      EXPECT_FALSE(flag.empty());
    EXPECT_NE(picture_type(tracer, tracer.default_type), nullptr) << tracer.default_type;
    for (const auto* table : {&tracer.exit_statuses, &tracer.signals})
      for (const EndingMeaning& m : *table) EXPECT_FALSE(m.words.empty()) << m.value;
    const BandHabits& b = tracer.bands;
    EXPECT_GT(b.block_rows, 0);
    for (std::string_view habit : {b.start_row_flag, b.end_row_flag, b.threads_flag, b.display_off,
                                   b.state_extension, b.progress_start, b.progress_mark})
      EXPECT_FALSE(habit.empty());
  }
  EXPECT_EQ(dialects, (std::set<Dialect>{Dialect::PovRay3, Dialect::Other}));
}

// One question tells the dialects apart, so every profile asks it the same way; each profile
// but the fallback knows its own answer, and no answer is claimed by two.
TEST(TraceProfileTables, OneVersionQuestionAndEachAnswerToOneProfile) {
  for (const TracerProfile& tracer : profiles()) {
    std::vector<std::string> asked{std::string(tracer.program)};
    for (std::string_view a : tracer.version_arguments) asked.emplace_back(a);
    EXPECT_EQ(asked, version_question()) << tracer.name;
  }
  for (std::string_view answer : {"POV-Ray 3.7.0.10.unofficial", "POV-Ray 3", "stand-in 1.0", ""}) {
    int claimed = 0;
    for (const TracerProfile& tracer : profiles()) claimed += tracer.answers_version(answer);
    EXPECT_LE(claimed, 1) << answer;
  }
}

}  // namespace
}  // namespace orv::trace
