target_sources(talvor_engine PRIVATE
  packet.cc
  util.cc
  char_impl.cc
  timer.cc
  waitable_event_posix.cc
  thread_attributes.cc)
# Handshake cryptography and the channels' SRTP sessions.
target_sources(talvor_engine PRIVATE crypto.cc srtp_context.cc)
