target_sources(talvor_engine PRIVATE audio/audio_packet.cc)
