/*
 * Initialises the attribute object on construction and destroys it on destruction.
 */
#include "thread_attributes.h"

ThreadAttributes::ThreadAttributes() {
  pthread_attr_init(&attr_);
}

ThreadAttributes::~ThreadAttributes() {
  pthread_attr_destroy(&attr_);
}
