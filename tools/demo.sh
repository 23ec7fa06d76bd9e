#!/usr/bin/env bash
# Plays the development service's live test stream: starts the service, opens
# the demo application TalvorPlayerApp on it playing the stream "demo", and
# stops the service when the application ends. Without a display the
# application plays on Xvfb, saves a screenshot of itself playing and prints
# its path. Extra arguments go to the application.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SERVICE="$ROOT/build/tools/talvor-service"
APP="$ROOT/build/app/TalvorPlayerApp"
SCREENSHOT="$ROOT/build/screenshots/demo.png"
PORT="${TALVOR_DEMO_PORT:-8888}"

# The service says when it listens; its other lines go to standard error.
ready="$(mktemp /tmp/talvor-demo-ready.XXXXXX)"
"$SERVICE" --port "$PORT" --live demo --playback demorec:20000 >"$ready" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true; rm -f "$ready"' EXIT

# Wait for it to listen (at most 10 s).
for _ in $(seq 100); do
  grep -q "listening on" "$ready" && break
  kill -0 "$service_pid" 2>/dev/null || { echo "talvor: the service did not start" >&2; exit 1; }
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The demo application, its stream ID filled in and Play pressed.
  TALVOR_SERVICE_PORT="$PORT" "$APP" --stream demo --play "$@"
else
  echo "talvor: no display; playing on Xvfb and taking a screenshot" >&2
  # A machine without a display usually has no sound device either: SDL's
  # dummy driver plays at real-time pace into nothing.
  runtime="$(mktemp -d /tmp/talvor-xdg.XXXXXX)"
  log="$ROOT/build/demo.log"
  shot="$(XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
    TALVOR_SERVICE_PORT="$PORT" xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$APP" --stream demo --play --screenshot "$SCREENSHOT" "$@" 2>"$log")" || {
    rm -rf "$runtime"
    tail -5 "$log" >&2
    echo "talvor: the demo did not play; no screenshot (log: $log)" >&2
    exit 1
  }
  rm -rf "$runtime"
  echo "talvor: the demo playing: $shot"
fi
