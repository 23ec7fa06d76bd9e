// A source read from a media file with libavformat: H.264 (Annex B or
// length-prefixed with an avcC record) or AV1 video, Opus audio. Live
// streams loop the file forever with timestamps running on; playback
// streams send the units of their window.
//
// Each medium counts from its own first frame, and units go out in time
// order whatever the muxer's interleaving. Audio positions run on by each
// frame's length (a file's rounded timestamps would leave small gaps and
// overlaps), so the sound is continuous in time and timestamps, across
// every loop too.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_FILE_SOURCE_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_FILE_SOURCE_H_

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "media/media_source.h"
#include "media/playback_window.h"

struct AVFormatContext;
struct AVPacket;

namespace service::media {

struct FileProbe {
  SourceInfo info;
  RecordingIndex index;  // Every unit of the file, in file order.
  // How far each loop moves positions on: the pictures' span (a picture
  // interval after the last one), else the sound's.
  int64_t pass_us = 0;
};

// Reads the whole file once (no decoding). False with `error` set when it
// cannot be read or carries another codec.
bool ProbeFile(const std::string& path, FileProbe* probe, std::string* error);

struct FileSourceConfig {
  std::string path;
  bool loop = false;
  // A loop's length (FileProbe::pass_us); probed when 0.
  int64_t pass_us = 0;
  UnitRange video_frames;  // Indexes of the file's video packets to send.
  UnitRange audio_frames;  // Indexes of its audio packets to send.
};

class FileSource : public MediaSource {
 public:
  static std::unique_ptr<FileSource> Create(const FileSourceConfig& config, std::string* error);
  ~FileSource() override;

  const SourceInfo& info() const override { return info_; }
  bool Next(MediaUnit* unit) override;
  const std::string& error() const override { return error_; }

 private:
  explicit FileSource(const FileSourceConfig& config) : config_(config) {}
  bool Open(std::string* error);
  // The next unit in the file's order.
  bool ReadUnit(MediaUnit* unit);
  // Starts the file over, moving positions one pass on.
  bool Rewind();
  bool MakeVideoUnit(const AVPacket* packet, MediaUnit* unit);
  // Where this pass's positions of `kind` start, in its clock's ticks.
  int64_t PassStart(MediaKind kind) const;
  // The position of the audio frame in packet_, `since_origin_us` into the
  // file;
  // false when a loop's sound is past the pass (a file whose sound runs
  // longer than its pictures), which is then left out.
  bool NextAudioPosition(int64_t since_origin_us, int64_t* position);

  FileSourceConfig config_;
  SourceInfo info_;
  std::string error_;
  AVFormatContext* format_ = nullptr;
  AVPacket* packet_ = nullptr;
  int video_stream_ = -1;
  int audio_stream_ = -1;
  int length_size_ = 0;  // H.264: NAL length size; 0 for Annex B.
  int64_t video_index_ = 0;
  int64_t audio_index_ = 0;
  // Each medium's first timestamp in the file, in microseconds: its
  // position 0 in every pass.
  std::optional<int64_t> video_origin_us_;
  std::optional<int64_t> audio_origin_us_;
  int64_t passes_ = 0;  // Loops started so far.
  // The next audio frame's position (48 kHz ticks, the stream's own count).
  std::optional<int64_t> next_audio_position_;
  bool pass_has_unit_ = false;  // This pass gave a unit.
  // Units read and not yet handed out, each medium in the file's order.
  static constexpr size_t kMaxUnitsAhead = 64;
  std::deque<MediaUnit> waiting_video_;
  std::deque<MediaUnit> waiting_audio_;
  bool read_ended_ = false;
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_FILE_SOURCE_H_
