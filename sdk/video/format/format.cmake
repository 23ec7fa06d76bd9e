# H.264 and AV1 bitstream helpers.
target_sources(talvor_engine PRIVATE
  video/format/avc.cc
  video/format/av1.cc)
