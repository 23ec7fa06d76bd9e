#include "handshake_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base58.h"
#include "base64.h"
#include "crypto.h"
#include "globals.h"
#include "keys_obfuscator.h"
#include "srtp_library.h"
#include "support/demo_service.h"
#include "support/wait_until.h"
#include "util.h"

namespace handshake_test {
namespace {

constexpr int kPayloadSize = 40;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void InitSrtpOnce() {
  static const bool initialised = [] {
    const bool ok = SrtpLibraryInit();
    g_init = ok;
    return ok;
  }();
  ASSERT_TRUE(initialised);
}

Player::Player() : start_ms_(NowMs()) {}

Player::~Player() = default;

void Player::Attach(PullStream* pull_stream) {
  stream = pull_stream;
  pull_stream->set_instance(this);
  pull_stream->set_key_callback(&Player::Key);
  pull_stream->set_user_data_callback(&Player::UserData);
  pull_stream->set_stats_callback(&Player::Stats);
  pull_stream->set_state_callback(&Player::State);
  pull_stream->set_failure_callback(&Player::Failure);
}

void Player::Failure(void* instance, const PullStream::AttemptResult& result) {
  auto* player = static_cast<Player*>(instance);
  std::lock_guard<std::mutex> lock(player->mutex_);
  player->failures_.push_back(result);
  player->changed_.notify_all();
}

std::vector<PullStream::AttemptResult> Player::failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

bool Player::WaitForFailures(size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return failures_.size() >= count; });
}

double Player::ElapsedMs() const {
  if (clock != nullptr) {
    return static_cast<double>(clock->now_ms());
  }
  return static_cast<double>(NowMs() - start_ms_);
}

void Player::State(void* instance, int state) {
  static_cast<Player*>(instance)->RecordState(state);
}

void Player::RecordState(int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  states_.emplace_back(state, ElapsedMs());
  changed_.notify_all();
}

std::vector<std::pair<int, double>> Player::states() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return states_;
}

std::vector<std::pair<talvor::PlayerStats, double>> Player::updates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return updates_;
}

char* Player::Key(void* instance) {
  return static_cast<Player*>(instance)->application_key.data();
}

// The user-data JSON of the player glue, with this build's platform name.
void Player::UserData(void* instance, void** data, int& length) {
  auto* player = static_cast<Player*>(instance);
  char text[8192] = {};
  if (player->empty_user_data) {
    player->user_data_.clear();
  } else if (player->playback_id.empty()) {
    snprintf(text, sizeof(text),
             "{\"data\":{\"operatingSystemVersion\":\"6.1.0\",\"model\":\"Test\",\"deviceId\":"
             "\"0123\",\"bundleIdentifier\":\"talvor-tests\",\"platform\":\"%s\",\"serviceType\":"
             "\"Pull\",\"serviceName\":\"LiveStreaming\",\"streamType\":\"Live\",\"streamId\":"
             "\"%s\",\"timestamp\":%lld}}",
             player->platform.c_str(), player->stream_id.c_str(),
             static_cast<long long>(util::GetUnixTime()));
    player->user_data_ = text;
  } else {
    const PullStream& s = *player->stream;
    snprintf(text, sizeof(text),
             "{\"data\":{\"operatingSystemName\":\"6.1.0\",\"model\":\"Test\",\"deviceId\":"
             "\"0123\",\"bundleIdentifier\":\"talvor-tests\",\"platform\":\"%s\",\"serviceType\":"
             "\"Pull\",\"serviceName\":\"LiveStreaming\",\"streamType\":\"Playback\","
             "\"playbackId\":\"%s\",\"timestamp\":%lld},\"params\":{\"startTimestamp\":{"
             "\"comparisonOperator\":%d,\"value\":%lld},\"endTimestamp\":{"
             "\"comparisonOperator\":%d,\"value\":%lld}}}",
             player->platform.c_str(), player->playback_id.c_str(),
             static_cast<long long>(util::GetUnixTime()), s.start_comparison_operator(),
             static_cast<long long>(s.start_timestamp()), s.end_comparison_operator(),
             static_cast<long long>(s.end_timestamp()));
    player->user_data_ = text;
  }
  *data = player->user_data_.data();
  length = static_cast<int>(player->user_data_.size());
}

