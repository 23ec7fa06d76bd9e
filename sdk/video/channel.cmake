target_sources(talvor_engine PRIVATE video/video_packet.cc)
