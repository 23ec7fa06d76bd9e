/*
 * Reads a media file with libavformat and hands out its video and audio units by position, in
 * clock ticks that start at zero for each medium and run on across loops. Create opens the file
 * and, for a loop of unknown length, first has ProbeFile read it through to measure one pass. Next
 * fills one queue per medium through ReadUnit and releases the earlier front unit. ReadUnit counts
 * frames, drops those outside the configured ranges and rewinds at the end of the file. When Next
 * returns false, error() is empty at a normal end and set after a failure.
 */
#include "media/file_source.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstdint>

#include "media/bitstream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace service::media {
namespace {

constexpr AVRational kMicroseconds{1, 1000000};

int64_t TicksOfUs(int64_t us, int rate) {
  // Multiplies before dividing to keep precision, then cuts the fraction: 33333 us at a rate of
  // 90000 gives 2999.
  return us * rate / 1000000;
}

}  // namespace

bool ProbeFile(const std::string& path, FileProbe* probe, std::string* error) {
  // Relies on the default config not looping: Create would otherwise call back here without end.
  FileSourceConfig config;
  config.path = path;
  std::unique_ptr<FileSource> source = FileSource::Create(config, error);
  if (source == nullptr) {
    return false;
  }
  probe->info = source->info();
  int64_t end_us = 0;
  // Span of each medium: [start, end) in microseconds.
  int64_t video_span[2] = {INT64_MAX, 0};
  // The start begins at the largest value so that the first unit replaces it.
  int64_t audio_span[2] = {INT64_MAX, 0};
  MediaUnit unit;
  while (source->Next(&unit)) {
    const int64_t unit_us = unit.position * 1000000 / ClockRate(unit.kind);
    int64_t* span = audio_span;
    // A sound unit is taken to last 20 ms here; a picture lasts one frame, 33333 us at 30 fps.
    int64_t unit_end_us = unit_us + 20000;
    if (unit.kind == MediaKind::kVideo) {
      probe->index.video_positions.push_back(unit.position);
      probe->index.video_keys.push_back(unit.key);
      span = video_span;
      unit_end_us = unit_us + 1000000 / std::max(1, probe->info.fps);
    } else {
      probe->index.audio_positions.push_back(unit.position);
    }
    span[0] = std::min(span[0], unit_us);
    span[1] = std::max(span[1], unit_end_us);
    end_us = std::max(end_us, unit_end_us);
  }
  if (!source->error().empty()) {
    *error = source->error();
    return false;
  }
  // Rounds up, so 1001 us becomes 2 ms; it stays 0 when no unit was read.
  probe->index.duration_ms = (end_us + 999) / 1000;
  if (probe->index.duration_ms == 0) {
    *error = path + ": no media";
    return false;
  }
  // Video sets the pass length when there is any. With 10 s of pictures and 10.02 s of sound a
  // pass is 10 s, and NextAudioPosition leaves out sound that would start after it.
  const int64_t* span = probe->index.video_positions.empty() ? audio_span : video_span;
  probe->pass_us = span[1] - span[0];
  return true;
}

std::unique_ptr<FileSource> FileSource::Create(const FileSourceConfig& config, std::string* error) {
  FileSourceConfig checked = config;
  if (checked.loop && checked.pass_us <= 0) {
    FileProbe probe;
    if (!ProbeFile(config.path, &probe, error)) {
      return nullptr;
    }
    checked.pass_us = probe.pass_us;
  }
  std::unique_ptr<FileSource> source(new FileSource(checked));
  if (!source->Open(error)) {
    return nullptr;
  }
  return source;
}

FileSource::~FileSource() {
  // Both calls accept a null pointer, so a source whose Open failed halfway is released here too.
  av_packet_free(&packet_);
  avformat_close_input(&format_);
}

