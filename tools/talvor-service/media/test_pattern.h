// The generated picture: moving colour bars and a box that cross the frame,
// with the frame counter and a clock drawn in large digits so that a viewer
// (or a test decoding the stream) sees each picture change.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_TEST_PATTERN_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_TEST_PATTERN_H_

#include <cstdint>
#include <string>

namespace service::media {

// Planar 4:2:0, 8 bits, limited range; width and height even.
struct PictureView {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int y_stride = 0;
  int uv_stride = 0;
  int width = 0;
  int height = 0;
};

struct TextBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the counter line is drawn for a picture of this size: the region a
// test compares between pictures.
TextBox CounterBox(int width, int height);

// Draws picture `frame_index`: the counter line "F 000123" and the clock
// line "HH:MM:SS.mmm" (UTC of `clock_ms`, milliseconds since the epoch or
// since the recording began).
void DrawTestPattern(const PictureView& picture, int64_t frame_index, int64_t clock_ms);

// The clock line as drawn.
std::string ClockText(int64_t clock_ms);

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_TEST_PATTERN_H_
