/*
 * Paints the generated picture straight into the caller's planes and formats its clock line.
 * DrawTestPattern covers the whole picture with bars, then lays the grey box, a black backing and
 * two text lines on top, so the drawing order decides what stays visible. Text is built from
 * FillRect squares, one per lit glyph dot. Its size and place follow from the picture size alone,
 * so CounterBox can report the counter's region without drawing.
 */
#include "media/test_pattern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace service::media {
namespace {

// 5x7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
  char c;
  uint8_t rows[7];
};
// The blank must stay last: FindGlyph falls back to the last entry for a character not listed.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};
constexpr int kGlyphColumns = 6;  // 5 and a gap.
constexpr int kGlyphRows = 7;
constexpr int kLineChars = 12;  // "HH:MM:SS.mmm"

// BT.601 limited-range colours of the bars: white, yellow, cyan, green,
// magenta, red, blue, black.
constexpr uint8_t kBars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                 {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

const Glyph* FindGlyph(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.c == c) {
      return &glyph;
    }
  }
  return &kGlyphs[sizeof(kGlyphs) / sizeof(kGlyphs[0]) - 1];
}

// Pixels per glyph dot. A line needs 72 columns plus 4 of margin, and the second line ends 21 dots
// down, within the 24 allowed. At 1280x720 this is min(1280 / 76, 720 / 24) = min(16, 30) = 16.
int Scale(int width, int height) {
  return std::max(1, std::min(width / (kLineChars * kGlyphColumns + 4), height / 24));
}

void FillRect(const PictureView& p, int x, int y, int w, int h, const uint8_t yuv[3]) {
  x = std::clamp(x, 0, p.width);
  y = std::clamp(y, 0, p.height);
  w = std::min(w, p.width - x);
  h = std::min(h, p.height - y);
  if (w <= 0 || h <= 0) {
    return;
  }
  for (int row = y; row < y + h; ++row) {
    std::memset(p.y + row * p.y_stride + x, yuv[0], w);
  }
  // Chroma has half the rows, so the start rounds down and the end up: y = 3, h = 2 covers luma
  // rows 3 and 4 and chroma rows 1 and 2.
  for (int row = y / 2; row < (y + h + 1) / 2; ++row) {
    std::memset(p.u + row * p.uv_stride + x / 2, yuv[1], (w + 1) / 2);
    std::memset(p.v + row * p.uv_stride + x / 2, yuv[2], (w + 1) / 2);
  }
}

void DrawText(const PictureView& p, const std::string& text, int x, int y, int scale) {
  static constexpr uint8_t kWhite[3] = {235, 128, 128};
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = FindGlyph(text[i]);
    for (int row = 0; row < kGlyphRows; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (glyph->rows[row] & (0x10 >> col)) {
          FillRect(p, x + (static_cast<int>(i) * kGlyphColumns + col) * scale, y + row * scale,
                   scale, scale, kWhite);
        }
      }
    }
  }
}

TextBox LineBox(int width, int height, int line) {
  const int scale = Scale(width, height);
  TextBox box;
  box.x = 2 * scale;
  box.y = 2 * scale + line * (kGlyphRows + 3) * scale;
  box.width = kLineChars * kGlyphColumns * scale;
  box.height = (kGlyphRows + 2) * scale;
  return box;
}

}  // namespace

TextBox CounterBox(int width, int height) {
  return LineBox(width, height, 0);
}

std::string ClockText(int64_t clock_ms) {
  // The remainder of a negative time is negative, hence the added day: -1 becomes 86399999, shown
  // as 23:59:59.999.
  const int64_t ms = ((clock_ms % 86400000) + 86400000) % 86400000;
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                static_cast<int>(ms % 1000));
  return text;
}

void DrawTestPattern(const PictureView& p, int64_t frame_index, int64_t clock_ms) {
  // Bars scroll by 4 pixels a picture; the box crosses the picture in 4 s at
  // 30 pictures a second. One row of each plane is built, then copied down.
  const int bar_width = std::max(1, p.width / 8);
  const int period = bar_width * 8;
  const int shift = static_cast<int>((frame_index * 4) % period);
  for (int x = 0; x < p.width; ++x) {
    // `shift` is below `period`, so adding `period` first keeps the position from going negative.
    // At width 1280 bars are 160 wide; frame 10 shifts by 40, so x = 0 reads position 1240, which
    // is bar 7.
    const uint8_t* colour = kBars[((x + period - shift) % period) / bar_width];
    p.y[x] = colour[0];
    if ((x & 1) == 0) {
      p.u[x / 2] = colour[1];
      p.v[x / 2] = colour[2];
    }
  }
  for (int row = 1; row < p.height; ++row) {
    std::memcpy(p.y + row * p.y_stride, p.y, p.width);
  }
  for (int row = 1; row < p.height / 2; ++row) {
    std::memcpy(p.u + row * p.uv_stride, p.u, p.width / 2);
    std::memcpy(p.v + row * p.uv_stride, p.v, p.width / 2);
  }
  static constexpr uint8_t kGrey[3] = {126, 128, 128};
  // Clearing the low bit keeps the side even for the halved chroma planes. At 1280x720 the box is
  // 120 wide and travels 1160, so frame 60 puts it at x = 580.
  const int box = std::max(2, p.height / 6) & ~1;
  const int travel = std::max(1, p.width - box);
  const int box_x = static_cast<int>((frame_index * travel / 120) % travel);
  FillRect(p, box_x, p.height - box - box / 2, box, box, kGrey);

  static constexpr uint8_t kBlack[3] = {16, 128, 128};
  const int scale = Scale(p.width, p.height);
  const TextBox counter = LineBox(p.width, p.height, 0);
  const TextBox clock = LineBox(p.width, p.height, 1);
  FillRect(p, counter.x, counter.y, counter.width, clock.y + clock.height - counter.y, kBlack);
  char line[24];
  // The modulo holds the number to ten digits, which with "F " fills the kLineChars the box is
  // sized for.
  std::snprintf(line, sizeof(line), "F %010lld", static_cast<long long>(frame_index % 10000000000));
  DrawText(p, line, counter.x + scale, counter.y + scale, scale);
  DrawText(p, ClockText(clock_ms), clock.x + scale, clock.y + scale, scale);
}

}  // namespace service::media
