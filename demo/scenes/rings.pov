// Three tori in a chain, gold, green and blue, over a dark floor.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 }

camera {
  location <0, 3, -7>
  look_at <0, 1, 0>
  angle 40
}

light_source { <5, 10, -5> color White }
light_source { <-6, 4, -3> color rgb 0.4 shadowless }
background { color rgb <0.05, 0.05, 0.1> }

plane {
  y, 0
  pigment { color rgb <0.15, 0.15, 0.2> }
  finish { reflection 0.2 }
}

#declare Ring_Finish = finish { specular 0.7 roughness 0.01 reflection 0.15 };

torus { 1, 0.2 rotate x * 90 translate <-1.2, 1.3, 0>
  pigment { color Gold } finish { Ring_Finish } }
torus { 1, 0.2 rotate z * 90 translate <0, 1.3, 0>
  pigment { color ForestGreen } finish { Ring_Finish } }
torus { 1, 0.2 rotate x * 90 translate <1.2, 1.3, 0>
  pigment { color SteelBlue } finish { Ring_Finish } }
