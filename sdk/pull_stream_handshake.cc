#include "pull_stream.h"

// The service protocol is not spoken yet: report "nothing was sent", so the
// controller's connection cycle runs and retries as it will with a real
// handshake.
int PullStream::DoHandshake() {
  return -1;
}
