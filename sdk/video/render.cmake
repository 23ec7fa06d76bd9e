target_sources(talvor_engine PRIVATE video/video_render.cc)
