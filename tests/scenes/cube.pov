// A wooden cube under two lights, for a second work file in the same run.
#version 3.7;
#include "colors.inc"
#include "textures.inc"

global_settings { assumed_gamma 1.0 }

camera { location <3, 3, -4> look_at <0, 0.5, 0> }
light_source { <5, 8, -5> color White }
light_source { <-6, 4, -3> color rgb 0.4 }

plane { y, 0 pigment { color rgb <0.8, 0.8, 0.7> } }
box { <-1, 0, -1>, <1, 2, 1> texture { Cherry_Wood } rotate y * 30 }
