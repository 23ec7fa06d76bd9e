# Runtime support.
target_sources(talvor_engine PRIVATE
  packet.cc
  media_timeline.cc
  media_schedule.cc
  util.cc
  char_impl.cc
  timer.cc
  waitable_event_posix.cc
  thread_attributes.cc
  log.cc)
# Text codecs, key material and library-wide settings.
target_sources(talvor_engine PRIVATE
  base58.cc
  base64.cc
  keys_obfuscator.cc
  globals.cc)
# Handshake cryptography and the channels' SRTP sessions.
target_sources(talvor_engine PRIVATE
  crypto.cc
  srtp_library.cc
  srtp_context.cc
  srtp_channel.cc
  handshake_json.cc)
# Reading JSON documents (also the development service's).
target_sources(talvor_engine PRIVATE json_object.cc)
# The pull stream: transport, controller and its steps.
target_sources(talvor_engine PRIVATE
  stream.cc
  pull_stream.cc
  pull_stream_handshake.cc
  pull_stream_sdp.cc
  pull_stream_stats.cc
  pull_stream_packet.cc
  frame_assembler.cc)
