# The OpenGL presenter (framework side, needs Qt).
target_sources(TalvorPlayer PRIVATE
  video/gl/video_window.cc
  video/gl/video_window.h
  video/gl/video_surface_gl.cc
  video/gl/video_surface_gl_object.cc
  video/gl/yuv_to_rgb.cc
  video/gl/shaders/shaders.qrc)