void Player::Stats(void* instance, void* stats, int kind) {
  auto* player = static_cast<Player*>(instance);
  std::lock_guard<std::mutex> lock(player->mutex_);
  player->stats_.emplace_back(kind, player->ElapsedMs());
  if (kind == PullStream::kStatsStreams) {
    player->announced_ = *static_cast<const talvor::PlayerStats*>(stats);
  } else if (kind == PullStream::kStatsUpdate) {
    player->updates_.emplace_back(*static_cast<const talvor::PlayerStats*>(stats),
                                  player->ElapsedMs());
  }
  player->changed_.notify_all();
}

std::vector<std::pair<int, double>> Player::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

bool Player::WaitForStats(int kind, size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    size_t seen = 0;
    for (const auto& entry : stats_) {
      seen += entry.first == kind ? 1 : 0;
    }
    return seen >= count;
  });
}

talvor::PlayerStats Player::announced() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return announced_;
}

Service::Service(service::ServiceConfig config) {
  config.port = 0;
  config.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(line);
  };
  config.on_session = [this](const service::PullRequest& request,
                             const service::SessionDescription& description) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.push_back(description);
    requests_.push_back(request);
  };
  server_ = std::make_unique<service::Server>(std::move(config));
  std::string error;
  EXPECT_TRUE(server_->Start(&error)) << error;
  talvor::SetServiceHost("127.0.0.1");
  talvor::SetServicePort(server_->port());
}

Service::~Service() {
  server_->Stop();
}

service::ServiceConfig Service::Config() {
  service::ServiceConfig config = test_support::DemoServiceConfig();
  // Small pictures: every accepted connection opens the service's encoders
  // before it answers.
  config.media.width = 320;
  config.media.height = 240;
  return config;
}

