// stb_image and stb_image_write, from Debian's libstb: the one place their functions are
// found. A build that does not link the picture libraries opens libstb the first time a
// picture is decoded, not when the program starts (see ORVALIS_PICTURE_LINKED in
// CMakeLists.txt), and looks the functions up by name; their types come from the headers.
#pragma once

#include <stb_image.h>
#include <stb_image_write.h>

#include <string>

namespace orv::base {

// clang-format off
#define ORV_STB_FUNCTIONS(X)                                                                \
  X(stbi_load_from_memory) X(stbi_info_from_memory) X(stbi_is_16_bit_from_memory)           \
  X(stbi_failure_reason) X(stbi_image_free) X(stbi_write_png_to_func) X(stbi_write_tga_to_func)
// clang-format on

struct Stb {
#define ORV_POINTER(name) decltype(&::name) name = nullptr;
  ORV_STB_FUNCTIONS(ORV_POINTER)
#undef ORV_POINTER
  int* stbi_write_tga_with_rle = nullptr;  // the encoder's setting: run-length Targa
};

// Every function in the library open at `handle`; false when one lacks (those found are
// set).
bool find_stb(void* handle, Stb& stb);

// libstb as the program has it: linked in, or opened by name the first time it is asked for
// and kept for the rest of the session; `error` says why it cannot be had.
struct StbLibrary {
  Stb f;
  std::string error;  // empty when every function is there
};
const StbLibrary& stb_library();

// The name libstb is opened by.
inline constexpr const char* kStbName = "libstb.so.0";

}  // namespace orv::base
