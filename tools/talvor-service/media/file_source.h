// A source read from a media file with libavformat: H.264 (Annex B or
// length-prefixed with an avcC record) or AV1 video, Opus audio. Live
// streams loop the file forever with timestamps running on; playback
// streams send the units of their window.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_FILE_SOURCE_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_FILE_SOURCE_H_

#include <memory>
#include <string>

#include "media/media_source.h"
#include "media/playback_window.h"

struct AVFormatContext;
struct AVPacket;

namespace service::media {

struct FileProbe {
  SourceInfo info;
  RecordingIndex index;  // Every unit of the file, in file order.
};

// Reads the whole file once (no decoding). False with `error` set when it
// cannot be read or carries another codec.
bool ProbeFile(const std::string& path, FileProbe* probe, std::string* error);

struct FileSourceConfig {
  std::string path;
  bool loop = false;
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
  // Starts the file over, moving positions past the pass just sent.
  bool Rewind();
  bool MakeVideoUnit(const AVPacket* packet, MediaUnit* unit);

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
  // Positions of this pass start here (ticks of each clock).
  int64_t video_offset_ = 0;
  int64_t audio_offset_ = 0;
  int64_t video_first_pts_ = -1;
  int64_t audio_first_pts_ = -1;
  int64_t pass_end_us_ = 0;  // End of the latest unit of this pass.
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_FILE_SOURCE_H_