std::vector<std::string> Service::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::string Service::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
  std::string found;
  test_support::WaitUntil(
      [&] {
        for (const std::string& line : log()) {
          if (line.find(text) != std::string::npos) {
            found = line;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

std::vector<service::SessionDescription> Service::sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

bool Service::WaitForSessions(size_t count, std::chrono::milliseconds timeout) const {
  return test_support::WaitUntil([&] { return sessions().size() >= count; }, timeout);
}

std::vector<service::PullRequest> Service::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

MasterKey::MasterKey() {
  for (int i = 0; i < 30; ++i) {
    bytes[i] = static_cast<uint8_t>(0x5c ^ (7 * i));
  }
}

namespace {

std::string Base58With(void (*alphabet_of)(const char*, char*), const uint8_t* bytes, int size) {
  char alphabet[256] = {};
  alphabet_of("0.1", alphabet);
  Base58 base58;
  base58.alphabet = alphabet;
  unsigned char text[256] = {};
  base58.Encode(bytes, size, text, sizeof(text));
  return reinterpret_cast<char*>(text);
}

}  // namespace

std::string KeyLine(const uint8_t* blob) {
  return "a=key:" + Base58With(&GetStreamingSDPHashKey, blob, 16) + "\r\n";
}

std::string NumLine(uint64_t index) {
  const std::string text = std::to_string(index);
  return "a=num:" +
         Base58With(&GetStreamingSDPNumHashKey, reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<int>(text.size())) +
         "\r\n";
}

std::string CryptoLine(const char* suite, const uint8_t* master_key, const uint8_t* iv_blob) {
  char streaming_key[256] = {};
  GetStreamingKey("0.1", streaming_key);
  char aes_key[33];
  EXPECT_TRUE(crypto::DeriveAesKeyText(streaming_key, aes_key));
  uint8_t wrapped[30];
  EXPECT_TRUE(crypto::AesGcmEncrypt(reinterpret_cast<const uint8_t*>(aes_key), iv_blob, master_key,
                                    30, wrapped));
  return std::string("a=crypto:1 ") + suite + " inline:" + Base64Encode(wrapped, 30) + "\r\n";
}

SrtpSender::SrtpSender(SrtpTag tag,
                       uint32_t ssrc,
                       const uint8_t* master_key,
                       uint64_t join_index,
                       uint8_t payload_type)
    : ssrc_(ssrc), payload_type_(payload_type) {
  srtp_policy_t policy = ChannelPolicy(tag, ssrc, master_key);
  EXPECT_EQ(srtp_create(&session_, &policy), srtp_err_status_ok);
  EXPECT_EQ(srtp_set_stream_roc(session_, ssrc, static_cast<uint32_t>(join_index >> 16)),
            srtp_err_status_ok);
  // libsrtp reads the sequence number of the loop's header byte-swapped.
  const auto seq = static_cast<uint16_t>(join_index & 0xFFFF);
  wire_seq_ = static_cast<uint16_t>((seq >> 8) | (seq << 8));
}

SrtpSender::~SrtpSender() {
  srtp_dealloc(session_);
}

std::vector<uint8_t> SrtpSender::Next(std::vector<uint8_t>* plain) {
  plain->resize(kPayloadSize);
  for (int i = 0; i < kPayloadSize; ++i) {
    (*plain)[i] = static_cast<uint8_t>(wire_seq_ * 31 + i);
  }
  return Protect(*plain);
}

std::vector<uint8_t> SrtpSender::Protect(const std::vector<uint8_t>& payload, bool marker) {
  std::vector<uint8_t> packet = LoopFormPacket(payload_type_, wire_seq_, ssrc_, payload, marker);
  int length = static_cast<int>(packet.size());
  packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
  EXPECT_EQ(srtp_protect(session_, packet.data(), &length), srtp_err_status_ok);
  packet.resize(length);
  ++wire_seq_;
  return packet;
}

std::vector<uint8_t> LoopFormPacket(uint8_t payload_type,
                                    uint16_t wire_seq,
                                    uint32_t ssrc,
                                    const std::vector<uint8_t>& payload,
                                    bool marker) {
  std::vector<uint8_t> packet(12 + payload.size(), 0);
  const uint32_t timestamp = wire_seq * 960u;
  packet[0] = 0x80;  // V=2, P=0, X=0, CC=0.
  packet[1] = static_cast<uint8_t>((marker ? 0x80 : 0x00) | (payload_type & 0x7F));
  packet[2] = static_cast<uint8_t>(wire_seq);  // Least significant byte first.
  packet[3] = static_cast<uint8_t>(wire_seq >> 8);
  for (int i = 0; i < 4; ++i) {
    packet[4 + i] = static_cast<uint8_t>(timestamp >> (8 * i));
  }
  for (int i = 0; i < 4; ++i) {  // SSRC most significant byte first.
    packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  if (!payload.empty()) {
    std::memcpy(packet.data() + 12, payload.data(), payload.size());
  }
  return packet;
}

std::vector<uint8_t> OnTheWire(std::vector<uint8_t> packet) {
  if (packet.size() >= 12) {
    std::swap(packet[2], packet[3]);
    std::swap(packet[4], packet[7]);
    std::swap(packet[5], packet[6]);
  }
  return packet;
}

bool Unprotects(srtp_t session, std::vector<uint8_t> packet, const std::vector<uint8_t>& plain) {
  int length = static_cast<int>(packet.size());
  if (session == nullptr || srtp_unprotect(session, packet.data(), &length) != srtp_err_status_ok) {
    return false;
  }
  return length == 12 + static_cast<int>(plain.size()) &&
         std::memcmp(packet.data() + 12, plain.data(), plain.size()) == 0;
}

}  // namespace handshake_test
