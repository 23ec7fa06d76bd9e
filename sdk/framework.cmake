# Qt side of the framework: the player view and the OpenGL presenter.
target_sources(TalvorPlayer PRIVATE framework_version.cc)
include(video/gl/gl.cmake)
