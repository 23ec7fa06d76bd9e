include(video/format/format.cmake)
include(video/decoder.cmake)
include(video/render.cmake)
