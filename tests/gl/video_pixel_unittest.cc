// End to end under Xvfb: an H.264 clip made by libx264 from a known picture
// goes through the video render, a real decoder and the OpenGL presenter into
// a real window; the pixels read back show the picture's colours, turned and
// mirrored as the stream says, in the rectangle GetViewports chose, with black
// around it.

#include <gtest/gtest.h>

#include <QImage>
#include <utility>

#include "gl_test_support.h"
#include "support/wait_until.h"
#include "test_clip.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"
#include "video/video_render.h"

namespace {

using gltest::Rgb;

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 240;
constexpr int kTolerance = 12;  // Lossy coding of flat areas, chroma at half size.
// The clip's quadrants: top-left white, top-right red, bottom-left green,
// bottom-right blue.
const Rgb kQuadrants[4] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
// The same samples (limited-range BT.601 values) in a stream tagged full
// range: read as full range, Y=235 is grey 235 and the primaries keep their
// offsets, e.g. red R = 81 + 1.402 x (240 - 128) = 238.
const Rgb kQuadrantsReadAsFull[4] = {{235, 235, 235}, {238, 14, 14}, {13, 238, 14}, {16, 15, 239}};

struct Rect {
  int x, y, width, height;
};

struct PixelCase {
  const char* name;
  talvor::VideoCodec codec;
  bool full_range;
  int orientation;
  int rotate;
  int mirror_horizontal;
  int mirror_vertical;
  int shown[4];  // Clip quadrant shown in each quadrant of the rectangle.
  Rect rect;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
  *os << c.name;
}

const test_clip::Clip& QuadrantClip(bool full_range) {
  auto make = [](bool full) {
    test_clip::Options options;
    options.width = 128;
    options.height = 64;
    options.frames = 3;
    options.pattern = test_clip::Pattern::kQuadrants;
    options.full_range = full;
    return test_clip::EncodeH264(options);
  };
  static const test_clip::Clip limited = make(false);
  static const test_clip::Clip full = make(true);
  return full_range ? full : limited;
}

class PixelTest : public testing::TestWithParam<PixelCase> {
 protected:
  void SetUp() override {
    window_ = gltest::ShowWindow(kClientWidth, kClientHeight);
    ASSERT_TRUE(window_) << "the window was not exposed";
    auto surface = std::make_unique<VideoSurfaceGL>();
    surface->SetWindow(window_.get());
    ASSERT_TRUE(surface->InitGLWindow());
    surface->set_client_width(kClientWidth);
    surface->set_client_height(kClientHeight);
    surface_ = surface.get();
    ASSERT_TRUE(render_.Init());
    render_.set_surface(std::move(surface));
  }

  void TearDown() override {
    render_.Stop();
    render_.UnInit();
    window_.reset();
  }

  // Starts a live render of `clip`, waits until the render has taken every
  // frame and presented at least one (the pictures are alike), and returns
  // what the window shows.
  QImage PresentPictures(const test_clip::Clip& clip, talvor::VideoCodec codec) {
    render_.set_codec(codec);
    render_.set_video_coding_format(talvor::VideoCodingFormat::H264);
    render_.SetBufferTime(0);
    EXPECT_TRUE(render_.SetParameterSets(clip.sps.data(), static_cast<int>(clip.sps.size()),
                                         clip.pps.data(), static_cast<int>(clip.pps.size())));
    if (!render_.Start()) {
      ADD_FAILURE() << "the render did not start";
      return {};
    }
    for (size_t i = 0; i < clip.frames.size(); ++i) {
      const std::vector<uint8_t>& bytes = clip.frames[i];
      talvor::FramePtr frame =
          talvor::NewFrame(talvor::MediaType::Video, bytes.data(),
                           static_cast<uint32_t>(bytes.size()), 90000 + 3000 * uint32_t(i));
      frame->nal_type = bytes[4] & 0x1F;
      render_.DoPacket(std::move(frame));
    }
    const bool presented = test_support::WaitUntil(
        [&] {
          const talvor::VideoTimeline& timeline = render_.timeline();
          if (timeline.written() < clip.frames.size()) {
            return false;
          }
          for (uint64_t i = 0; i < timeline.written(); ++i) {
            talvor::VideoFrameTimes times;
            if (timeline.Read(i, &times) && times.present_ns != 0) {
              return true;
            }
          }
          return false;
        },
        std::chrono::seconds(10));
    if (!presented) {
      ADD_FAILURE() << "nothing presented";
      return {};
    }
    return gltest::GrabWindow(window_.get());
  }

