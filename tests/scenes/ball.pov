// A red ball on a chequered floor, small enough to trace in a moment.
#version 3.7;
#include "colors.inc"

global_settings { assumed_gamma 1.0 }

camera { location <0, 2, -5> look_at <0, 0.8, 0> }
light_source { <4, 6, -6> color White }
background { color rgb <0.2, 0.3, 0.6> }

plane { y, 0 pigment { checker color White color rgb <0.1, 0.1, 0.1> } }
sphere { <0, 1, 0>, 1 pigment { color Red } finish { phong 0.6 } }
