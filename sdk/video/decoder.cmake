# Video decoders and the decoder catalogue.
target_sources(talvor_engine PRIVATE
  video/video_decoder.cc
  video/video_codec.cc
  video/video_codec_gpu.cc
  video/codec/decoder_impl.cc)
