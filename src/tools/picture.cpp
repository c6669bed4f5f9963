#include "tools/picture.h"

#include <chafa.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/descriptor.h"
#include "base/limited_child.h"
#include "base/stb_library.h"
#include "persist/atomic_file.h"
#include "trace/launcher.h"
#include "trace/picture_size.h"
#include "trace/terminal_text.h"

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// A picture file larger than this is not a trace anyone previews in a terminal.
constexpr std::size_t kMaxFileBytes = 256u << 20;
// Enough of a file for any header the size is read from (a Radiance header may carry long
// lines of settings before its resolution).
constexpr std::size_t kHeaderBytes = 64u << 10;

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
// clang-format on

struct Libraries {
#define ORV_POINTER(name) decltype(&::name) name = nullptr;
  ORV_PICTURE_FUNCTIONS(ORV_POINTER)
#undef ORV_POINTER
  base::Stb stb;  // stb_image's functions (base/stb_library.h)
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
  all = base::find_stb(stb, l.stb) && all;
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
#undef ORV_LINK
  l.string_free = &::g_string_free;
  l.stb = base::stb_library().f;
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

std::string too_large(const std::string& name, int w, int h) {
  return name + " cannot be shown: it claims\r\n" + std::to_string(w) + " x " + std::to_string(h) +
         " pixels. The preview takes at most " + std::to_string(kMaxPixels / 1'000'000) +
         "\r\nmillion pixels (8000 x 8000), twice an 8K frame: decoding\r\nmore would take "
         "gigabytes of memory.";
}

// What the decoding child hands back, before the pixels.
struct Reply {
  enum : std::int32_t { Decoded = 1, Refused = 2, TooLarge = 3 };
  std::int32_t kind = Refused;
  std::int32_t file_width = 0, file_height = 0;  // the picture's own size
  std::int32_t width = 0, height = 0;            // the pixels that follow, RGBA
  char reason[240] = {};
};

// The bytes of a value or a row, as they go down the pipe.
std::string_view bytes_of(const void* data, std::size_t len) {
  return {static_cast<const char*>(data), len};
}

// The child: reads and decodes the picture under its limits, and writes a Reply and the
// pixels, at most kMaxSide on a side (a larger picture is sampled down: the terminal shows
// far fewer), to `out`. Never returns.
[[noreturn]] void decode_child(const Libraries& l, const fs::path& file, int out) {
  Reply r;
  auto answer = [&](const std::string& why) {
    std::snprintf(r.reason, sizeof r.reason, "%s", why.c_str());
    base::write_all(out, bytes_of(&r, sizeof r));
    _exit(0);
  };
  std::string read_error;
  const std::optional<std::string> bytes = persist::read_file(file, &read_error, kMaxFileBytes);
  if (!bytes) answer(read_error);
  if (bytes->size() >= kMaxFileBytes) answer("the file is too large to show.");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes->data());
  const int len = static_cast<int>(bytes->size());
  int w = 0, h = 0, channels = 0;
  auto damaged = [&] {
    const char* why = l.stb.stbi_failure_reason();
    return why ? std::string("the picture is damaged or of an unknown kind (") + why + ")."
               : std::string("the picture is damaged or of an unknown kind.");
  };
  if (!l.stb.stbi_info_from_memory(data, len, &w, &h, &channels)) answer(damaged());
  r.file_width = w;
  r.file_height = h;
  if (!fits_the_preview(w, h)) {
    r.kind = Reply::TooLarge;
    answer("");
  }
  unsigned char* pixels = l.stb.stbi_load_from_memory(data, len, &w, &h, &channels, 4);
  if (!pixels) answer(damaged());
  // Sampled down to fit kMaxSide, proportions kept.
  const double scale = std::min(1.0, static_cast<double>(kMaxSide) / std::max(w, h));
  r.kind = Reply::Decoded;
  r.width = std::max(1, static_cast<int>(w * scale));
  r.height = std::max(1, static_cast<int>(h * scale));
  if (base::write_all(out, bytes_of(&r, sizeof r)) != 0) _exit(1);
  std::vector<unsigned char> row(static_cast<std::size_t>(r.width) * 4);
  for (int y = 0; y < r.height; ++y) {
    const int from_y = std::min(h - 1, static_cast<int>(y / scale));
    for (int x = 0; x < r.width; ++x) {
      const int from_x = std::min(w - 1, static_cast<int>(x / scale));
      std::memcpy(&row[static_cast<std::size_t>(x) * 4],
                  pixels + (static_cast<std::size_t>(from_y) * w + from_x) * 4, 4);
    }
    if (base::write_all(out, bytes_of(row.data(), row.size())) != 0) _exit(1);
  }
  _exit(0);
}

