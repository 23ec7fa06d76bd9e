#include "video/video_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "video/video_decoder.h"

namespace {

using talvor::video::VideoCodec;
using talvor::video::VideoCodecGpu;

// This machine has libavcodec with libdav1d and libopenh264 but no GPU, so
// every decoder opens and all decode in software.
TEST(VideoCodecCatalogueTest, ListsEveryDecoderThatOpensInOrder) {
  std::vector<VideoCodec*> list;
  VideoDecoder::GetCodecLists(list, L"llvmpipe (LLVM 15.0.6, 256 bits)");
  const struct {
    const char* name;
    const char* description;
    const char* format;
  } expected[] = {
      {"FFMPEG_H264", "H.264 (FFmpeg)", "AVC"},
      {"FFMPEG_AV1", "AV1 (FFmpeg)", "AV1"},
      {"OpenH264", "H.264 (OpenH264)", "AVC"},
  };
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->name(), expected[i].name);
    EXPECT_EQ(list[i]->description(), expected[i].description);
    EXPECT_EQ(list[i]->format(), expected[i].format);
    EXPECT_FALSE(list[i]->hardware_accelerated()) << expected[i].name;
    ASSERT_EQ(list[i]->GetGpus().size(), 1u);
    EXPECT_EQ(list[i]->GetGpus()[0]->name(), L"llvmpipe (LLVM 15.0.6, 256 bits)");
    // Each name selects its own decoder.
    const talvor::DecoderSelection selection = talvor::SelectDecoder(list[i]->name());
    EXPECT_NE(selection.codec, talvor::VideoCodec::None);
  }
  for (VideoCodec* entry : list)
    delete entry;  // Deletes its GPU entries too (the leak checker watches).
  list.clear();

  // Without a presenter's renderer the software GPU still has a name.
  VideoDecoder::GetCodecLists(list);
  ASSERT_FALSE(list.empty());
  EXPECT_FALSE(list[0]->GetGpus()[0]->name().empty());
  for (VideoCodec* entry : list)
    delete entry;
}

TEST(VideoCodecGpuTest, SetUuidPadsAndIgnoresOversizedInput) {
  const char bytes[300] = {1, 2, 3};
  const struct {
    int length;
    int stored_length;  // uuid_length after the call.
    char first;         // uuid()[0] after the call.
  } cases[] = {
      {3, 256, 1}, {256, 256, 1}, {0, 256, 0}, {300, 0, 0},  // Above 256: nothing changes.
      {-1, 0, 0},
  };
  for (const auto& c : cases) {
    VideoCodecGpu gpu;
    gpu.set_uuid(bytes, c.length);
    EXPECT_EQ(gpu.uuid_length(), c.stored_length) << c.length;
    EXPECT_EQ(gpu.uuid()[0], c.first) << c.length;
  }
  VideoCodecGpu gpu;
  gpu.set_uuid(bytes, 3);
  const char other[300] = {9, 9, 9, 9, 9};
  gpu.set_uuid(other, 300);
  EXPECT_EQ(gpu.uuid()[0], 1);  // An oversized uuid keeps the old one.
  gpu.set_uuid(bytes, 2);
  EXPECT_EQ(gpu.uuid()[2], 0);  // A shorter one zero-pads over the old.
}

TEST(VideoCodecTest, NamesGpusByAdapterAndOwnsThem) {
  VideoCodec codec;
  codec.set_name("FFMPEG_H264");
  codec.set_name(nullptr);
  EXPECT_EQ(codec.name(), "");
  for (long long adapter : {7LL, 8LL, 7LL}) {
    auto* gpu = new VideoCodecGpu;
    gpu->set_adapter_ids(adapter);
    codec.AddGpu(gpu);
  }
  codec.AddGpu(nullptr);
  codec.AddGpuNameAndDriverVersionById(7, L"Radeon", 42);
  ASSERT_EQ(codec.GetGpus().size(), 3u);
  EXPECT_EQ(codec.GetGpus()[0]->name(), L"Radeon");
  EXPECT_EQ(codec.GetGpus()[0]->driver_version(), 42);
  EXPECT_EQ(codec.GetGpus()[1]->name(), L"");
  EXPECT_EQ(codec.GetGpus()[2]->name(), L"Radeon");
}

}  // namespace
