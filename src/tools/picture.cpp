#include "tools/picture.h"

#include <chafa.h>
#include <dlfcn.h>
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "persist/atomic_file.h"

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// A picture file larger than this is not a trace anyone previews in a terminal.
constexpr std::size_t kMaxFileBytes = 256u << 20;

bool is_openexr(const std::string& bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "\x76\x2f\x31\x01", 4) == 0;
}

// The functions of the picture libraries (chafa with glib, stb_image) the preview uses. A
// build that does not link them opens them the first time a picture is asked for, not
// when the program starts (see ORVALIS_PICTURE_LINKED in CMakeLists.txt), and looks the
// functions up by name; their types come from the headers.
// clang-format off
#define ORV_PICTURE_FUNCTIONS(X)                                                            \
  X(chafa_calc_canvas_geometry)                                                             \
  X(chafa_canvas_config_new) X(chafa_canvas_config_unref)                                   \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_canvas_mode)                \
  X(chafa_canvas_config_set_pixel_mode) X(chafa_canvas_config_set_cell_geometry)            \
  X(chafa_canvas_config_set_symbol_map)                                                     \
  X(chafa_symbol_map_new) X(chafa_symbol_map_unref) X(chafa_symbol_map_add_by_tags)         \
  X(chafa_symbol_map_remove_by_tags)                                                        \
  X(chafa_canvas_new) X(chafa_canvas_unref) X(chafa_canvas_draw_all_pixels)                 \
  X(chafa_canvas_print)                                                                     \
  X(chafa_term_db_get_default) X(chafa_term_db_detect) X(chafa_term_db_get_fallback_info)   \
  X(chafa_term_info_supplement) X(chafa_term_info_unref)
#define ORV_STB_FUNCTIONS(X) X(stbi_load_from_memory) X(stbi_failure_reason) X(stbi_image_free)
// clang-format on

struct Libraries {
#define ORV_POINTER(name) decltype(&::name) name = nullptr;
  ORV_PICTURE_FUNCTIONS(ORV_POINTER)
  ORV_STB_FUNCTIONS(ORV_POINTER)
#undef ORV_POINTER
  // glib comes with chafa; found through chafa's handle, which searches its dependencies.
  decltype(&::g_string_free) string_free = nullptr;
  std::string error;                      // why they could not be loaded; empty when they were
  void* handles[2] = {nullptr, nullptr};  // chafa's and stb's, when opened by name
};

template <class F>
bool find(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(handle, name));
  return f != nullptr;
}

Libraries open_libraries(const PictureLibraryNames& names) {
  Libraries l;
  void* chafa = dlopen(names.chafa, RTLD_NOW | RTLD_LOCAL);
  void* stb = chafa ? dlopen(names.stb, RTLD_NOW | RTLD_LOCAL) : nullptr;
  l.handles[0] = chafa;
  l.handles[1] = stb;
  if (!chafa || !stb) {
    const char* why = dlerror();
    l.error = why ? why : "the picture libraries cannot be loaded";
    return l;
  }
  bool all = true;
#define ORV_FIND(name) all = find(chafa, #name, l.name) && all;
  ORV_PICTURE_FUNCTIONS(ORV_FIND)
#undef ORV_FIND
#define ORV_FIND(name) all = find(stb, #name, l.name) && all;
  ORV_STB_FUNCTIONS(ORV_FIND)
#undef ORV_FIND
  all = find(chafa, "g_string_free", l.string_free) && all;
  if (!all) l.error = "the picture libraries lack a function the preview uses";
  return l;
}

void close_libraries(const Libraries& l) {
  for (void* handle : l.handles)
    if (handle) dlclose(handle);
}

Libraries load_libraries() {
#if ORVALIS_PICTURE_LINKED
  Libraries l;
#define ORV_LINK(name) l.name = &::name;
  ORV_PICTURE_FUNCTIONS(ORV_LINK)
  ORV_STB_FUNCTIONS(ORV_LINK)
#undef ORV_LINK
  l.string_free = &::g_string_free;
  return l;
#else
  // The libraries stay loaded for the rest of the session.
  return open_libraries(PictureLibraryNames{});
#endif
}

const Libraries& libraries() {
  static const Libraries l = load_libraries();
  return l;
}

template <class T, void (*Libraries::*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { (libraries().*Free)(p); }
};
using Canvas = std::unique_ptr<ChafaCanvas, Deleter<ChafaCanvas, &Libraries::chafa_canvas_unref>>;
using Config = std::unique_ptr<ChafaCanvasConfig,
                               Deleter<ChafaCanvasConfig, &Libraries::chafa_canvas_config_unref>>;
using SymbolMap =
    std::unique_ptr<ChafaSymbolMap, Deleter<ChafaSymbolMap, &Libraries::chafa_symbol_map_unref>>;
using TermInfo =
    std::unique_ptr<ChafaTermInfo, Deleter<ChafaTermInfo, &Libraries::chafa_term_info_unref>>;

