// The libvterm side of PtyTerminal, shared by its source files only.
#pragma once

#include <vterm.h>

#include "mode_splitter.h"
#include "pty_terminal.h"

namespace orv::test {

struct PtyTerminal::Vt {
  Vt(int rows, int cols) : vt(vterm_new(rows, cols)), screen(vterm_obtain_screen(vt)) {}
  ~Vt() { vterm_free(vt); }
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  VTerm* vt;
  VTermScreen* screen;
  ModeSplitter splitter;
};

}  // namespace orv::test
