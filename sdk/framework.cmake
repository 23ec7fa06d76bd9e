# Qt side of the framework: the player view and the OpenGL presenter.
include(video/gl/gl.cmake)

# The player view, its objects and the glue the engine calls back through.
# The public headers are listed so that moc sees the view's.
target_sources(TalvorPlayer PRIVATE
  include/talvor/talvorplayer.h
  include/talvor/talvorplayer_objects.h
  include/talvor/talvorplayer_timeline.h
  talvorplayer.cc
  talvorplayer_timeline.cc
  talvorplayer_objects.cc
  talvorplayer_callbacks.cc
  talvorplayer_device.cc
  talvorplayer_engine.cc)
target_include_directories(TalvorPlayer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
include(install/install.cmake)