// Decodes in a child process, so that a decoder that crashes, loops for ever or wants all
// memory costs one box, not the panel. The wait gives up at the wall-time limit, and at
// once when `give_up` says the program is to end; the child is killed then.
std::optional<Picture> decode_in_child(const Libraries& l, const fs::path& file,
                                       const std::string& name,
                                       const std::function<bool()>& give_up, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Picture> {
    if (error) *error = why;
    return std::nullopt;
  };
  const base::ChildAnswer child = base::run_limited(
      [&](int out) { decode_child(l, file, out); },
      {.cpu = kDecodeCpu,
       .memory = kDecodeMemory,
       .wall = kDecodeWall,
       .most_bytes = sizeof(Reply) + static_cast<std::size_t>(kMaxSide) * kMaxSide * 4},
      give_up);
  switch (child.end) {
    case base::ChildAnswer::End::NotStarted:
      return fail(name + " cannot be shown:\r\n" + child.problem + ".");
    case base::ChildAnswer::End::GaveUp:
      return fail(name + " was not shown: the program was asked to end.");
    case base::ChildAnswer::End::Late:
      return fail(name + " cannot be shown: decoding it took\r\nlonger than " +
                  std::to_string(kDecodeWall.count() / 1000) + " seconds.");
    case base::ChildAnswer::End::TooMuch:
    case base::ChildAnswer::End::Read:
      break;
  }
  const std::string& got = child.bytes;
  const int status = child.status;
  Reply r;
  if (got.size() < sizeof r) {
    if (child.out_of_time())
      return fail(name + " cannot be shown: decoding it took\r\nlonger than " +
                  std::to_string(kDecodeCpu.count()) + " seconds of processor time.");
    return fail(name + " cannot be shown:\r\nthe picture is damaged or of an unknown kind " +
                (WIFSIGNALED(status)
                     ? "(the decoder ended by signal " + std::to_string(WTERMSIG(status)) + ")."
                     : std::string("(the decoder ran out of memory).")));
  }
  std::memcpy(&r, got.data(), sizeof r);
  r.reason[sizeof r.reason - 1] = '\0';
  if (r.kind == Reply::TooLarge) return fail(too_large(name, r.file_width, r.file_height));
  if (r.kind != Reply::Decoded)
    return fail(name + " cannot be shown:\r\n" + trace::printable(r.reason, 200));
  const std::size_t pixels = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  if (r.width <= 0 || r.height <= 0 || r.width > kMaxSide || r.height > kMaxSide ||
      got.size() != sizeof r + pixels * 4)
    return fail(name + " cannot be shown:\r\nthe picture is damaged or of an unknown kind.");
  Picture p;
  p.width = r.width;
  p.height = r.height;
  p.file_width = r.file_width;
  p.file_height = r.file_height;
  // One block copy: taken element by element from the string, the pixels of a large
  // picture cost more than drawing it.
  p.rgba.resize(pixels * 4);
  std::memcpy(p.rgba.data(), got.data() + sizeof r, pixels * 4);
  return p;
}

std::optional<Picture> decode_with(const Libraries& l, const fs::path& file, std::string* error,
                                   const std::function<bool()>& give_up) {
  auto fail = [&](const std::string& why) -> std::optional<Picture> {
    if (error) *error = why;
    return std::nullopt;
  };
  const std::string name = trace::printable(file.string(), 200);
  std::error_code ec;
  if (!fs::exists(file, ec)) return fail(name + " does not exist:\r\nthe trace wrote no picture.");
  // The header first, in the panel itself: it is small, and a picture that claims to be
  // too large is refused before anything decodes it.
  std::string read_error;
  const std::optional<std::string> head = persist::read_file(file, &read_error, kHeaderBytes);
  if (!head) return fail(trace::printable(read_error, 300));
  if (head->empty()) return fail(name + " cannot be shown:\r\nthe file is empty.");
  if (is_openexr(*head))
    return fail(name + " is an OpenEXR picture,\r\nwhich the preview cannot show.");
  if (const auto size = trace::picture_size_of(*head, file.string(), true)) {
    if (size->width <= 0 || size->height <= 0)
      return fail(name + " cannot be shown:\r\nits header gives it no pixels.");
    if (!fits_the_preview(size->width, size->height))
      return fail(too_large(name, size->width, size->height));
  }
  if (!l.error.empty()) return fail(name + " cannot be shown:\r\n" + l.error + ".");
  return decode_in_child(l, file, name, give_up, error);
}

}  // namespace

bool fits_the_preview(long long width, long long height) {
  return width > 0 && height > 0 && width * height <= kMaxPixels;
}

std::optional<Picture> decode_picture(const fs::path& file, std::string* error,
                                      const std::function<bool()>& give_up) {
  return decode_with(libraries(), file, error, give_up);
}

std::optional<Picture> decode_picture_opening(const PictureLibraryNames& names,
                                              const fs::path& file, std::string* error) {
  const Libraries l = open_libraries(names);
  std::optional<Picture> p = decode_with(l, file, error, {});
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
  // A picture in the terminal's own graphics carries its own colours (sixels their own
  // palette), whatever the depth of the text's colours.
  l.chafa_canvas_config_set_canvas_mode(
      config.get(), symbols ? canvas_mode(g.colours) : CHAFA_CANVAS_MODE_TRUECOLOR);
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
