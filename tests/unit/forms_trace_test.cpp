// The tracing options form: its defaults at load, the option groups and their value boxes,
// the quality scroll bar, what each interaction stores and the panel shows after the
// return, the keyboard, and the help box.
#include <gtest/gtest.h>

#include <ostream>

#include "panel_fixture.h"

namespace orv::test {
namespace {

using screen::Key;

// The nine tracing settings in the order the form stores them.
struct Values {
  // All nine are strings, so initialising by position in another order would still compile;
  // stored(), shown() and the expected values must keep to this order.
  std::string aa, jit, rays, buf, qual, bound, st_row, end_row, clk;
  // Defaulted, it compares all nine members and leaves the struct an aggregate, so brace lists go
  // on working.
  bool operator==(const Values&) const = default;
};
// A failure shows every setting, named.
void PrintTo(const Values& v, std::ostream* os) {
  *os << "{aa '" << v.aa << "', jit '" << v.jit << "', rays '" << v.rays << "', buf '" << v.buf
      << "', qual '" << v.qual << "', bound '" << v.bound << "', st_row '" << v.st_row
      << "', end_row '" << v.end_row << "', clk '" << v.clk << "'}";
}

Values stored(const shell::PanelSettings& p) {
  return {p.AaVal,    p.JitVal,   p.RaysVal,   p.BufVal, p.QualVal,
          p.BoundVal, p.StRowVal, p.EndRowVal, p.ClkVal};
}

Values shown(const screen::Form& panel) {
  auto l = [&](const char* name) { return panel.label(name).caption; };
  return {l("Aa_Lbl"),    l("Jit_Lbl"),   l("Rays_Lbl"),   l("Buf_Lbl"),   l("Qual_Lbl"),
          l("Bound_Lbl"), l("StRow_Lbl"), l("EndRow_Lbl"), l("ClkVal_Lbl")};
}

// A function rather than EXPECT_EQ on the spot, because a brace list can be passed to a Values
// parameter but not through the macro, which would split it at its commas.
void expect_values(const Values& got, const Values& want) { EXPECT_EQ(got, want); }

// Takes a copy, so prefixing through the pointers leaves the caller's values alone. An empty value
// becomes a single blank, as the panel shows it.
Values with_blank(Values v) {
  for (std::string* s :
       {&v.aa, &v.jit, &v.rays, &v.buf, &v.qual, &v.bound, &v.st_row, &v.end_row, &v.clk})
    *s = " " + *s;
  return v;
}

// The boxes that belong to a number option and start disabled. The quality, row and clock boxes
// are not tied to an option and stay out of the list.
const char* const kValueBoxes[] = {"AaVal_Txt", "JitVal_Txt", "RPVal_Txt", "BufVal_Txt",
                                   "MBVal_Txt"};

class FormsTrace : public PanelFixture {
 public:
  FormsTrace() { write("POVRAY.DEF", "+l \r\n+l \r\n"); }
  screen::Form& open() { return open_from_panel("SetTr_Cmd", "Trace"); }
  screen::Form& form() { return *ui.loaded("Trace"); }
  void on(std::string_view control) { click("Trace", control); }
  // Goes to whatever has the focus when played; after a click on a number option that is its value
  // box, so no click on the box is needed.
  void type(std::string_view text) { backend.type(text); }
  // The scroll bar's arrows: its first and last cells.
  void scroll_right(int times) {
    const screen::Rect r = where("Trace", "Qual_Scr");
    // right() is the last cell itself, not the one past it. Each click is one step, and the clicks
    // queue up until play().
    for (int i = 0; i < times; ++i) backend.click(r.row, r.right());
  }
  void scroll_left() {
    const screen::Rect r = where("Trace", "Qual_Scr");
    backend.click(r.row, r.col);
  }
  // Empties the quality box by clicking into it and deleting what it holds.
  void clear_quality() {
    on("QualVal_Txt");
    // Three Backspaces cover the longest text the scroll bar sets, such as " 9", with one to
    // spare; on an empty box the extra ones do nothing. End comes first since the click may leave
    // the caret before the text.
    backend.key(Key::End).key(Key::Backspace).key(Key::Backspace).key(Key::Backspace);
  }
  std::string focus() { return form().focus() ? form().focus()->name() : ""; }
  // Presses Tab until the control has the focus; false after a whole round without it.
  bool tab_to(std::string_view control) {
    // The queue has to be worked off first, or focus() would tell where the focus was before the
    // waiting keys.
    play();
    // Forty Tabs are more than one round of the form, which has 12 stops at load, so the loop ends
    // even for a control that cannot be reached.
    for (int i = 0; i < 40 && focus() != control; ++i) {
      backend.key(Key::Tab);
      play();
    }
    return focus() == control;
  }
};

TEST_F(FormsTrace, OpensWithTheDefaultsWhateverAnEarlierVisitChose) {
  for (int visit = 0; visit < 2; ++visit) {
    screen::Form& f = open();
    for (const char* o : {"AaDef_Opt", "JitDef_Opt", "RPDef_Opt", "BufDef_Opt", "MBDef_Opt"})
      EXPECT_TRUE(f.option(o).value) << o;
    for (const char* o : {"AaNum_Opt", "AaOff_Opt", "JitNum_Opt", "JitOff_Opt", "RPNum_Opt",
                          "BufNum_Opt", "MBNum_Opt", "MBOff_Opt"})
      EXPECT_FALSE(f.option(o).value) << o;
    for (const char* box : kValueBoxes) {
      EXPECT_FALSE(f.textbox(box).enabled) << box;
      EXPECT_EQ(f.textbox(box).text(), "") << box;
    }
    EXPECT_EQ(f.scroll("Qual_Scr").value(), 0);
    // No blank here; it appears once the scroll bar has set the text, as in " 0".
    EXPECT_EQ(f.textbox("QualVal_Txt").text(), "0");
    EXPECT_TRUE(f.textbox("QualVal_Txt").enabled);
    for (const char* box : {"SRow_Txt", "ERow_Txt", "ClkVal_Txt"})
      EXPECT_EQ(f.textbox(box).text(), "") << box;
    EXPECT_EQ(focus(), "AaDef_Opt");
    // Change everything, then leave: the next visit starts afresh.
    on("AaNum_Opt");
    type("2");
    on("MBOff_Opt");
    scroll_right(4);
    on("RTC_Cmd");
    play();
    ui.unload("Orvalis2");
  }
}

TEST_F(FormsTrace, ControlsStandInTheirFramesAndDisabledBoxesTakeSetting8) {
  open();
  EXPECT_NE(backend.row_text(0).find("Tracing Options"), std::string::npos);
  EXPECT_EQ(backend.text_at(2, 2, 21), "<     ANTIALIAS     >");
  EXPECT_EQ(backend.cell(2, 2).bg, screen::kRed);
  // Aa_Fme's corner at screen (3, 2); its options count from (4, 3).
  EXPECT_EQ(backend.cell(3, 2).ch, U'\u250C');
  EXPECT_EQ(backend.text_at(5, 3 + 4, 9), "+A(0-3.0)");
  EXPECT_EQ(backend.text_at(7, 3 + 4, 6), "+A0.3*");
  EXPECT_EQ(backend.text_at(8, 3 + 4, 2), "-A");
  // Each value box's text row is its number option's row.
  struct Box {
    int row, col;
  };
  for (const Box& b : {Box{4, 16}, Box{4, 43}, Box{4, 69}, Box{12, 11}, Box{12, 33}}) {
    EXPECT_EQ(backend.cell(b.row, b.col).ch, U'\u250C') << b.row << "," << b.col;
    EXPECT_EQ(backend.cell(b.row, b.col).bg, screen::kCyan) << b.row << "," << b.col;
    EXPECT_EQ(backend.cell(b.row, b.col).fg, screen::kGrey) << b.row << "," << b.col;
  }
  EXPECT_EQ(backend.text_at(5, 30 + 4, 9), "+J(0-1.0)");
  EXPECT_EQ(backend.text_at(5, 56 + 4, 7), "+R(1-9)");
  EXPECT_EQ(backend.text_at(13, 3 + 4, 2), "+B");
  EXPECT_EQ(backend.text_at(13, 23 + 4, 3), "+MB");
  // The quality heading's 21st character falls outside the label.
  EXPECT_EQ(backend.text_at(10, 56, 20), "<     QUALITY      >");
  // The label takes columns 56 to 75, so column 76 is already outside it.
  EXPECT_EQ(backend.cell(10, 76).bg, screen::kWhite);
  EXPECT_EQ(backend.text_at(12, 71, 1), "0");
  EXPECT_EQ(backend.cell(12, 71).fg, screen::kBlack) << "the quality box is enabled";
  EXPECT_EQ(backend.text_at(21, 3, 4), " Row");
  EXPECT_EQ(backend.text_at(20, 19, 4), " End");
  ui.set_appearance(screen::Appearance::DisabledText, screen::kRed);
  ui.render();
  EXPECT_EQ(backend.cell(4, 16).fg, screen::kRed);
}

struct Case {
  const char* what;
  std::function<void(FormsTrace&)> steps;
  Values want;
};

TEST_F(FormsTrace, EachInteractionStoresAllNineAndThePanelShowsThem) {
  // What is stored is the bare number: the option "+A0.3*" gives "0.3", without the sign, letter
  // or asterisk.
  const Values defaults{"0.3", "1.0", "3", "30", "0", "25", "", "", ""};
  // Each case names just what differs from the defaults, so the remaining settings are checked to
  // be untouched by it.
  auto but = [&](auto change) {
    Values v = defaults;
    change(v);
    return v;
  };
  const Case cases[] = {
      {"the defaults", [](FormsTrace&) {}, defaults},
      {"antialias 1.5",
       [](FormsTrace& t) {
         t.on("AaNum_Opt");
         t.type("1.5");
       },
       but([](Values& v) { v.aa = "1.5"; })},
      {"antialias with nothing typed", [](FormsTrace& t) { t.on("AaNum_Opt"); },
       but([](Values& v) { v.aa = ""; })},
      {"antialias 7, outside the shown range",
       [](FormsTrace& t) {
         t.on("AaNum_Opt");
         // The range in the caption is not enforced.
         t.type("7");
       },
       but([](Values& v) { v.aa = "7"; })},
      {"antialias number, then off",
       [](FormsTrace& t) {
         t.on("AaNum_Opt");
         t.type("2");
         // The option chosen last decides; the 2 left in the box is not read.
         t.on("AaOff_Opt");
       },
       but([](Values& v) { v.aa = "Off"; })},
      {"antialias number, then the default",
       [](FormsTrace& t) {
         t.on("AaNum_Opt");
         t.type("2");
         t.on("AaDef_Opt");
       },
       defaults},
      {"jitter off", [](FormsTrace& t) { t.on("JitOff_Opt"); },
       but([](Values& v) { v.jit = "Off"; })},
      {"every number option",
       [](FormsTrace& t) {
         t.on("JitNum_Opt");
         t.type("0.5");
         t.on("RPNum_Opt");
         t.type("5");
         t.on("BufNum_Opt");
         t.type("64");
         t.on("MBNum_Opt");
         t.type(" 10 ");
       },
       but([](Values& v) {
         v.jit = "0.5";
         v.rays = "5";
         v.buf = "64";
         v.bound = " 10 ";
       })},
      {"bounding boxes off", [](FormsTrace& t) { t.on("MBOff_Opt"); },
       but([](Values& v) { v.bound = "Off"; })},
      {"three scroll-bar clicks", [](FormsTrace& t) { t.scroll_right(3); },
       but([](Values& v) { v.qual = " 3"; })},
      {"the scroll bar stops at 9", [](FormsTrace& t) { t.scroll_right(12); },
       but([](Values& v) { v.qual = " 9"; })},
      {"back to 0 shows the blank",
       [](FormsTrace& t) {
         // One step up and back ends at " 0", not the "0" of the start: the text is rewritten when
         // the bar moves. A left click at 0 moves nothing, hence the plain default in the next
         // case.
         t.scroll_right(1);
         t.scroll_left();
       },
       but([](Values& v) { v.qual = " 0"; })},
      {"left at 0 changes nothing", [](FormsTrace& t) { t.scroll_left(); }, defaults},
      {"a typed quality",
       [](FormsTrace& t) {
         t.clear_quality();
         t.type("7");
       },
       but([](Values& v) { v.qual = "7"; })},
      {"a typed quality, then the scroll bar",
       [](FormsTrace& t) {
         t.clear_quality();
         t.type("7");
         // Typing does not move the bar, which still stands at 0, so one step gives " 1" and not "
         // 8".
         t.scroll_right(1);
       },
       but([](Values& v) { v.qual = " 1"; })},
      {"an emptied quality box", [](FormsTrace& t) { t.clear_quality(); },
       but([](Values& v) { v.qual = ""; })},
      {"part trace and clock",
       [](FormsTrace& t) {
         t.on("SRow_Txt");
         t.type("10");
         t.on("ERow_Txt");
         t.type("20");
         t.on("ClkVal_Txt");
         t.type("1.5");
       },
       but([](Values& v) {
         v.st_row = "10";
         v.end_row = "20";
         v.clk = "1.5";
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three settings are seeded, so that an option group, the quality box and a plain text box are
    // each shown to overwrite the old value.
    session.settings.AaVal = session.settings.QualVal = session.settings.ClkVal = "old";
    open();
    c.steps(*this);
    on("RTC_Cmd");
    play();
    ASSERT_EQ(ui.loaded("Trace"), nullptr);
    ASSERT_EQ(ui.active(), &panel());
    expect_values(stored(session.settings), c.want);
    expect_values(shown(panel()), with_blank(c.want));
    ui.unload("Orvalis2");
  }
}

TEST_F(FormsTrace, ValueBoxOpensOnItsNumberOptionAndClosesWhenLeftWithoutIt) {
  screen::Form& f = open();
  on("AaNum_Opt");
  play();
  EXPECT_TRUE(f.textbox("AaVal_Txt").enabled);
  EXPECT_EQ(focus(), "AaVal_Txt");
  EXPECT_EQ(backend.cursor()->row, 5) << "the caret stands on the box's text row";
  EXPECT_EQ(backend.cell(4, 16).fg, screen::kBlack);
  // Leaving the box while its number option is selected keeps it open.
  on("JitNum_Opt");
  play();
  EXPECT_TRUE(f.textbox("AaVal_Txt").enabled);
  EXPECT_EQ(focus(), "JitVal_Txt");
  // Choosing another option does not close a box that has not got the focus...
  on("AaOff_Opt");
  play();
  EXPECT_TRUE(f.textbox("AaVal_Txt").enabled);
  // ...leaving it afterwards does.
  on("AaVal_Txt");
  type("9");
  // Leaving is what closes the box: -A is selected by now, so moving to SRow_Txt disables it,
  // while the 9 stays in it as text.
  on("SRow_Txt");
  play();
  EXPECT_FALSE(f.textbox("AaVal_Txt").enabled);
  EXPECT_EQ(f.textbox("AaVal_Txt").text(), "9");
  EXPECT_EQ(backend.cell(4, 16).fg, screen::kGrey);
  EXPECT_TRUE(f.textbox("JitVal_Txt").enabled) << "its number option is still selected";
  // A disabled box takes no click.
  on("AaVal_Txt");
  play();
  EXPECT_EQ(focus(), "SRow_Txt");
}

TEST_F(FormsTrace, QualityFollowsTheScrollBarFromTrackAndKeyboard) {
  screen::Form& f = open();
  const screen::Rect bar = where("Trace", "Qual_Scr");
  // The last cell is the arrow, so the one before it belongs to the track. The click also gives
  // the bar the focus that the keys below need.
  backend.click(bar.row, bar.right() - 1);  // the track right of the thumb: one large change
  play();
  EXPECT_EQ(f.textbox("QualVal_Txt").text(), " 1");
  struct Step {
    Key key;
    const char* text;
  };
  // From 1 the values run 2, 9, 9, 8, 0, 0: arrows and page keys both move by one, and the ends
  // hold.
  for (const Step& s : {Step{Key::Right, " 2"}, Step{Key::End, " 9"}, Step{Key::Right, " 9"},
                        Step{Key::PgUp, " 8"}, Step{Key::Home, " 0"}, Step{Key::Left, " 0"}}) {
    backend.key(s.key);
    play();
    EXPECT_EQ(f.textbox("QualVal_Txt").text(), s.text);
  }
  EXPECT_EQ(backend.text_at(12, 71, 2), " 0");
}

TEST_F(FormsTrace, TabFollowsTheTabColumnThroughTheSelectedOptions) {
  open();
  std::vector<std::string> order;
  // Twelve stops and the first again. Each option group is one stop, at its selected option, and
  // the disabled value boxes are not visited.
  for (int i = 0; i < 13; ++i) {
    order.push_back(focus());
    backend.key(Key::Tab);
    play();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"AaDef_Opt", "JitDef_Opt", "RPDef_Opt", "Qual_Scr",
                                             "QualVal_Txt", "RTC_Cmd", "MBDef_Opt", "BufDef_Opt",
                                             "SRow_Txt", "ERow_Txt", "ClkVal_Txt", "Help_Cmd",
                                             "AaDef_Opt"}));
}

TEST_F(FormsTrace, EverythingCanBeSetFromTheKeyboard) {
  open();
  backend.key(Key::Up);  // from "+A0.3*" to "+A(0-3.0)": its box opens with the focus
  backend.type("1.5");
  play();
  EXPECT_EQ(focus(), "AaVal_Txt");
  // ASSERT, because keys sent to another control would set something else and blur the failure.
  ASSERT_TRUE(tab_to("JitDef_Opt"));
  // Down goes from the default to the option after it, Up to the number option before it; a number
  // option chosen by key also takes the focus to its box, which then gets the text.
  backend.key(Key::Down);  // "-J"
  ASSERT_TRUE(tab_to("RPDef_Opt"));
  backend.key(Key::Up).type("5");
  ASSERT_TRUE(tab_to("Qual_Scr"));
  backend.key(Key::Right).key(Key::Right).key(Key::Right);
  ASSERT_TRUE(tab_to("MBDef_Opt"));
  backend.key(Key::Down);  // "-MB"
  ASSERT_TRUE(tab_to("BufDef_Opt"));
  backend.key(Key::Up).type("64");
  ASSERT_TRUE(tab_to("SRow_Txt"));
  // Here Tab leads from the start row to the end row and then to the clock, so one chain of keys
  // fills all three.
  backend.type("1").key(Key::Tab).type("9").key(Key::Tab).type("0.5");
  ASSERT_TRUE(tab_to("RTC_Cmd"));
  backend.key(Key::Enter);
  play();
  ASSERT_EQ(ui.active(), &panel());
  expect_values(stored(session.settings), {"1.5", "Off", "5", "64", " 3", "Off", "1", "9", "0.5"});
}

TEST_F(FormsTrace, HelpBoxShowsFourteenLinesWithoutBeep) {
  open();
  // The click is still waiting in the queue when expect_help_box takes over, as no play() follows
  // it here.
  on("Help_Cmd");
  const std::vector<std::string> lines = {
      "Control..                      Action",
      "---------                      ------",
      "Antialias          Click on option to ",
      "Jitter             select. To set a value,",
      "Rays per Pixel     click on option 1 and ",
      "Buffer Size        enter value in cyan box.",
      "Bounding Boxes     Default values have",
      "--------------     an asterisk.",
      "",
      "Quality            Click on scroll bar",
      "                   arrows to set value.",
      "Clock              Click on cyan box and",
      "Part Trace         enter value.",
      "Return to Con...   Returns to main panel.",
  };
  expect_help_box("TRACE CONTROLS Help", lines, form());
}

}  // namespace
}  // namespace orv::test