ChafaPixelMode pixel_mode(screen::PixelMode m) {
  switch (m) {
    case screen::PixelMode::Sixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case screen::PixelMode::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case screen::PixelMode::Iterm2:
      return CHAFA_PIXEL_MODE_ITERM2;
    case screen::PixelMode::Symbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

ChafaCanvasMode canvas_mode(screen::ColourDepth c) {
  switch (c) {
    case screen::ColourDepth::TrueColour:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    // The 240 fixed colours of the 256: the first sixteen follow the user's theme.
    case screen::ColourDepth::Colours256:
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case screen::ColourDepth::Colours16:
      break;
  }
  return CHAFA_CANVAS_MODE_INDEXED_16;
}

// The escape sequences to draw with: those of a terminal of the chosen kind, completed by
// chafa's fallback set, so the picture does not depend on how TERM happens to be spelled.
TermInfo term_info(const Libraries& l, screen::PixelMode m) {
  ChafaTermDb* db = l.chafa_term_db_get_default();
  const char* kind = "TERM=xterm-256color";
  if (m == screen::PixelMode::Kitty) kind = "TERM=xterm-kitty";
  if (m == screen::PixelMode::Iterm2) kind = "TERM_PROGRAM=iTerm.app";
  gchar* envp[] = {const_cast<gchar*>(kind), nullptr};
  TermInfo info(l.chafa_term_db_detect(db, envp));
  ChafaTermInfo* fallback = l.chafa_term_db_get_fallback_info(db);
  l.chafa_term_info_supplement(info.get(), fallback);
  l.chafa_term_info_unref(fallback);
  return info;
}

std::optional<Picture> decode_with(const Libraries& l, const fs::path& file, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Picture> {
    if (error) *error = why;
    return std::nullopt;
  };
  const std::string name = file.string();
  std::error_code ec;
  if (!fs::exists(file, ec)) return fail(name + " does not exist:\r\nthe trace wrote no picture.");
  std::string read_error;
  const std::optional<std::string> bytes = persist::read_file(file, &read_error, kMaxFileBytes);
  if (!bytes) return fail(read_error);
  if (bytes->size() >= kMaxFileBytes) return fail(name + " is too large to show.");
  if (is_openexr(*bytes))
    return fail(name + " is an OpenEXR picture,\r\nwhich the preview cannot show.");
  if (!l.error.empty()) return fail(name + " cannot be shown:\r\n" + l.error + ".");
  int w = 0, h = 0, channels = 0;
  unsigned char* pixels =
      l.stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()),
                              static_cast<int>(bytes->size()), &w, &h, &channels, 4);
  if (!pixels) {
    const char* why = l.stbi_failure_reason();
    return fail(name + " cannot be shown:\r\n" +
                (why ? std::string("the picture is damaged or of an unknown kind (") + why + ")."
                     : std::string("the picture is damaged or of an unknown kind.")));
  }
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  l.stbi_image_free(pixels);
  return p;
}

}  // namespace

std::optional<Picture> decode_picture(const fs::path& file, std::string* error) {
  return decode_with(libraries(), file, error);
}

std::optional<Picture> decode_picture_opening(const PictureLibraryNames& names,
                                              const fs::path& file, std::string* error) {
  const Libraries l = open_libraries(names);
  std::optional<Picture> p = decode_with(l, file, error);
  close_libraries(l);
  return p;
}

std::string draw_picture(const Picture& picture, const screen::Graphics& g, int cols, int rows) {
  const Libraries& l = libraries();
  if (picture.width <= 0 || picture.height <= 0 || cols <= 0 || rows <= 0) return {};
  if (!l.error.empty()) return {};
  const bool symbols = g.pixels == screen::PixelMode::Symbols;
  const int cell_w = g.cell_width > 0 ? g.cell_width : 10;
  const int cell_h = g.cell_height > 0 ? g.cell_height : 20;
  int w = cols, h = rows;
  l.chafa_calc_canvas_geometry(picture.width, picture.height, &w, &h,
                               static_cast<gfloat>(cell_w) / static_cast<gfloat>(cell_h), FALSE,
                               FALSE);

  Config config(l.chafa_canvas_config_new());
  l.chafa_canvas_config_set_geometry(config.get(), std::max(w, 1), std::max(h, 1));
  l.chafa_canvas_config_set_canvas_mode(config.get(), canvas_mode(g.colours));
  l.chafa_canvas_config_set_pixel_mode(config.get(), pixel_mode(g.pixels));
  l.chafa_canvas_config_set_cell_geometry(config.get(), cell_w, cell_h);
  SymbolMap map(l.chafa_symbol_map_new());
  if (g.unicode) {
    l.chafa_symbol_map_add_by_tags(
        map.get(), static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                CHAFA_SYMBOL_TAG_SPACE));
    l.chafa_symbol_map_remove_by_tags(
        map.get(), static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_INVERTED));
  } else {
    l.chafa_symbol_map_add_by_tags(map.get(), CHAFA_SYMBOL_TAG_ASCII);
  }
  l.chafa_canvas_config_set_symbol_map(config.get(), map.get());

  Canvas canvas(l.chafa_canvas_new(config.get()));
  l.chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, picture.rgba.data(),
                                 picture.width, picture.height, picture.width * 4);
  TermInfo info = term_info(l, g.pixels);
  GString* printed = l.chafa_canvas_print(canvas.get(), info.get());
  std::string out(printed->str, printed->len);
  l.string_free(printed, TRUE);
  if (!symbols) return out;
  // Rows go to the start of the next line whatever the terminal's output modes are.
  std::string rows_out;
  rows_out.reserve(out.size() + static_cast<std::size_t>(h));
  for (char c : out) {
    if (c == '\n') rows_out += '\r';
    rows_out += c;
  }
  return rows_out;
}

}  // namespace orv::tools