  std::unique_ptr<VideoWindow> window_;
  VideoRender render_;
  VideoSurfaceGL* surface_ = nullptr;  // Owned by render_.
};

TEST_P(PixelTest, DecodedPictureIsPresentedAsTheStreamSays) {
  const PixelCase& c = GetParam();
  render_.SetOrientation(c.orientation, c.rotate, c.mirror_horizontal, c.mirror_vertical);
  const QImage image = PresentPictures(QuadrantClip(c.full_range), c.codec);
  ASSERT_EQ(image.width(), kClientWidth);
  ASSERT_EQ(image.height(), kClientHeight);
  EXPECT_EQ(render_.video_width(), 128);
  EXPECT_EQ(render_.video_height(), 64);
  EXPECT_EQ(surface_->display_x(), c.rect.x);
  EXPECT_EQ(surface_->display_y(), c.rect.y);
  EXPECT_EQ(render_.display_width(), c.rect.width);
  EXPECT_EQ(render_.display_height(), c.rect.height);

  const Rect& r = c.rect;
  const int centres[4][2] = {
      {r.x + r.width / 4, r.y + r.height / 4},
      {r.x + 3 * r.width / 4, r.y + r.height / 4},
      {r.x + r.width / 4, r.y + 3 * r.height / 4},
      {r.x + 3 * r.width / 4, r.y + 3 * r.height / 4},
  };
  for (int i = 0; i < 4; ++i) {
    const QRgb pixel = image.pixel(centres[i][0], centres[i][1]);
    const Rgb* palette = c.full_range ? kQuadrantsReadAsFull : kQuadrants;
    EXPECT_TRUE(gltest::Near(pixel, palette[c.shown[i]], kTolerance))
        << "quadrant " << i << " is " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
  }
  // Black outside the rectangle, picture just inside its edges.
  const Rgb black = {0, 0, 0};
  if (r.y > 0) {
    EXPECT_TRUE(gltest::Near(image.pixel(kClientWidth / 2, r.y - 2), black, 0));
    EXPECT_TRUE(gltest::Near(image.pixel(kClientWidth / 2, r.y + r.height + 1), black, 0));
    EXPECT_FALSE(gltest::Near(image.pixel(kClientWidth / 2, r.y + 1), black, 40));
  }
  if (r.x > 0) {
    EXPECT_TRUE(gltest::Near(image.pixel(r.x - 2, kClientHeight / 2), black, 0));
    EXPECT_TRUE(gltest::Near(image.pixel(r.x + r.width + 1, kClientHeight / 2), black, 0));
    EXPECT_FALSE(gltest::Near(image.pixel(r.x + 1, kClientHeight / 4), black, 40));
  }
}

// 128x64 in 320x240: (0, 40, 320, 160); turned a quarter with the
// orientation flag, 64x128: (100, 0, 120, 240).
const PixelCase kPixelCases[] = {
    {"upright", talvor::VideoCodec::FFmpeg, false, 0, 0, 0, 0, {0, 1, 2, 3}, {0, 40, 320, 160}},
    {"upright_openh264",
     talvor::VideoCodec::OpenH264,
     false,
     0,
     0,
     0,
     0,
     {0, 1, 2, 3},
     {0, 40, 320, 160}},
    {"full_range_tag_honoured",
     talvor::VideoCodec::FFmpeg,
     true,
     0,
     0,
     0,
     0,
     {0, 1, 2, 3},
     {0, 40, 320, 160}},
    {"quarter_clockwise",
     talvor::VideoCodec::FFmpeg,
     false,
     1,
     90,
     0,
     0,
     {2, 0, 3, 1},
     {100, 0, 120, 240}},
    {"half_turn", talvor::VideoCodec::FFmpeg, false, 1, 180, 0, 0, {3, 2, 1, 0}, {0, 40, 320, 160}},
    {"quarter_counter_clockwise",
     talvor::VideoCodec::FFmpeg,
     false,
     1,
     270,
     0,
     0,
     {1, 3, 0, 2},
     {100, 0, 120, 240}},
    {"counter_clockwise_mirrored",
     talvor::VideoCodec::OpenH264,
     false,
     1,
     270,
     1,
     0,
     {3, 1, 2, 0},
     {100, 0, 120, 240}},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         PixelTest,
                         testing::ValuesIn(kPixelCases),
                         [](const testing::TestParamInfo<PixelCase>& info) {
                           return std::string(info.param.name);
                         });

class StopTest : public PixelTest {};

TEST_F(StopTest, StoppingTheRenderBlanksTheWindow) {
  const QImage picture = PresentPictures(QuadrantClip(false), talvor::VideoCodec::FFmpeg);
  ASSERT_FALSE(picture.isNull());
  render_.Stop();
  const QImage image = gltest::GrabWindow(window_.get());
  ASSERT_EQ(image.width(), kClientWidth);
  for (int y = 0; y < image.height(); y += 6) {
    for (int x = 0; x < image.width(); x += 6) {
      ASSERT_TRUE(gltest::Near(image.pixel(x, y), {0, 0, 0}, 0)) << x << "," << y;
    }
  }
}

TEST_F(StopTest, WindowGoingAwayStopsTheRenderFirst) {
  ASSERT_FALSE(PresentPictures(QuadrantClip(false), talvor::VideoCodec::FFmpeg).isNull());
  // Keep the render thread busy drawing while the window goes.
  for (int i = 0; i < 60; ++i) {
    const std::vector<uint8_t>& bytes = QuadrantClip(false).frames[i % 3];
    talvor::FramePtr frame = talvor::NewFrame(talvor::MediaType::Video, bytes.data(),
                                              static_cast<uint32_t>(bytes.size()),
                                              99000 + 3000 * static_cast<uint32_t>(i));
    frame->nal_type = bytes[4] & 0x1F;
    render_.DoPacket(std::move(frame));
  }
  bool stopped = false;
  window_->set_surface_destroyed_callback([&] {
    render_.Stop();
    stopped = true;
  });
  window_.reset();
  EXPECT_TRUE(stopped);
  // Nothing is drawn into the window that is gone.
  surface_->Restore();
  EXPECT_FALSE(surface_->Render());
}

}  // namespace
