// The panel's values the command tests start from.
#pragma once

#include "trace/command.h"

namespace orv::trace {

// The panel after a typical setup: display on with a card and palette, a
// Targa output, 640 by 480, the tracing defaults, everything else empty or off.
inline PanelValues worked_example() {
  PanelValues v;
  v.vis = true;
  v.dis_card = "1  VGA 320x200";
  v.pal_type = "0  HSV -> RGB";
  v.out_fmt = "t  Targa";
  v.tr_wid = "640";
  v.tr_hgt = "480";
  v.aa = "0.3";
  v.jit = "1.0";
  v.rays = "3";
  v.buf = "30";
  v.bound = "25";
  return v;
}

}  // namespace orv::trace
