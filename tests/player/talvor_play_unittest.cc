// talvor-play as a script runs it: against the development service, a closed
// port, and bad arguments. Both programs run as real processes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "development_service.h"
#include "qt_app.h"
#include "support/closed_port.h"

namespace {

// Runs the built talvor-play program as a child process and judges it by its exit code, its JSON
// lines on standard output and its text on standard error. RunPlay starts the program and gathers
// all three, JsonLines parses the output, and the tests then walk through the events. Tests that
// need a stream start a DevelopmentService first and pass its port on the command line. Each test
// calls EnsureApplication before it starts a process, which also sets XDG_RUNTIME_DIR, if it was
// unset, for the children to inherit.
const QString kPlay = QStringLiteral(TALVOR_BUILD_DIR "/tools/talvor-play");

struct Result {
  // -1 stands for a run that did not exit normally, so it matches none of the codes the tests
  // expect.
  int exit_code = -1;
  QString out;
  QString err;
};

Result RunPlay(const QStringList& args, int timeout_ms = 30000) {
  QProcess process;
  process.start(kPlay, args);
  // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and this
  // function has one to return.
  EXPECT_TRUE(process.waitForFinished(timeout_ms)) << args.join(' ').toStdString();
  // exitCode() has a meaning only after a normal exit, so a crash is reported as -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

using test_support::ClosedPort;

// Turns each non-empty line into one object. A line that is not JSON fails the test but still adds
// an empty object, so the result has as many entries as the output has lines.
std::vector<QJsonObject> JsonLines(const QString& out) {
  std::vector<QJsonObject> lines;
  // Output that ends in a newline would otherwise yield an empty last piece, which fails to parse.
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    lines.push_back(document.object());
  }
  return lines;
}

TEST(TalvorPlayTest, PlaysTheDevelopmentStreamHeadless) {
  EnsureApplication();
  DevelopmentService service;
  ASSERT_NE(service.port(), 0);
  const Result result =
      RunPlay({"--port", QString::number(service.port()), "--headless", "--duration", "5"});
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  bool buffering = false;
  bool playing = false;
  bool pictures = false;
  bool levels = false;
  bool announced = false;
  int stats = 0;
  int last_display_width = 0;
  QString end_reason;
  for (const QJsonObject& line : JsonLines(result.out)) {
    const QString event = line["event"].toString();
    // The checks tie each state number to its printed name: 2 is "buffering" and 1 is "playing".
    if (event == "state" && line["state"].toInt() == 2) {
      buffering = true;
      EXPECT_EQ(line["name"].toString(), "buffering");
    } else if (event == "state" && line["state"].toInt() == 1) {
      playing = buffering;  // Buffering came first.
      EXPECT_EQ(line["name"].toString(), "playing");
    } else if (event == "stats") {
      ++stats;
      // Sticky: one stats line with audio levels is enough, and later lines without them do not
      // undo it.
      levels = levels || line["audio_levels"].toInt() > 0;
      const QJsonObject video = line["video"].toObject();
      // The picture size is checked only for lines that report frames. The pictures flag is
      // checked after the loop, so a run without any frames fails there instead of skipping these
      // checks unnoticed.
      if (video["fps"].toInt() > 0) {
        pictures = true;
        EXPECT_EQ(video["width"].toInt(), 1280);
        EXPECT_EQ(video["height"].toInt(), 720);
        EXPECT_GT(line["bytes_per_second"].toInt(), 0);
        // A loaded machine may decode the first pictures of a second before
        // one is drawn; the window's size shows once one is.
        last_display_width = video["display_width"].toInt();
      }
      // Looks for both keys first, since a missing key would read as an empty codec name. Lines
      // that lack one of them are passed over, and the announced flag makes sure that at least one
      // line had both.
      if (line.contains("audio") && line.contains("video")) {
        announced = true;
        EXPECT_EQ(line["audio"].toObject()["codec"].toString(), "Opus");
        EXPECT_EQ(line["video"].toObject()["codec"].toString(), "H.264");
      }
    } else if (event == "end") {
      end_reason = line["reason"].toString();
    }
  }
  EXPECT_TRUE(buffering) << result.out.toStdString();
  EXPECT_TRUE(playing);
  EXPECT_TRUE(pictures);
  EXPECT_EQ(last_display_width, 960);  // The 960x540 window.
  EXPECT_TRUE(levels);
  EXPECT_TRUE(announced);
  // Five seconds would give about six lines, one for the streams and one for each second, so 4
  // leaves room for a slow start.
  EXPECT_GE(stats, 4);  // The streams, then once a second.
  EXPECT_EQ(end_reason, "duration");
}

// Regression: the engine wrote its "seek" lines for each window on standard
// output, between the JSON lines.
TEST(TalvorPlayTest, APlaybackPrintsOnlyJsonOnStandardOutput) {
  EnsureApplication();
  // The service is given a recording whose ID, before the colon, is the "rec" that talvor-play
  // asks for below.
  DevelopmentService service({"--playback", "rec:10000", "--size", "320x240", "--fast"});
  ASSERT_NE(service.port(), 0);
  const Result result = RunPlay({"--port", QString::number(service.port()), "--playback", "rec",
                                 "--headless", "--duration", "3"});
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  const std::vector<QJsonObject> lines = JsonLines(result.out);
  // Without this, a run that printed nothing would pass the loop below.
  EXPECT_FALSE(lines.empty());
  for (const QJsonObject& line : lines) {
    EXPECT_TRUE(line.contains("event")) << result.out.toStdString();
  }
  // Shows that the engine did write its seek lines in this run, so their absence from standard
  // output means they went elsewhere and not that no seek took place.
  EXPECT_TRUE(result.err.contains("seek 8 to 10")) << result.err.toStdString();
}

// Each way a stream fails to start is printed as a failure event from the
// player's first attempt, and the run ends with status 1 after its duration.
TEST(TalvorPlayTest, FailuresAreReportedAndEndTheRunWithStatusOne) {
  EnsureApplication();
  DevelopmentService service;
  ASSERT_NE(service.port(), 0);
  const QString port = QString::number(service.port());
  const struct {
    const char* name;
    QStringList args;
    const char* kind;
    // Expected in the event's "code" field: 0 where no service answered, otherwise the status the
    // service replied with.
    int code;
    const char* stderr_text;
  } kCases[] = {
      {"closed port",
       {"--port", QString::number(ClosedPort())},
       "service_unreachable",
       0,
       "nothing played: cannot reach the streaming service at 127.0.0.1:"},
      {"unknown stream",
       {"--port", port, "--stream", "nosuchstream"},
       "stream_not_found",
       404,
       "has no stream of that ID"},
      {"refused key",
       {"--port", port, "--key", "wrongkey"},
       "key_refused",
       401,
       "refused the application key (401 Unknown application key)"},
  };
  for (const auto& failure : kCases) {
    SCOPED_TRACE(failure.name);
    // The flags shared by all rows are added here. The duration is what ends the run, as the
    // player goes on retrying after a failure.
    const Result result = RunPlay(failure.args + QStringList{"--headless", "--duration", "2"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.contains(failure.stderr_text)) << result.err.toStdString();
    const auto lines = JsonLines(result.out);
    int failures = 0;
    for (const QJsonObject& line : lines) {
      if (line["event"].toString() != "failure")
        continue;
      ++failures;
      EXPECT_EQ(line["kind"].toString(), failure.kind);
      EXPECT_EQ(line["code"].toInt(), failure.code);
    }
    // Retries that fail the same way are not repeated.
    EXPECT_EQ(failures, 1) << result.out.toStdString();
    // Stops the test here if there is no output, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"].toString(), "end");
    // The end line repeats the process's exit status and the failure, so a script can learn the
    // outcome from standard output alone.
    EXPECT_EQ(lines.back()["exit_code"].toInt(), 1);
    EXPECT_EQ(lines.back()["failure"].toObject()["kind"].toString(), failure.kind);
  }
}

// Every connection the service sees is the player's own: no probe before it.
TEST(TalvorPlayTest, MakesNoConnectionOfItsOwn) {
  EnsureApplication();
  DevelopmentService service;
  ASSERT_NE(service.port(), 0);
  const Result result =
      RunPlay({"--port", QString::number(service.port()), "--headless", "--duration", "2"});
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  // Taken after RunPlay has returned, so the log covers the whole run.
  const QString log = service.TakeLog();
  // Proves that the log has recorded a connection; in an empty log the check for absent text below
  // would pass without meaning anything.
  EXPECT_TRUE(log.contains("result=ok")) << log.toStdString();
  EXPECT_FALSE(log.contains("closed before a request")) << log.toStdString();
}

// Status 2 keeps a command line that is turned down apart from status 1, with which a run ends
// when nothing played.
TEST(TalvorPlayTest, BadArgumentsExitWithUsage) {
  EnsureApplication();
  // The last case is well formed but names a decoder that cannot be used here, and it must end
  // with the same status as a malformed one.
  for (const QStringList& args : {QStringList{"--volume", "101"}, QStringList{"--bogus"},
                                  QStringList{"--decoder", "VT_H264", "--port", "1"}}) {
    const Result result = RunPlay(args);
    EXPECT_EQ(result.exit_code, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(result.err.startsWith("talvor-play: ")) << result.err.toStdString();
  }
  // Asking for help is no error: the text goes to standard output and the status is 0.
  const Result help = RunPlay({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.contains("--list-decoders"));
}

// No service is started and no port is given, so the list has to come from the program alone, as
// one "decoder" event per line.
TEST(TalvorPlayTest, ListsTheDecoders) {
  EnsureApplication();
  const Result result = RunPlay({"--list-decoders"});
  EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
  const auto lines = JsonLines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front()["name"].toString(), "FFMPEG_H264");
  EXPECT_EQ(lines.front()["event"].toString(), "decoder");
}

}  // namespace
