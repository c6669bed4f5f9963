#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "persist/items.h"

namespace orv::persist {
namespace {

struct ItemCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> items;  // every item read before at_end()
};
// Test names and failure messages show the case by its name, not its bytes.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

// Reads items until the reader says it is at the end, then checks that
// further reads answer empty items and leave it at the end.
std::vector<std::string> read_all(std::string_view bytes) {
  ItemReader reader(bytes);
  std::vector<std::string> items;
  while (!reader.at_end()) {
    items.push_back(reader.next());
    if (items.size() > bytes.size() + 1) break;  // no progress: fail, do not hang
  }
  for (int extra = 0; extra < 3; ++extra) {
    EXPECT_EQ(reader.next(), "");
    EXPECT_TRUE(reader.at_end());
  }
  return items;
}

using namespace std::string_literals;

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const ItemCase kItemCases[] = {
    // End of input.
    {"EmptyInputHasNoItems", "", {}},
    {"LastLineWithoutLineEnd", "abc", {"abc"}},
    {"LastLineWithLineEnd", "abc\r\n", {"abc"}},
    // Rule 1: blanks before an item are skipped.
    {"LeadingBlanksSkipped", "   abc\r\n", {"abc"}},
    {"LeadingBlanksAfterComma", "a,   b\r\n", {"a", "b"}},
    {"TabIsNoBlank", "\tabc\t\r\n", {"\tabc\t"}},
    // Rule 2: quoted items.
    {"QuotesDropped", "\"abc\"\r\nx\r\n", {"abc", "x"}},
    {"QuotedKeepsCommas", "\"1,5\"\r\n", {"1,5"}},
    {"QuotedKeepsLineEnds", "\"a\r\nb\"\r\nc\r\n", {"a\r\nb", "c"}},
    {"QuotedKeepsBlanks", "  \"  a  \"\r\n", {"  a  "}},
    {"BlanksAfterQuoteThenLineEnd", "\"a\"   \r\nb\r\n", {"a", "b"}},
    {"BlanksAfterQuoteThenComma", "\"a\"   ,b\r\n", {"a", "b"}},
    {"QuoteThenCommaAtLineEnd", "\"a\",\r\nb\r\n", {"a", "", "b"}},
    {"TextAfterClosingQuoteStartsNextItem", "\"a\"b c\r\n", {"a", "b c"}},
    {"EmptyQuotedItem", "\"\"\r\nx", {"", "x"}},
    {"UnterminatedQuoteRunsToEnd", "\"a,b\r\nc", {"a,b\r\nc"}},
    {"QuoteInsidePlainItemIsData", "a\"b\r\n", {"a\"b"}},
    // Rule 3: plain items run to a comma or the end of the line.
    {"CommaEndsItem", "a,b\r\n", {"a", "b"}},
    {"TrailingBlanksRemoved", "abc   \r\n", {"abc"}},
    {"TrailingBlanksBeforeComma", "a  ,b\r\n", {"a", "b"}},
    {"InnerBlanksKept", " 1  VGA 320x200\r\n", {"1  VGA 320x200"}},
    {"LineEndConsumedWithItem", "a\r\nb\r\n", {"a", "b"}},
    // Line ends other than CR LF.
    {"LoneLfEndsLine", "a\nb\n", {"a", "b"}},
    {"LoneCrEndsLine", "a\rb\r", {"a", "b"}},
    {"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
    {"CrCrLfIsTwoLineEnds", "a\r\r\nb", {"a", "", "b"}},
    // Rule 4: empty lines and lines of blanks give empty items.
    {"EmptyLineGivesEmptyItem", "\r\n\r\nx\r\n", {"", "", "x"}},
    {"BlankLineGivesEmptyItem", " \r\n   \r\nx\r\n", {"", "", "x"}},
    {"BlanksOnlyWithoutLineEnd", "   ", {""}},
    {"FourteenEmptyLines", repeat("\r\n", 14), std::vector<std::string>(14)},
    // Rule 5: after a comma the next item starts on the same line.
    {"CommasGiveEmptyItems", ",,\r\n", {"", "", ""}},
    {"CommaAtEndOfInput", "a,", {"a", ""}},
    {"CommaSplitsClockValue", " 1,5\r\n1\r\n", {"1", "5", "1"}},
    {"NulBytesAreData", "a\0b\r\n"s, {"a\0b"s}},
};

class PersistItemReader : public ::testing::TestWithParam<ItemCase> {};

TEST_P(PersistItemReader, ReadsExpectedItems) {
  const ItemCase& c = GetParam();
  EXPECT_EQ(read_all(c.bytes), c.items);
}

INSTANTIATE_TEST_SUITE_P(PersistRules, PersistItemReader, ::testing::ValuesIn(kItemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PersistItemReaderEnd, AnswersEmptyItemsPastTheEnd) {
  ItemReader reader("x\r\n");
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.next(), "x");
  EXPECT_TRUE(reader.at_end());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(reader.next(), "");
}

TEST(PersistItemReaderEnd, ReadsOnlyTheGivenBytes) {
  // The view ends before the closing quote and the line end that follow it
  // in memory: the reader must not look beyond its view.
  const std::string memory = "\"abc\"\r\n";
  ItemReader reader(std::string_view(memory).substr(0, 4));
  EXPECT_EQ(reader.next(), "abc");
  EXPECT_TRUE(reader.at_end());
}

// Only the blank counts: a tab at either end stays, and so do the blanks inside.
TEST(PersistBlanks, TrimsBlanksAtTheAskedEnds) {
  struct Case {
    std::string_view text, leading, trailing, both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"\ta \t", "\ta \t", "\ta \t", "\ta \t"},
      {" \t ", "\t ", " \t", "\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(trim_leading_blanks(c.text), c.leading);
    EXPECT_EQ(trim_trailing_blanks(c.text), c.trailing);
    EXPECT_EQ(trim_blanks(c.text), c.both);
  }
}

}  // namespace
}  // namespace orv::persist
