// The display options form: its lists and size boxes at load, what each interaction stores
// and the panel shows after the return, the keyboard, and the help box.
#include <gtest/gtest.h>

#include "panel_fixture.h"

namespace orv::test {
namespace {

using screen::Key;

// The helpers are public because the lambdas in the Case table reach them through a FormsDisplay&;
// a protected member would not be open to a TEST_F class through a reference of its base type.
class FormsDisplay : public PanelFixture {
 public:
  FormsDisplay() { write("POVRAY.DEF", "+l \r\n+l \r\n"); }
  screen::Form& open() { return open_from_panel("SetDis_Cmd", "Display"); }
  // Dereferences what ui.loaded() gives, which is null once the form has gone, so this and the
  // helpers below are usable only between open() and the moment the return click is played.
  screen::Form& form() { return *ui.loaded("Display"); }
  // Clicks a list's entry where it shows.
  void pick(std::string_view list, std::string_view entry) {
    // Reads the list's state at the time of the call, whereas the click is only queued until
    // play(); events queued earlier that would scroll this list are not reckoned with.
    const screen::ListBox& l = form().list(list);
    int at = -1;
    // The loop runs to the end, so of two equal entries the last would be taken; at stays -1 when
    // none matches.
    for (int i = 0; i < l.count(); ++i)
      if (l.entry(i) == entry) at = i;
    // ASSERT in a helper leaves the helper only: the test goes on, without the click, and is
    // marked as failed.
    ASSERT_GE(at, 0) << entry;
    const screen::Rect r = l.rect();
    // Two of the list's rows are its borders, so height - 2 entries are visible. An entry further
    // down would send the click onto the border or past the list.
    ASSERT_LT(at - l.top_index(), r.height - 2) << entry << " is not in view";
    // One row and one column of border come first. For the palette list, whose corner is at screen
    // row 12, column 54, entry 2 of an unscrolled list is clicked at row 12 + 1 + 2 = 15, column
    // 56.
    backend.click(r.row + 1 + at - l.top_index(), r.col + 2);
  }
  void type_into(std::string_view box, std::string_view text) {
    // The click gives the box the focus for the typing that follows. It needs an enabled box, so
    // the events that enable it, such as those of tick(), must be queued first.
    click("Display", box);
    backend.type(text);
  }
  std::vector<std::string> entries(std::string_view list) {
    std::vector<std::string> out;
    for (int i = 0; i < form().list(list).count(); ++i) out.push_back(form().list(list).entry(i));
    return out;
  }
  void tick() { click("Display", "UD_Chk"); }
};

TEST_F(FormsDisplay, OpensWithListsFilledNothingChosenAndSizeBoxesDisabled) {
  screen::Form& f = open();
  using Entries = std::vector<std::string>;
  EXPECT_EQ(entries("OutFil_Lst"),
            (Entries{"t  Targa", "d  Dump", "r  Raw", "x  Default", "0  No file"}));
  EXPECT_EQ(entries("PalFil_Lst"),
            (Entries{"0  HSV -> RGB", "3  3-3-2 RGB", "G  Grey Scale", "H  Sierra HiColor"}));
  EXPECT_EQ(entries("TrSize_Lst"), (Entries{"+w80   +h60", "+w160  +h120", "+w320  +h200",
                                            "+w640  +h480", "+w800  +h600", "+w1024 +h768"}));
  const std::vector<std::string> cards = entries("DisCrd_Lst");
  ASSERT_EQ(cards.size(), 20u);
  EXPECT_EQ(cards.front(), "0  Autodetect");
  EXPECT_EQ(cards[5], "5  AT&T SVGA");
  EXPECT_EQ(cards[12], "C  Chips&Tech. SVGA");
  EXPECT_EQ(cards.back(), "P  TIGA/Hercules 24");
  // An index of -1 means that no entry is chosen, which the return stores as an empty string.
  for (const char* l : {"OutFil_Lst", "DisCrd_Lst", "PalFil_Lst", "TrSize_Lst"})
    EXPECT_EQ(f.list(l).index(), -1) << l;
  EXPECT_EQ(f.check("UD_Chk").value, 0);
  EXPECT_FALSE(f.textbox("UDHt_Txt").enabled);
  EXPECT_FALSE(f.textbox("UDWid_Txt").enabled);
  EXPECT_EQ(f.focus(), &f.control("OutFil_Lst"));
}

TEST_F(FormsDisplay, ControlsStandWhereTheTableSaysAndDisabledBoxesTakeSetting8) {
  open();
  // Control cell (r, c) is screen cell (1 + r, 1 + c) on a form at the screen's corner.
  EXPECT_NE(backend.row_text(0).find("Display Options"), std::string::npos);
  EXPECT_EQ(backend.text_at(2, 54, 16), "Output File Type");
  EXPECT_EQ(backend.cell(2, 54).bg, screen::kYellow);
  EXPECT_EQ(backend.text_at(2, 1, 17), "Display Card Type");
  EXPECT_EQ(backend.text_at(3 + 1, 54 + 1, 8), "t  Targa");  // first entry inside the border
  EXPECT_EQ(backend.text_at(12 + 1, 54 + 1, 13), "0  HSV -> RGB");
  EXPECT_EQ(backend.text_at(3 + 1, 26 + 1, 11), "+w80   +h60");
  EXPECT_EQ(backend.text_at(14, 26, 5), "Hgt :");
  EXPECT_EQ(backend.text_at(17, 26, 5), "Wid :");
  for (int row = 13; row <= 18; ++row) EXPECT_EQ(backend.cell(row, 26).bg, screen::kYellow) << row;
  EXPECT_NE(backend.row_text(21).find("RETURN TO CONTROL"), std::string::npos);
  // The size boxes' borders (screen rows 13 and 16, column 32) in the disabled colour.
  for (int row : {13, 16}) {
    EXPECT_EQ(backend.cell(row, 32).ch, U'\u250C') << row;
    EXPECT_EQ(backend.cell(row, 32).bg, screen::kCyan) << row;
    EXPECT_EQ(backend.cell(row, 32).fg, screen::kGrey) << row;
  }
  // Setting a colour and drawing again, with no event played, is enough to recolour the border:
  // the colour is looked up when drawing.
  ui.set_appearance(screen::Appearance::DisabledText, screen::kRed);
  ui.render();
  EXPECT_EQ(backend.cell(13, 32).fg, screen::kRed);
  click("Display", "UD_Chk");
  play();
  EXPECT_EQ(backend.cell(13, 32).fg, screen::kBlack);
  EXPECT_EQ(backend.cell(16, 32).fg, screen::kBlack);
}

struct Case {
  const char* what;
  // Runs with the form open and only queues events; the loop below plays them together with the
  // return click.
  std::function<void(FormsDisplay&)> steps;
  std::string out_fmt, dis_card, pal_type, wid, hgt;
};

TEST_F(FormsDisplay, EachInteractionStoresAllFiveAndThePanelShowsThem) {
  const Case cases[] = {
      {"nothing chosen", [](FormsDisplay&) {}, "", "", "", "", ""},
      {"a card", [](FormsDisplay& t) { t.pick("DisCrd_Lst", "G  VESA SVGA"); }, "", "G  VESA SVGA",
       "", "", ""},
      {"the worked example's entries",
       [](FormsDisplay& t) {
         t.pick("OutFil_Lst", "t  Targa");
         t.pick("DisCrd_Lst", "1  VGA 320x200");
         t.pick("PalFil_Lst", "0  HSV -> RGB");
         // The sizes are cut from the entry's text: "+w640  +h480" gives width 640 and height 480,
         // without the letters or the blanks between.
         t.pick("TrSize_Lst", "+w640  +h480");
       },
       "t  Targa", "1  VGA 320x200", "0  HSV -> RGB", "640", "480"},
      {"a three-digit size", [](FormsDisplay& t) { t.pick("TrSize_Lst", "+w320  +h200"); }, "", "",
       "", "320", "200"},
      {"a two-digit size", [](FormsDisplay& t) { t.pick("TrSize_Lst", "+w80   +h60"); }, "", "", "",
       "80", "60"},
      {"a four-digit width", [](FormsDisplay& t) { t.pick("TrSize_Lst", "+w1024 +h768"); }, "", "",
       "", "1024", "768"},
      {"user-defined 300 by 400 over a listed size",
       [](FormsDisplay& t) {
         // Ticking leaves the list's choice in place, as the later case that unticks again shows,
         // yet the typed values win.
         t.pick("TrSize_Lst", "+w640  +h480");
         t.tick();
         t.type_into("UDHt_Txt", "400");
         t.type_into("UDWid_Txt", "300");
       },
       "", "", "", "300", "400"},
      {"user-defined, boxes left empty", [](FormsDisplay& t) { t.tick(); }, "", "", "", "", ""},
      {"user-defined, then a size click",
       [](FormsDisplay& t) {
         t.tick();
         t.type_into("UDHt_Txt", "400");
         t.type_into("UDWid_Txt", "300");
         // The size click unticks the box, so the typed 300 and 400 stay in their boxes but are
         // not stored.
         t.pick("TrSize_Lst", "+w800  +h600");
       },
       "", "", "", "800", "600"},
      {"checked then unchecked, no size",
       [](FormsDisplay& t) {
         t.tick();
         t.type_into("UDWid_Txt", "300");
         t.tick();
       },
       "", "", "", "", ""},
      {"checked then unchecked over a listed size",
       [](FormsDisplay& t) {
         t.pick("TrSize_Lst", "+w160  +h120");
         t.tick();
         t.tick();
       },
       "", "", "", "160", "120"},
      {"typed text is kept as typed",
       [](FormsDisplay& t) {
         t.tick();
         // Neither trimmed nor checked for being a number.
         t.type_into("UDHt_Txt", " 4x ");
         t.type_into("UDWid_Txt", "wide");
       },
       "", "", "", "wide", " 4x "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seeds prove that each return writes all five settings: a skipped one would still read
    // "old" where an empty string is expected.
    session.settings.OutFmt = session.settings.DisCard = session.settings.PalType = "old";
    session.settings.TrWid = session.settings.TrHgt = "old";
    open();
    c.steps(*this);
    click("Display", "RTC_Cmd");
    play();
    const shell::PanelSettings& p = session.settings;
    EXPECT_EQ(p.OutFmt, c.out_fmt);
    EXPECT_EQ(p.DisCard, c.dis_card);
    EXPECT_EQ(p.PalType, c.pal_type);
    EXPECT_EQ(p.TrWid, c.wid);
    EXPECT_EQ(p.TrHgt, c.hgt);
    ASSERT_EQ(ui.loaded("Display"), nullptr);
    ASSERT_EQ(ui.active(), &panel());
    // Captions have one blank in front, so an empty setting shows as a single blank.
    EXPECT_EQ(panel().label("OutFil_Lbl").caption, " " + c.out_fmt);
    EXPECT_EQ(panel().label("DisCrd_Lbl").caption, " " + c.dis_card);
    EXPECT_EQ(panel().label("PalFil_Lbl").caption, " " + c.pal_type);
    EXPECT_EQ(panel().label("TrWid_Lbl").caption, " " + c.wid);
    EXPECT_EQ(panel().label("TrHgt_Lbl").caption, " " + c.hgt);
    // The panel goes too, so that the next round's open() starts from a newly loaded one.
    ui.unload("Orvalis2");
  }
}

TEST_F(FormsDisplay, UserDefinedClickEnablesEitherWayAndSizeClickKeepsTheText) {
  screen::Form& f = open();
  click("Display", "UD_Chk");
  play();
  EXPECT_EQ(f.check("UD_Chk").value, 1);
  EXPECT_TRUE(f.textbox("UDHt_Txt").enabled);
  type_into("UDHt_Txt", "400");
  click("Display", "UD_Chk");
  play();
  EXPECT_EQ(f.check("UD_Chk").value, 0);
  EXPECT_TRUE(f.textbox("UDHt_Txt").enabled) << "unchecking does not disable";
  EXPECT_TRUE(f.textbox("UDWid_Txt").enabled);
  click("Display", "UD_Chk");
  pick("TrSize_Lst", "+w320  +h200");
  play();
  EXPECT_EQ(f.check("UD_Chk").value, 0);
  EXPECT_FALSE(f.textbox("UDHt_Txt").enabled);
  EXPECT_FALSE(f.textbox("UDWid_Txt").enabled);
  EXPECT_EQ(f.textbox("UDHt_Txt").text(), "400");
  EXPECT_EQ(backend.text_at(14, 33, 3), "400") << "the kept text still shows";
  EXPECT_EQ(backend.cell(14, 33).fg, screen::kGrey);
}

TEST_F(FormsDisplay, EverythingCanBeSetFromTheKeyboard) {
  screen::Form& f = open();
  std::vector<std::string> order;
  // The focus is noted before each Tab: seven stops and then the first again. The two disabled
  // size boxes are passed over. The eighth Tab moves on once more, to the card list.
  for (int i = 0; i < 8; ++i) {
    order.push_back(f.focus()->name());
    backend.key(Key::Tab);
    play();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"OutFil_Lst", "DisCrd_Lst", "PalFil_Lst", "TrSize_Lst",
                                             "UD_Chk", "RTC_Cmd", "Help_Cmd", "OutFil_Lst"}));
  // Now on the card list: arrows move within a list, Space ticks the check box, and the
  // opened boxes join the tab order.
  backend.key(Key::BackTab).key(Key::Down);                            // output type: "t  Targa"
  // A list without a choice starts at -1, so the first Down gives entry 0 and the second entry 1.
  backend.key(Key::Tab).key(Key::Down).key(Key::Down);                 // card: "1  VGA 320x200"
  backend.key(Key::Tab).key(Key::End).key(Key::Up);                    // palette: "G  Grey Scale"
  backend.key(Key::Tab).key(Key::Down).key(Key::Down).key(Key::Down);  // "+w320  +h200"
  backend.key(Key::Tab).type(" ");                                     // user-defined size
  // The tick above must come first: it enables both boxes, so that Tab stops at the height and
  // then the width instead of going to RTC_Cmd.
  backend.key(Key::Tab).type("400").key(Key::Tab).type("300");
  backend.key(Key::Tab);
  play();
  EXPECT_EQ(f.focus()->name(), "RTC_Cmd");
  backend.key(Key::Enter);
  play();
  const shell::PanelSettings& p = session.settings;
  EXPECT_EQ(p.OutFmt, "t  Targa");
  EXPECT_EQ(p.DisCard, "1  VGA 320x200");
  EXPECT_EQ(p.PalType, "G  Grey Scale");
  EXPECT_EQ(p.TrWid, "300");
  EXPECT_EQ(p.TrHgt, "400");
  EXPECT_EQ(ui.active(), &panel());
}

TEST_F(FormsDisplay, ArrowsInTheSizeListActAsASizeClick) {
  screen::Form& f = open();
  click("Display", "UD_Chk");
  play();
  // Focus is set directly, since a click into the list would itself be a size click and hide what
  // the arrow does.
  f.set_focus(&f.control("TrSize_Lst"));
  backend.key(Key::Down);
  play();
  EXPECT_EQ(f.check("UD_Chk").value, 0);
  EXPECT_FALSE(f.textbox("UDWid_Txt").enabled);
}

TEST_F(FormsDisplay, HelpBoxShowsTwelveLinesWithoutBeep) {
  open();
  click("Display", "Help_Cmd");
  const std::vector<std::string> lines = {
      "Control..                      Action",
      "---------                      ------",
      "Display Card       Click on list box to",
      "Trace Size         select a setting.",
      "Output File        ",
      "File Palette       ",
      "------------       ",
      "",
      "User Defined Size  Click on option box",
      "                   to activate.  Type ",
      "                   in appropriate values.",
      "Return to Con...   Click to return to panel.",
  };
  expect_help_box("DISPLAY CONTROLS Help", lines, form());
}

}  // namespace
}  // namespace orv::test
