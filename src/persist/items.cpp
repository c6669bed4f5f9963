/*
 * Moves one position through the bytes and hands out one item per call of next(). The first
 * character after the blanks chooses the quoted or the plain reader, and both finish in
 * consume_separator(), which sets the flag that keeps at_end() false after a final comma.
 */
#include "persist/items.h"

namespace orv::persist {

namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool ends_plain_item(char c) { return c == kComma || c == kCR || c == kLF; }

}  // namespace

ItemReader::ItemReader(std::string_view bytes) : bytes_(bytes) {}

bool ItemReader::at_end() const { return pos_ >= bytes_.size() && !item_after_comma_; }

std::string ItemReader::next() {
  // Cleared first, so the item owed after a final comma is given once: "a," yields "a", then an
  // empty item, then the end.
  item_after_comma_ = false;
  skip_blanks();
  if (pos_ >= bytes_.size()) return {};
  if (bytes_[pos_] == kQuote) return read_quoted();
  return read_plain();
}

void ItemReader::skip_blanks() {
  while (pos_ < bytes_.size() && bytes_[pos_] == kBlank) ++pos_;
}

// Consumes one comma or one line end (CR LF, LF or CR) if one is next.
void ItemReader::consume_separator() {
  if (pos_ >= bytes_.size()) return;
  const char c = bytes_[pos_];
  if (c == kComma) {
    ++pos_;
    item_after_comma_ = true;
  } else if (c == kLF) {
    ++pos_;
  } else if (c == kCR) {
    ++pos_;
    // Left in place, the LF of a CR LF pair would count as an extra empty line.
    if (pos_ < bytes_.size() && bytes_[pos_] == kLF) ++pos_;
  }
}

std::string ItemReader::read_quoted() {
  const std::size_t start = pos_ + 1;
  std::size_t close = bytes_.find(kQuote, start);
  if (close == std::string_view::npos) close = bytes_.size();
  std::string item(bytes_.substr(start, close - start));
  // Without a closing quote there is nothing to step over, and one more step would put the
  // position past the end.
  pos_ = close < bytes_.size() ? close + 1 : close;
  skip_blanks();
  consume_separator();
  return item;
}

std::string ItemReader::read_plain() {
  const std::size_t start = pos_;
  while (pos_ < bytes_.size() && !ends_plain_item(bytes_[pos_])) ++pos_;
  std::string_view item = bytes_.substr(start, pos_ - start);
  consume_separator();
  return std::string(trim_trailing_blanks(item));
}

}  // namespace orv::persist