bool FileSource::Open(std::string* error) {
  const std::string& path = config_.path;
  if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
    *error = path + ": cannot open";
    return false;
  }
  if (avformat_find_stream_info(format_, nullptr) < 0) {
    *error = path + ": cannot read stream information";
    return false;
  }
  packet_ = av_packet_alloc();
  if (packet_ == nullptr) {
    *error = "out of memory";
    return false;
  }
  // A negative index marks a medium the file lacks; Next and ReadUnit test for it before they wait
  // for that medium.
  video_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video_stream_ < 0 && audio_stream_ < 0) {
    *error = path + ": neither audio nor video";
    return false;
  }
  if (audio_stream_ >= 0) {
    // Packets are passed on as they are, without transcoding, so another audio codec is refused.
    if (format_->streams[audio_stream_]->codecpar->codec_id != AV_CODEC_ID_OPUS) {
      *error = path + ": audio is not Opus";
      return false;
    }
    info_.audio = true;
  }
  if (video_stream_ >= 0) {
    const AVCodecParameters* codecpar = format_->streams[video_stream_]->codecpar;
    const ByteView extradata(codecpar->extradata, codecpar->extradata_size);
    info_.width = codecpar->width;
    info_.height = codecpar->height;
    const AVRational rate = format_->streams[video_stream_]->avg_frame_rate;
    // Rounds to the nearest whole rate, 30000/1001 to 30, and takes 30 when the file gives none.
    info_.fps = rate.num > 0 && rate.den > 0 ? static_cast<int>(av_q2d(rate) + 0.5) : 30;
    info_.video_encoder = "file";
    if (codecpar->codec_id == AV_CODEC_ID_H264) {
      info_.video = VideoCodec::kH264;
      std::vector<Bytes> sps;
      std::vector<Bytes> pps;
      // A first byte of 1 is the avcC version; Annex B data starts with a zero. The avcC branch
      // also sets length_size_, by which MakeVideoUnit later picks its splitter.
      if (!extradata.empty() && extradata[0] == 1) {
        if (!ParseAvcConfig(extradata, &length_size_, &sps, &pps)) {
          *error = path + ": malformed avcC record";
          return false;
        }
      } else {
        for (Bytes& nal : SplitAnnexB(extradata)) {
          (NalType(nal[0]) == kNalSps ? sps : pps).push_back(std::move(nal));
        }
      }
      if (!sps.empty()) {
        info_.sps = sps.front();
      }
      if (!pps.empty()) {
        info_.pps = pps.front();
      }
    } else if (codecpar->codec_id == AV_CODEC_ID_AV1) {
      info_.video = VideoCodec::kAv1;
      info_.sequence_header = SequenceHeaderFromAv1Config(extradata);
    } else {
      *error = path + ": video is neither H.264 nor AV1";
      return false;
    }
  }
  return true;
}

