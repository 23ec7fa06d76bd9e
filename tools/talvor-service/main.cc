// talvor-service: the development streaming service. Serves the pull
// handshake to Talvor players on a local address until SIGINT or SIGTERM.

#include <signal.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>

#include "server.h"
#include "service_config.h"

int main(int argc, char** argv) {
  std::string error;
  std::optional<service::ServiceConfig> config = service::ParseCommandLine(argc, argv, &error);
  if (!config) {
    std::fprintf(error.empty() ? stdout : stderr, "%s%s%s", error.c_str(),
                 error.empty() ? "" : "\n", service::Usage().c_str());
    return error.empty() ? 0 : 2;
  }

  // The encoders' per-session summaries would drown the connection log.
  av_log_set_level(AV_LOG_ERROR);

  // Every thread inherits the blocked signals; only sigwait below takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  service::Server server(*config);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "talvor-service: cannot listen: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stdout, "talvor-service: listening on %s:%u\n", config->host.c_str(), server.port());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  std::fprintf(stdout, "talvor-service: stopped after %d connections\n", server.connections());
  return 0;
}
