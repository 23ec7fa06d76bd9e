// Pictures cut in many slices, end to end under Xvfb: a clip from libx264
// (4 or 15 slices per picture, as x264's sliced threads make them) served
// by the development service, played by the real player and decoder into a
// real window. Each picture read back from the window matches a reference
// decode of the clip (libavcodec, the whole file at once), and the
// statistics count pictures, not slices.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "e2e_harness.h"
#include "gl_test_support.h"
#include "video/gl/video_surface_gl.h"
#include "video/gl/video_window.h"
#include "video/video_render.h"

namespace {

constexpr int kWidth = 960;  // The clip and the window: no scaling.
constexpr int kHeight = 540;

// Luma of an RGB pixel by BT.709, on the 0..255 scale.
double Luma(int r, int g, int b) {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

int Clamp(double value) {
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// A decoded picture as the presenter shows it: limited-range BT.709 YCbCr
// to RGB, then the luma of that RGB, so that both sides clip alike.
std::vector<double> ShownLuma(const AVFrame* frame) {
  std::vector<double> luma(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* ys = frame->data[0] + y * frame->linesize[0];
    const uint8_t* us = frame->data[1] + (y / 2) * frame->linesize[1];
    const uint8_t* vs = frame->data[2] + (y / 2) * frame->linesize[2];
    for (int x = 0; x < kWidth; ++x) {
      const double l = (ys[x] - 16) * 255.0 / 219.0;
      const double cb = (us[x / 2] - 128) * 255.0 / 224.0;
      const double cr = (vs[x / 2] - 128) * 255.0 / 224.0;
      const int r = Clamp(l + 1.5748 * cr);
      const int g = Clamp(l - 0.1873 * cb - 0.4681 * cr);
      const int b = Clamp(l + 1.8556 * cb);
      luma[static_cast<size_t>(y) * kWidth + x] = Luma(r, g, b);
    }
  }
  return luma;
}

// Every picture of the file, decoded by libavcodec.
std::vector<std::vector<double>> ReferenceDecode(const std::string& path) {
  std::vector<std::vector<double>> pictures;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    return pictures;
  }
  avformat_find_stream_info(format, nullptr);
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (stream >= 0 &&
      avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(context, codec, nullptr) >= 0) {
    auto drain = [&] {
      while (avcodec_receive_frame(context, frame) == 0) {
        if (frame->width == kWidth && frame->height == kHeight) {
          pictures.push_back(ShownLuma(frame));
        }
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) {
        avcodec_send_packet(context, packet);
        drain();
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return pictures;
}

double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = a[i] - b[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The best match of a read-back among the reference pictures: the window
// shows whichever picture the stream had reached.
double BestPsnr(const QImage& image, const std::vector<std::vector<double>>& references) {
  std::vector<double> shown(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const QRgb pixel = image.pixel(x, y);
      shown[static_cast<size_t>(y) * kWidth + x] = Luma(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
  }
  double best = 0;
  for (const std::vector<double>& reference : references) {
    best = std::max(best, Psnr(shown, reference));
  }
  return best;
}

struct SliceCase {
  const char* name;
  int slices;
  talvor::VideoCodec codec;
};

void PrintTo(const SliceCase& c, std::ostream* os) {
  *os << c.name;
}

class SlicedStreamTest : public testing::TestWithParam<SliceCase> {
 protected:
  void SetUp() override { e2e_test::SetUpProcess(); }
};

TEST_P(SlicedStreamTest, WindowShowsTheReferencePicturesAndTheStatisticsCountPictures) {
  const SliceCase& c = GetParam();
  e2e_test::TempDir files;
  // Colours tagged and converted as players assume for HD (BT.709,
  // limited range), so that the read-back can match the reference.
  const std::string clip = files.path() + "/clip.ts";
  ASSERT_EQ(e2e_test::RunProgram(
                {"ffmpeg",
                 "-loglevel",
                 "error",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=960x540:rate=30",
                 "-t",
                 "2",
                 "-vf",
                 "scale=out_color_matrix=bt709:out_range=tv",
                 "-pix_fmt",
                 "yuv420p",
                 "-colorspace",
                 "bt709",
                 "-color_primaries",
                 "bt709",
                 "-color_trc",
                 "bt709",
                 "-color_range",
                 "tv",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "veryfast",
                 "-tune",
                 "zerolatency",
                 "-profile:v",
                 "baseline",
                 "-b:v",
                 "3M",
                 "-x264-params",
                 "slices=" + std::to_string(c.slices) +
                     ":sliced-threads=0:keyint=30:min-keyint=30:scenecut=0:repeat-headers=1",
                 clip},
                std::chrono::seconds(60)),
            0);
  const std::vector<std::vector<double>> references = ReferenceDecode(clip);
  ASSERT_EQ(references.size(), 60u);

  auto window = gltest::ShowWindow(kWidth, kHeight);
  ASSERT_TRUE(window) << "the window was not exposed";
  auto surface = std::make_unique<VideoSurfaceGL>();
  surface->SetWindow(window.get());
  ASSERT_TRUE(surface->InitGLWindow());
  surface->set_client_width(kWidth);
  surface->set_client_height(kHeight);

  service::ServiceConfig config = handshake_test::Service::Config();
  config.streams[0].audio = false;
  config.media.input = clip;  // Played from its start, looping.
  handshake_test::Service service(config);
  e2e_test::Playing playing;
  ASSERT_TRUE(playing.Start(talvor::VideoCodingFormat::H264, 300, std::move(surface), c.codec));
  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.pictures() >= 15; },
                                      std::chrono::seconds(15)));

  // Four looks at the window, each after a further picture was presented.
  for (int read = 0; read < 4; ++read) {
    const int pictures = playing.viewer.pictures();
    ASSERT_TRUE(test_support::WaitUntil([&] { return playing.viewer.pictures() > pictures; },
                                        std::chrono::seconds(5)))
        << "nothing presented";
    const QImage image = gltest::GrabWindow(window.get());
    ASSERT_EQ(image.width(), kWidth);
    ASSERT_EQ(image.height(), kHeight);
    EXPECT_GE(BestPsnr(image, references), 38.0) << "read-back " << read;
  }

  ASSERT_TRUE(test_support::WaitUntil([&] { return playing.player.updates().size() >= 5; },
                                      std::chrono::seconds(10)));
  playing.End();
  window.reset();
  EXPECT_EQ(playing.viewer.pictures(), playing.viewer.decoded());
  const auto updates = playing.player.updates();
  for (size_t i = 1; i + 1 < updates.size(); ++i) {
    EXPECT_EQ(updates[i].first.video_width, kWidth);
  }
  // Pictures counted, not slices.
  e2e_test::ExpectFramesCounted(playing);
}

INSTANTIATE_TEST_SUITE_P(
    Slices,
    SlicedStreamTest,
    testing::Values(SliceCase{"FourSlicesFfmpeg", 4, talvor::VideoCodec::FFmpeg},
                    SliceCase{"FifteenSlicesFfmpeg", 15, talvor::VideoCodec::FFmpeg},
                    SliceCase{"FourSlicesOpenH264", 4, talvor::VideoCodec::OpenH264}),
    [](const testing::TestParamInfo<SliceCase>& info) { return info.param.name; });

}  // namespace
