# The video render and the display geometry (engine side, no Qt).
target_sources(talvor_engine PRIVATE
  video/playback_schedule.cc
  video/render_clock.cc
  video/video_render.cc
  video/video_surface.cc)
