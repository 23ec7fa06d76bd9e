#!/usr/bin/env bash
# Plays the development service's live test stream: starts the service, opens
# the demo application TalvorPlayerApp on it playing the stream "demo", and
# stops the service when the application ends. Without a display talvor-play
# runs headless (on Xvfb) for 10 s and prints its states and statistics.
# Extra arguments go to the player.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SERVICE="$ROOT/build/tools/talvor-service"
PLAYER="$ROOT/build/tools/talvor-play"
PORT="${TALVOR_DEMO_PORT:-8888}"

"$SERVICE" --port "$PORT" --live demo --playback demorec:20000 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT

# Wait for the service to listen (at most 10 s).
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    break
  fi
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The demo application, its stream ID filled in and Play pressed.
  TALVOR_SERVICE_PORT="$PORT" "$ROOT/build/app/TalvorPlayerApp" --stream demo --play "$@"
else
  echo "talvor: no display; playing headless (under Xvfb) for 10 s" >&2
  # A machine without a display usually has no sound device either: SDL's
  # dummy driver plays at real-time pace into nothing.
  SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$PLAYER" --port "$PORT" --stream demo --buffer 200 --headless --duration 10 "$@"
fi
