// A host as small as it gets: initialise, create a view, look at the
// catalogue, configure, tear down. Sees only the installed public headers.

#include <talvor/talvorplayer.h>

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!TalvorPlayer::initSdk()) {
    return 3;
  }
  int result = 0;
  TalvorPlayer* player = TalvorPlayer::create();
  if (player == nullptr) {
    result = 4;
  } else {
    for (const auto& codec : player->enumerateVideoCodecs()) {
      printf("decoder %s\n", codec->name().toUtf8().constData());
    }
    TalvorPlayerLiveConfig config;
    config.setStreamId(QStringLiteral("demo"));
    player->setup(config);
    player->setBufferTime(5000);
    if (player->bufferTime() != TalvorPlayer::kMaxBufferTimeMs) {
      result = 5;
    }
    delete player;
  }
  TalvorPlayer::shutdownSdk();
  printf("host done %d\n", result);
  return result;
}
