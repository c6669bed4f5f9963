// A glass ball in front of a striped wall: refraction at a modest cost.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 max_trace_level 8 }

camera {
  location <0, 1.5, -5>
  look_at <0, 1, 0>
  angle 45
}

light_source { <3, 6, -6> color White }

plane {
  y, 0
  pigment { color rgb <0.8, 0.75, 0.6> }
}

plane {
  z, 3
  pigment { gradient x color_map { [0.5 color Orange] [0.5 color White] } scale 0.8 }
}

sphere {
  <0, 1, 0>, 1
  pigment { color rgbf <0.95, 1.0, 0.97, 0.92> }
  finish { specular 0.8 roughness 0.005 reflection 0.05 }
  interior { ior 1.5 }
}
