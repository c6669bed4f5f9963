// A red sphere on a checkered floor under one light: the quickest scene
// to check that tracing works at all.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 }

camera {
  location <0, 2, -6>
  look_at <0, 1, 0>
  angle 45
}

light_source { <-4, 8, -6> color White }
sky_sphere { pigment { gradient y color_map { [0 color rgb <0.6, 0.7, 1.0>] [1 color rgb <0.1, 0.2, 0.6>] } } }

plane {
  y, 0
  pigment { checker color White color rgb <0.2, 0.2, 0.25> scale 1 }
  finish { diffuse 0.8 }
}

sphere {
  <0, 1, 0>, 1
  pigment { color Red }
  finish { specular 0.6 roughness 0.02 reflection 0.1 }
}
