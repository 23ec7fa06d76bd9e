// The player's host-side objects: identifier rules, statistics snapshots,
// the catalogue objects, the error, and the helpers behind the user data.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player_instance.h"
#include "talvor/talvorplayer_objects.h"

namespace {

// Checks the host-side objects directly, without a running service or a window. Tables drive the
// identifier, escaping and kernel version tests, so a new rule usually means a new row. The
// statistics tests build stream objects, add them to one stats object and compare lists taken
// before and after a change; one of them does so from two threads at once. The remaining tests
// cover catalogue objects, the fixed error and the device id.
struct IdentifierCase {
  const char* what;
  std::optional<QString> before;
  std::optional<QString> input;
  std::optional<QString> after;
};

// Defined above the table because its rows copy these strings: dynamic initialisation within one
// file runs in order of definition. The two lengths sit on either side of the limit, 64 accepted
// and 65 ignored.
const QString k64 = QString(64, QChar('a'));
const QString k65 = QString(65, QChar('b'));

// Unacceptable input has two outcomes. Input that is nullopt or too long leaves the old identifier
// in place, while empty input or a forbidden character clears it. The rows for these start from
// "old" so that the two can be told apart.
const IdentifierCase kIdentifierCases[] = {
    {"letters and digits stay", std::nullopt, QStringLiteral("Abc123"), QStringLiteral("Abc123")},
    {"a hyphen clears", QStringLiteral("old"), QStringLiteral("abc-1"), std::nullopt},
    {"65 characters are ignored", QStringLiteral("old"), k65, QStringLiteral("old")},
    {"64 characters stay", std::nullopt, k64, k64},
    {"nullopt is ignored", QStringLiteral("old"), std::nullopt, QStringLiteral("old")},
    {"empty clears", QStringLiteral("old"), QString(), std::nullopt},
    {"Latin-1 letter clears", QStringLiteral("old"), QString::fromUtf8("caf\xc3\xa9"),
     std::nullopt},
    {"no Latin-1 form clears", QStringLiteral("old"), QString::fromUtf8("\xe4\xb8\xad"),
     std::nullopt},
    {"a quote clears", QStringLiteral("old"), QStringLiteral("a\"b"), std::nullopt},
    {"a space clears", QStringLiteral("old"), QStringLiteral("a b"), std::nullopt},
};

TEST(PlayerConfigTest, StreamAndPlaybackIdsFollowTheSameRules) {
  for (const IdentifierCase& c : kIdentifierCases) {
    SCOPED_TRACE(c.what);
    TalvorPlayerLiveConfig live;
    // The starting value goes through the same setter as the input, so a row's "before" must
    // itself be a valid identifier or nullopt.
    live.setStreamId(c.before);
    live.setStreamId(c.input);
    EXPECT_EQ(live.streamId(), c.after);
    TalvorPlayerPlaybackConfig playback;
    playback.setPlaybackId(c.before);
    playback.setPlaybackId(c.input);
    EXPECT_EQ(playback.playbackId(), c.after);
    if (c.after.has_value()) {
      EXPECT_EQ(live.test(), c.after->toStdString());
      EXPECT_EQ(playback.test(), c.after->toStdString());
    } else {
      EXPECT_EQ(live.test(), std::nullopt);
      EXPECT_EQ(playback.test(), std::nullopt);
    }
  }
}

TEST(PlayerStatsTest, StreamsAreSnapshotsInOrder) {
  TalvorPlayerStats stats;
  EXPECT_TRUE(stats.streams()->empty());
  EXPECT_EQ(stats.getAudioStream(), nullptr);
  EXPECT_EQ(stats.getVideoStream(), nullptr);

  auto audio = std::make_shared<TalvorPlayerStatsAudioStream>();
  audio->setCodec("Opus");
  auto video = std::make_shared<TalvorPlayerStatsVideoStream>();
  video->setCodec("H.264");
  stats.addStream(audio);
  // Taken between the two additions, so it must go on holding the audio stream alone while the
  // stats object moves on to two.
  const auto before_video = stats.streams();
  stats.addStream(video);
  // A null stream is dropped, which is why the size below is 2 and not 3.
  stats.addStream(nullptr);

  ASSERT_EQ(before_video->size(), 1u);  // An earlier snapshot never changes.
  const auto now = stats.streams();
  ASSERT_EQ(now->size(), 2u);
  EXPECT_EQ((*now)[0]->type(), 0);
  EXPECT_EQ((*now)[1]->type(), 1);
  EXPECT_EQ(stats.getAudioStream(), audio);
  EXPECT_EQ(stats.getVideoStream(), video);
  EXPECT_EQ(stats.getAudioStream()->codec(), QStringLiteral("Opus"));
  EXPECT_EQ(stats.getVideoStream()->codec(), QStringLiteral("H.264"));

  stats.resetStream();
  EXPECT_TRUE(stats.streams()->empty());
  // Resetting gives the stats object an empty list but leaves lists already handed out intact, so
  // a host can finish walking one.
  EXPECT_EQ(now->size(), 2u);
  EXPECT_EQ(stats.getAudioStream(), nullptr);
}

TEST(PlayerStatsTest, TypeDecidesWhichStreamIsFound) {
  TalvorPlayerStats stats;
  auto plain = std::make_shared<TalvorPlayerStatsStream>();  // type 0, not audio
  auto audio = std::make_shared<TalvorPlayerStatsAudioStream>();
  stats.addStream(plain);
  stats.addStream(audio);
  EXPECT_EQ(stats.getAudioStream(), audio);
  // The stats object shares the stream with the caller, so a type changed after adding counts at
  // the next lookup. With type 1 the object no longer matches as audio, and it is not a video
  // stream object either, so both lookups return null.
  audio->setType(1);
  EXPECT_EQ(stats.getAudioStream(), nullptr);
  EXPECT_EQ(stats.getVideoStream(), nullptr);
}

// The engine replaces the list while the host walks it.
TEST(PlayerStatsTest, HostReadsWhileEngineReplaces) {
  TalvorPlayerStats stats;
  std::atomic<bool> done{false};
  std::thread engine([&] {
    for (int i = 0; i < 2000; ++i) {
      stats.resetStream();
      auto audio = std::make_shared<TalvorPlayerStatsAudioStream>();
      // Set before the stream is added, so the reading thread can expect "Opus" on whichever audio
      // stream it finds.
      audio->setCodec("Opus");
      stats.addStream(audio);
      stats.addStream(std::make_shared<TalvorPlayerStatsVideoStream>());
      stats.setLatency(i);
      if (auto a = stats.getAudioStream()) {
        a->setDropFrames(i);
      }
    }
    done = true;
  });
  // The count is not checked, because the engine may finish before the reading loop runs even
  // once. Reading each stream's type is what exercises the shared lists.
  size_t seen = 0;
  while (!done) {
    const auto streams = stats.streams();
    for (const auto& stream : *streams) {
      seen += stream->type() >= 0 ? 1 : 0;
    }
    if (auto audio = stats.getAudioStream()) {
      EXPECT_EQ(audio->codec(), QStringLiteral("Opus"));
    }
  }
  engine.join();
  // After the join the last round is complete: one reset, then one audio and one video stream.
  EXPECT_EQ(stats.streams()->size(), 2u);
  (void)seen;
}

TEST(PlayerCatalogueTest, GpuNameIsUtf32AndCodecCopiesItsGpus) {
  TalvorPlayerGpu gpu;
  // The last character lies beyond 16 bits: one wchar_t here, four bytes in the UTF-8 below and a
  // surrogate pair inside the QString.
  gpu.setName(L"llvmpipe (LLVM 15.0.6, 256 bits) \u00ae \U0001F3A5");
  EXPECT_EQ(gpu.name(),
            QString::fromUtf8("llvmpipe (LLVM 15.0.6, 256 bits) \xc2\xae \xf0\x9f\x8e\xa5"));
  gpu.setName(nullptr);
  EXPECT_TRUE(gpu.name().isEmpty());

  TalvorPlayerVideoCodec codec;
  codec.setName("FFMPEG_H264");
  codec.setDescription("H.264 (FFmpeg)");
  codec.setFormat("AVC");
  codec.setHardwareAccelerated(true);
  TalvorPlayerGpuList gpus = {std::make_shared<TalvorPlayerGpu>()};
  codec.addGpu(gpus);
  // Grows only the local list; the codec still reports 1 GPU because it keeps its own copy.
  gpus.push_back(std::make_shared<TalvorPlayerGpu>());
  EXPECT_EQ(codec.gpus().size(), 1u);
  EXPECT_EQ(codec.name(), QStringLiteral("FFMPEG_H264"));
  EXPECT_EQ(codec.description(), QStringLiteral("H.264 (FFmpeg)"));
  EXPECT_EQ(codec.format(), QStringLiteral("AVC"));
  EXPECT_TRUE(codec.hardwareAccelerated());
}

TEST(PlayerErrorTest, EveryCodeGivesTheFixedError) {
  // The argument does not affect the result: 42, like 0, gives an error whose code is 1.
  for (int code : {0, 1, -1, 42}) {
    const TalvorPlayerError error = GetError(code);
    EXPECT_EQ(error.domain, QStringLiteral("TalvorPlayerErrorDomain"));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, QStringLiteral("TalvorPlayerDescription"));
    EXPECT_EQ(error.localizedFailureReason, QStringLiteral("TalvorPlayerFailureReason"));
  }
}

