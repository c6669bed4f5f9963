/*
 * Turns a tracer's raw output into text that can be shown without its control codes acting on the
 * terminal. Three independent entry points share no changing state: printable spells controls out
 * as visible escapes, as_left_on_terminal drops or applies them to give what a line would leave on
 * screen, and plain_ascii_prefix counts the leading bytes that need neither. The last goes through
 * a function pointer set once at startup to a vector or bytewise scan, which all give the same
 * count.
 */
#include "trace/terminal_text.h"

#include <cstdio>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace orv::trace {
namespace {

std::string hex_escape(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", value);
  return buf;
}

}  // namespace

// The cap is tested before each character, so no escape or UTF-8 sequence is cut, and the result
// can exceed it by one piece plus the dots. With cap 4, "abc", byte 01 and "d" give "abc\x01...":
// 3 is below 4, so the escape still goes in whole. Text that ends there gets no dots.
std::string printable(std::string_view text, std::size_t cap) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (out.size() >= cap) {
      out += "...";
      return out;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += hex_escape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t len = base::utf8::sequence_length(text, i); len == 0) {
      // A lone byte of the C1 range is a control to an 8-bit terminal; any other is no text.
      out += c < 0xA0 ? hex_escape(c) : "?";
    } else {
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xC2 && c1 < 0xA0) {
        out += hex_escape(c1);  // a C1 control, U+0080 to U+009F
      } else {
        out.append(text.substr(i, len));
      }
      // Steps over the whole sequence; the continue skips the single step below.
      i += len;
      continue;
    }
    ++i;
  }
  return out;
}

namespace {

std::size_t plain_tail(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n && p[i] >= 0x20 && p[i] != 0x7f && p[i] < 0x80) ++i;
  return i;
}

// Taken as signed, a plain byte is at least 0x20 and not 0x7f: bytes from 0x80 are
// negative, so one comparison finds the controls and every byte outside ASCII.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) std::size_t plain_avx2(const unsigned char* p, std::size_t n) {
  const __m256i space = _mm256_set1_epi8(0x20), del = _mm256_set1_epi8(0x7f);
  std::size_t i = 0;
  // Only whole blocks are loaded, so nothing past the text is read: 70 bytes make two blocks and
  // leave 6 to plain_tail.
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i odd = _mm256_or_si256(_mm256_cmpgt_epi8(space, v), _mm256_cmpeq_epi8(v, del));
    // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first odd
    // byte: mask 0x20 in the block at 32 gives 37.
    if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(odd)); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return plain_tail(p, i, n);
}
#endif

#if defined(__SSE2__)
std::size_t plain_sse2(const unsigned char* p, std::size_t n) {
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7f);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i odd = _mm_or_si128(_mm_cmpgt_epi8(space, v), _mm_cmpeq_epi8(v, del));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(odd)); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return plain_tail(p, i, n);
}
#endif

using PlainScan = std::size_t (*)(const unsigned char*, std::size_t);

// The widest scan the processor has, chosen once as the program starts.
PlainScan plain_scan() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return plain_avx2;
#endif
#if defined(__SSE2__)
  return plain_sse2;
#else
  return [](const unsigned char* p, std::size_t n) { return plain_tail(p, 0, n); };
#endif
}

// Set during dynamic initialization: a static initializer in another source file must not call
// plain_ascii_prefix, as the pointer may still be null then.
const PlainScan g_plain_scan = plain_scan();

}  // namespace

std::size_t plain_ascii_prefix(std::string_view text) {
  return g_plain_scan(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string as_left_on_terminal(std::string_view line, bool* ascii) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "10%\r20%\r" has lost its last return by now, and the text after the remaining one, "20%", is
  // kept.
  if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos)
    line.remove_prefix(cr + 1);
  const auto plain = [](unsigned char c) { return c >= 0x20 && c != 0x7f; };
  std::string out;
  out.reserve(line.size());
  // Gathers the bits of the bytes copied to the result; the top bit ends up set if one of them is
  // outside ASCII. Bytes skipped within escapes don't count.
  unsigned char seen = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t run = i;
    while (run < line.size() && plain(static_cast<unsigned char>(line[run])))
      seen |= static_cast<unsigned char>(line[run++]);
    out.append(line.substr(i, run - i));
    if (run == line.size()) break;
    i = run;
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b) {
      // CSI: parameters up to a final byte; any other escape: the one byte after it.
      if (i + 1 < line.size() && line[i + 1] == '[') {
        // Stops on the final byte, which the step at the loop's end passes; an unfinished sequence
        // swallows the rest of the line.
        i += 2;
        while (i < line.size() && (line[i] < 0x40 || line[i] > 0x7e)) ++i;
      } else {
        ++i;
      }
    } else if (c == '\t') {
      // Pads to the next multiple of 8: 3 bytes so far get 5 spaces, 8 get 8.
      out.append(8 - out.size() % 8, ' ');
    }
    ++i;
  }
  *ascii = seen < 0x80;
  return out;
}

}  // namespace orv::trace
