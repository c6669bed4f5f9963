/*
 * Fills one table of libstb function pointers, from link-time addresses or by symbol lookup. After
 * a failure the table may hold null pointers, so the error text has to be looked at before a call
 * goes through it.
 */
#include "base/stb_library.h"

#include <dlfcn.h>

namespace orv::base {
namespace {

template <class F>
bool find(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(handle, name));
  return f != nullptr;
}

StbLibrary load() {
  StbLibrary l;
#if ORVALIS_PICTURE_LINKED
#define ORV_LINK(name) l.f.name = &::name;
  ORV_STB_FUNCTIONS(ORV_LINK)
#undef ORV_LINK
  l.f.stbi_write_tga_with_rle = &::stbi_write_tga_with_rle;
#else
  void* handle = dlopen(kStbName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    l.error = why ? why : "libstb cannot be loaded";
    return l;
  }
  if (!find_stb(handle, l.f)) l.error = "libstb lacks a function the program uses";
#endif
  return l;
}

}  // namespace

bool find_stb(void* handle, Stb& stb) {
  bool all = true;
// The lookup stands left of &&, so one missing name does not stop the later ones from being looked
// up.
#define ORV_FIND(name) all = find(handle, #name, stb.name) && all;
  ORV_STB_FUNCTIONS(ORV_FIND)
#undef ORV_FIND
  all = find(handle, "stbi_write_tga_with_rle", stb.stbi_write_tga_with_rle) && all;
  return all;
}

const StbLibrary& stb_library() {
  // Loaded on the first call only; a failure is kept too and not tried again.
  static const StbLibrary l = load();
  return l;
}

}  // namespace orv::base
