target_sources(talvor_engine PRIVATE
  packet.cc
  util.cc
  char_impl.cc
  timer.cc
  waitable_event_posix.cc
  thread_attributes.cc)
