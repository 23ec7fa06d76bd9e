# Opus decoding, the output device on SDL2 and the audio render.
target_sources(talvor_engine PRIVATE
  audio/audio_decoder.cc
  audio/audio_render.cc
  audio/audio_thread.cc
  audio/frame_queue.cc
  audio/sdl/sdl_audio_output.cc)
