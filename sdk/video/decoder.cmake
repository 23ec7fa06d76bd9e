# Video decoders and the decoder catalogue.
target_sources(talvor_engine PRIVATE
  video/video_decoder.cc
  video/video_codec.cc
  video/bgra_pixels.cc
  video/half_size_rgb.cc
  video/scaled_rgb.cc
  video/scale_rows.cc
  video/scale_taps.cc
  video/side_thread.cc
  video/nv12_chroma.cc
  video/video_codec_gpu.cc
  video/codec/decoder_impl.cc
  video/codec/ffmpeg_decoder.cc
  video/codec/h264_sps_fields.cc
  video/codec/openh264_decoder.cc
  video/codec/vaapi_device.cc
  video/linux/video_decoder_linux.cc)
