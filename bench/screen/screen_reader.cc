// talvor-screen-reader: watches one row of an X display for the benchmark
// clips' picture-number barcode and writes "monotonic_us number" each time
// the number on the screen changes, until SIGINT/SIGTERM or --seconds.
// Monotonic time (CLOCK_MONOTONIC) is the clock of the service's send log.
//
//   talvor-screen-reader --x 0 --y 30 --width 960 --out FILE [--seconds S]
//                        [--interval-us N]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "barcode.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

int64_t MonotonicUs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

struct Options {
  int x = 0;
  int y = 30;
  int width = 960;
  double seconds = 0;     // 0: until a signal.
  int interval_us = 250;  // Pause between reads, so the reader leaves the cores to the players.
  std::string out;
};

bool ParseInt(const char* text, int min, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < min || parsed > 100000) {
    return false;
  }
  *value = static_cast<int>(parsed);
  return true;
}

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    bool ok = true;
    if (name == "--x") {
      ok = ParseInt(value, 0, &options.x);
    } else if (name == "--y") {
      ok = ParseInt(value, 0, &options.y);
    } else if (name == "--width") {
      ok = ParseInt(value, bench::kBarcodeBlocks, &options.width);
    } else if (name == "--interval-us") {
      ok = ParseInt(value, 0, &options.interval_us);
    } else if (name == "--seconds") {
      char* end = nullptr;
      options.seconds = std::strtod(value, &end);
      ok = end != value && *end == '\0' && options.seconds >= 0;
    } else if (name == "--out") {
      options.out = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "talvor-screen-reader: bad option %s %s\n", name.c_str(), value);
      return std::nullopt;
    }
  }
  if (argc % 2 != 1 || options.out.empty()) {
    std::fprintf(stderr,
                 "usage: talvor-screen-reader --out FILE [--x X] [--y Y] [--width W] "
                 "[--seconds S] [--interval-us N]\n");
    return std::nullopt;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "talvor-screen-reader: cannot open the display\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  const Window root = DefaultRootWindow(display);

  // One short line per change, flushed at once so that a long run can be
  // followed while it goes (a write costs microseconds against a read's
  // hundreds).
  std::FILE* out = std::fopen(options->out.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "talvor-screen-reader: cannot write %s\n", options->out.c_str());
    return 1;
  }
  std::optional<uint32_t> shown;
  const int64_t start_us = MonotonicUs();
  const int64_t end_us =
      options->seconds > 0 ? start_us + static_cast<int64_t>(options->seconds * 1e6) : INT64_MAX;
  while (g_stop == 0 && MonotonicUs() < end_us) {
    XImage* image =
        XGetImage(display, root, options->x, options->y, options->width, 1, AllPlanes, ZPixmap);
    const int64_t now_us = MonotonicUs();
    if (image != nullptr) {
      const std::optional<uint32_t> value = bench::ReadBarcode(options->width, [&](int x) {
        return bench::PixelLuma(static_cast<uint32_t>(XGetPixel(image, x, 0)));
      });
      XDestroyImage(image);
      if (value.has_value() && value != shown) {
        std::fprintf(out, "%lld %u\n", static_cast<long long>(now_us), *value);
        std::fflush(out);
        shown = value;
      }
    }
    if (options->interval_us > 0) {
      const timespec pause = {0, options->interval_us * 1000L};
      nanosleep(&pause, nullptr);
    }
  }
  XCloseDisplay(display);
  return std::fclose(out) == 0 ? 0 : 1;
}