TEST(UserDataHelpersTest, JsonEscaping) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"plain 1.2", "plain 1.2"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"tab\tnew\nline\x01", "tab\\u0009new\\u000aline\\u0001"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 kept
      {"\xe4\xb8\xad", "\xe4\xb8\xad"},
      {"bad \xff byte", "bad \\ufffd byte"},   // not UTF-8
      {"cut \xe4\xb8", "cut \\ufffd\\ufffd"},  // truncated sequence
      {"overlong \xc0\xaf", "overlong \\ufffd\\ufffd"},
      {"surrogate \xed\xa0\x80", "surrogate \\ufffd\\ufffd\\ufffd"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    std::string out;
    AppendJsonEscaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
  // Starting from "x" shows that null input adds nothing and that text already in the output is
  // kept.
  std::string out = "x";
  AppendJsonEscaped(out, nullptr);
  EXPECT_EQ(out, "x");
}

TEST(UserDataHelpersTest, KernelVersion) {
  const struct {
    const char* release;
    const char* version;
  } kCases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"},
      {"6.8", "6.8.0"},
      {"4", "4.0.0"},
      {"", "0.0.0"},
      {"abc", "0.0.0"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(KernelVersionText(c.release), c.version) << c.release;
  }
  EXPECT_EQ(KernelVersionText(nullptr), "0.0.0");
}

TEST(UserDataHelpersTest, DeviceIdIsAStableKeyedHash) {
  const std::string machine = "0123456789abcdef0123456789abcdef";
  const std::string id = DeviceIdFromMachineId(machine);
  ASSERT_EQ(id.size(), 32u);
  // npos means that no character falls outside the set, so the id is entirely lowercase
  // hexadecimal.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, machine);
  EXPECT_EQ(DeviceIdFromMachineId(machine), id);
  EXPECT_NE(DeviceIdFromMachineId("fedcba9876543210fedcba9876543210"), id);
  // An empty machine id yields an empty device id instead of a hash that machines without an id
  // would share.
  EXPECT_EQ(DeviceIdFromMachineId(""), "");
}

}  // namespace
