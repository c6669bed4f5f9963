// The reference of full_screen.c as a C++ program: that very source compiled as C++, in a
// program that also initialises the C++ standard streams, as any C++ program that includes
// <iostream> does. It so loads and starts the same language runtime as orvalis2, and its
// peak memory and instructions, against the C build's, show what that runtime costs;
// against orvalis2's, what the panel costs beyond any C++ ncurses program.
//
//   full_screen_cxx            the 16-colour test screen
//   full_screen_cxx --replay F the picture in F ("<fg> <bg> <hex code point>" a cell)
#include <iostream>

#define FULL_SCREEN_NAME "full_screen_cxx"
#include "full_screen.c"