bool FileSource::Rewind() {
  // Moves PassStart on by one pass. The origins, frame counts and next audio position are kept, so
  // positions continue instead of starting over.
  ++passes_;
  pass_has_unit_ = false;
  return av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

int64_t FileSource::PassStart(MediaKind kind) const {
  // Converts the whole elapsed time at once, so rounding does not add up: three passes of 33333 us
  // at a rate of 90000 give 8999, not 3 * 2999 = 8997.
  return TicksOfUs(passes_ * config_.pass_us, ClockRate(kind));
}

bool FileSource::NextAudioPosition(int64_t since_origin_us, int64_t* position) {
  // The length comes from the Opus packet itself, then from the container's duration, and as a
  // last resort is a fiftieth of a second.
  int frames = opus_packet_get_nb_samples(packet_->data, packet_->size, kAudioClockRate);
  if (frames <= 0) {
    frames = packet_->duration > 0
                 ? static_cast<int>(av_rescale_q(packet_->duration,
                                                 format_->streams[audio_stream_]->time_base,
                                                 AVRational{1, kAudioClockRate}))
                 : kAudioClockRate / 50;
  }
  const int64_t by_time =
      PassStart(MediaKind::kAudio) + TicksOfUs(since_origin_us, kAudioClockRate);
  // Where the last frame ended, unless the file leaves a gap of more than
  // half a frame (then the sound has a gap as the file has).
  int64_t at = next_audio_position_.value_or(by_time);
  // With frames of 960 and 4800 expected, a file time of 5000 keeps 4800, while 5760 is 960 ahead,
  // over 480, and moves there. A file time behind the expected one is ignored, so sound does not
  // step back.
  if (by_time - at > frames / 2) {
    at = by_time;
  }
  if (config_.loop &&
      at >= PassStart(MediaKind::kAudio) + TicksOfUs(config_.pass_us, kAudioClockRate)) {
    // The refused frame leaves next_audio_position_ alone, so the next pass carries on from the
    // last frame sent.
    return false;
  }
  *position = at;
  next_audio_position_ = at + frames;
  return true;
}

bool FileSource::MakeVideoUnit(const AVPacket* packet, MediaUnit* unit) {
  const ByteView data(packet->data, packet->size);
  if (info_.video == VideoCodec::kH264) {
    if (length_size_ > 0) {
      if (!SplitLengthPrefixed(data, length_size_, &unit->parts)) {
        return false;
      }
    } else {
      unit->parts = SplitAnnexB(data);
    }
    // Access unit delimiters carry nothing over RTP.
    std::erase_if(unit->parts, [](const Bytes& nal) { return NalType(nal[0]) == kNalAud; });
  } else {
    std::vector<Obu> obus;
    if (!SplitObus(data, &obus)) {
      return false;
    }
    // Temporal delimiters are left out; the other OBUs each become one part, with a size field.
    for (Obu& obu : obus) {
      if (obu.type != kObuTemporalDelimiter) {
        unit->parts.push_back(std::move(obu.bytes));
      }
    }
  }
  // Sets carried by this unit go into info_ first; the other way round, a unit that changes them
  // would be given the old ones.
  TakeParameterSets(*unit, &info_);
  PrependParameterSets(info_, unit);
  return true;
}

bool FileSource::Next(MediaUnit* unit) {
  // A unit leaves once every medium the file has shows what comes next, so
  // the earlier goes first (a muxer may put a frame behind a later one).
  while (!read_ended_ && (waiting_video_.empty() == (video_stream_ >= 0) ||
                          waiting_audio_.empty() == (audio_stream_ >= 0))) {
    // Bounds the queues while one medium stays empty; the units at hand then go out without
    // waiting for it.
    if (waiting_video_.size() + waiting_audio_.size() >= kMaxUnitsAhead) {
      break;  // One medium has no more for now (a window that ended).
    }
    MediaUnit read;
    if (!ReadUnit(&read)) {
      // A failure ends output at once, even with units still queued; a normal end lets the queues
      // drain first.
      if (!error_.empty()) {
        return false;
      }
      // Remembered, so later calls empty the queues without reading again.
      read_ended_ = true;
      break;
    }
    (read.kind == MediaKind::kVideo ? waiting_video_ : waiting_audio_).push_back(std::move(read));
  }
  auto us = [](const MediaUnit& queued) {
    return queued.position * 1000000 / ClockRate(queued.kind);
  };
  std::deque<MediaUnit>* from = &waiting_video_;
  // Compared in microseconds because the two media count in different clocks. At equal times video
  // goes first.
  if (waiting_video_.empty() ||
      (!waiting_audio_.empty() && us(waiting_audio_.front()) < us(waiting_video_.front()))) {
    from = &waiting_audio_;
  }
  if (from->empty()) {
    return false;
  }
  *unit = std::move(from->front());
  from->pop_front();
  return true;
}

bool FileSource::ReadUnit(MediaUnit* unit) {
  bool rewound = false;
  for (;;) {
    // A negative end leaves a range open. Once each medium is absent or past its end, this stops
    // before the rest of the file is read for nothing.
    if (!config_.loop &&
        (video_stream_ < 0 ||
         (config_.video_frames.end >= 0 && video_index_ >= config_.video_frames.end)) &&
        (audio_stream_ < 0 ||
         (config_.audio_frames.end >= 0 && audio_index_ >= config_.audio_frames.end))) {
      return false;  // Both ranges sent.
    }
    // av_read_frame does not release the packet's earlier data, so it is dropped here on each
    // round, including after a continue.
    av_packet_unref(packet_);
    const int status = av_read_frame(format_, packet_);
    if (status == AVERROR_EOF) {
      // A file without a unit would spin here; the first pass found some.
      if (!config_.loop || rewound || !pass_has_unit_ || config_.pass_us <= 0) {
        return false;
      }
      // One rewind per call: if a whole further pass yields no unit within the ranges, the next
      // end of file returns false.
      rewound = true;
      if (!Rewind()) {
        error_ = config_.path + ": cannot loop";
        return false;
      }
      continue;
    }
    if (status < 0) {
      error_ = config_.path + ": read error";
      return false;
    }
    const bool video = packet_->stream_index == video_stream_;
    if (!video && packet_->stream_index != audio_stream_) {
      continue;
    }
    const AVStream* stream = format_->streams[packet_->stream_index];
    const int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    if (pts == AV_NOPTS_VALUE) {
      continue;
    }
    const int64_t pts_us = av_rescale_q(pts, stream->time_base, kMicroseconds);
    // Each medium has its own origin, its first timestamp, so both start at zero even if the file
    // starts one later.
    std::optional<int64_t>& origin_us = video ? video_origin_us_ : audio_origin_us_;
    if (!origin_us.has_value()) {
      origin_us = pts_us;
    }
    // With reordered frames a later packet can be timed before the first one; it is held at zero.
    const int64_t since_origin_us = std::max<int64_t>(0, pts_us - *origin_us);
    int64_t position = 0;
    if (video) {
      position = PassStart(MediaKind::kVideo) + TicksOfUs(since_origin_us, kVideoClockRate);
    } else if (!NextAudioPosition(since_origin_us, &position)) {
      continue;
    }
    // Set before the range check, so a pass whose frames are all skipped still counts as having
    // media.
    pass_has_unit_ = true;
    // Counted before the range check and not reset by Rewind, so ranges refer to frames over all
    // passes. Skipped sound has already moved the audio position, which keeps later frames at
    // their place.
    const int64_t index = video ? video_index_++ : audio_index_++;
    if (!(video ? config_.video_frames : config_.audio_frames).contains(index)) {
      continue;
    }
    unit->kind = video ? MediaKind::kVideo : MediaKind::kAudio;
    unit->position = position;
    unit->key = !video || (packet_->flags & AV_PKT_FLAG_KEY);
    unit->new_sequence = false;
    // The caller may pass the same unit again, and the splitters append, so old parts must go
    // first.
    unit->parts.clear();
    if (video) {
      if (!MakeVideoUnit(packet_, unit)) {
        error_ = config_.path + ": malformed video packet";
        return false;
      }
    } else {
      // Copies the bytes, as the next read reuses packet_.
      unit->parts.emplace_back(packet_->data, packet_->data + packet_->size);
    }
    return true;
  }
}

}  // namespace service::media
