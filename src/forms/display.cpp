// The display options form: the output type, display card, palette and trace size, stored
// into the settings when the form unloads.
#include <array>
#include <string>
#include <string_view>

#include "forms/forms.h"
#include "persist/items.h"
#include "screen/defs/forms.h"
#include "shell/mainpanel.h"
#include "shell/messages.h"
#include "shell/ray.h"
#include "trace/command.h"

namespace orv::forms {
namespace {

using screen::Form;
using screen::On;

// on_unload() stores the chosen row's whole text in DisCard, so rewording a row changes the stored
// setting. A row's index cannot stand in for its leading character: the letters skip, and row 17
// (counted from 0) begins with I, not H.
constexpr std::array<std::string_view, 20> kDisplayCards = {
    "0  Autodetect",       "1  VGA 320x200",       "2  MVGA 360x480",     "3  Tseng 3000",
    "4  Tseng 4000",       "5  AT&T SVGA",         "6  Oak SVGA",         "7  Video7 SVGA",
    "8  Video7 VGA",       "9  Paradise SVGA",     "A  AheadA SVGA",      "B  AheadB SVGA",
    "C  Chips&Tech. SVGA", "D  ATI Wonder VGA",    "E  Everex SVGA",      "F  Trident SVGA",
    "G  VESA SVGA",        "I  Diamond Speed.24X", "O  TIGA/Hercules 16", "P  TIGA/Hercules 24"};
// The leading characters jump here as well: row 1 begins with 3, row 2 with G.
constexpr std::array<std::string_view, 4> kPalettes = {"0  HSV -> RGB", "3  3-3-2 RGB",
                                                       "G  Grey Scale", "H  Sierra HiColor"};
// The width stands in characters 3 to 6, blank-padded; the height from character 10.
constexpr std::array<std::string_view, 6> kSizes = {"+w80   +h60",  "+w160  +h120", "+w320  +h200",
                                                    "+w640  +h480", "+w800  +h600", "+w1024 +h768"};

// N is deduced from the array, so tables of 20, 4 and 6 rows share this one loop and a table can
// grow without a change here.
template <std::size_t N>
void fill(screen::ListBox& list, const std::array<std::string_view, N>& entries) {
  for (std::string_view e : entries) list.add(std::string(e));
}

// Up to count characters of text from position from (counted from 1), cut at the text's
// end, with trailing blanks removed.
std::string size_part(const std::string& text, std::size_t from, std::size_t count) {
  // An empty text ends here with "" for either part; without this test substr() would throw for a
  // start beyond the end. Since from counts from 1, a 0 must not be passed: from - 1 would wrap
  // round.
  if (from > text.size()) return "";
  return std::string(persist::trim_trailing_blanks(std::string_view(text).substr(from - 1, count)));
}

void on_load(Form& f) {
  for (const trace::OutputType& type : trace::kOutputTypes)
    f.list("OutFil_Lst").add(std::string(type.entry));
  // The entry for no output file is kept apart from kOutputTypes, so the loop above does not add
  // it.
  f.list("OutFil_Lst").add(std::string(trace::kNoOutputFile.entry));
  fill(f.list("DisCrd_Lst"), kDisplayCards);
  fill(f.list("PalFil_Lst"), kPalettes);
  fill(f.list("TrSize_Lst"), kSizes);
  // Both boxes start closed, and a click on UD_Chk opens them.
  f.textbox("UDHt_Txt").enabled = false;
  f.textbox("UDWid_Txt").enabled = false;
}

// Checking or unchecking alike opens the two size boxes for typing.
void on_user_defined(Form& f) {
  // Unchecking can leave the boxes open without harm to the result, because on_unload() goes by
  // the check mark and not by whether a box is enabled.
  f.textbox("UDHt_Txt").enabled = true;
  f.textbox("UDWid_Txt").enabled = true;
}

// A listed size replaces the user-defined one; what was typed stays in the boxes.
void on_size_list(Form& f) {
  // Clearing the mark is what makes the listed size count in on_unload(); closing the boxes alone
  // would not.
  f.check("UD_Chk").value = 0;
  f.textbox("UDHt_Txt").enabled = false;
  f.textbox("UDWid_Txt").enabled = false;
}

void on_unload(shell::Session& s, Form& f) {
  shell::PanelSettings& p = s.settings;
  p.OutFmt = f.list("OutFil_Lst").text();
  p.DisCard = f.list("DisCrd_Lst").text();
  p.PalType = f.list("PalFil_Lst").text();
  // One source gives both numbers: the typed texts go in unchanged, or the listed row is cut into
  // its two parts.
  if (f.check("UD_Chk").checked()) {
    p.TrWid = f.textbox("UDWid_Txt").text();
    p.TrHgt = f.textbox("UDHt_Txt").text();
  } else {
    const std::string size = f.list("TrSize_Lst").text();
    // "+w80   +h60" gives "80  " from position 3, trimmed to "80", and "60" from position 10;
    // "+w1024 +h768" fills both parts, "1024" and "768". A new row in kSizes has to keep these
    // columns.
    p.TrWid = size_part(size, 3, 4);
    p.TrHgt = size_part(size, 10, 3);
  }
}

constexpr std::string_view kHelpTitle = shell::msg::kDisplayHelp;

const std::string& help() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::string text = shell::help_text({
      {"Control..                      Action", "---------                      ------",
       "Display Card       Click on list box to", "Trace Size         select a setting.",
       "Output File        ", "File Palette       ", "------------       "},
      {"User Defined Size  Click on option box", "                   to activate.  Type ",
       "                   in appropriate values.", "Return to Con...   Click to return to panel."},
  });
  return text;
}

}  // namespace

// Handlers that need the session capture it by reference, so it must outlive every call the form
// can make to them.
void define_display(shell::Session& s) {
  s.ui.define(
      screen::defs::display(),
      {
          {"", On::Load, on_load},
          {"", On::Unload, [&s](Form& f) { on_unload(s, f); }},
          {"UD_Chk", On::Click, on_user_defined},
          {"TrSize_Lst", On::Click, on_size_list},
          {"RTC_Cmd", On::Click,
           [&s](Form&) { shell::return_to_panel(s, screen::defs::form::kDisplay); }},
          {"Help_Cmd", On::Click, [&s](Form&) { shell::show_help(s.ui, help(), kHelpTitle); }},
          {"F1", On::Key, screen::click_on("Help_Cmd")},
          {"Esc", On::Key,
           [&s](Form&) { shell::leave_without_storing(s, screen::defs::form::kDisplay); }},
      });
}

}  // namespace orv::forms
