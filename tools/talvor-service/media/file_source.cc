#include "media/file_source.h"

#include <algorithm>

#include "media/bitstream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace service::media {
namespace {

int64_t Rescale(int64_t value, AVRational from, int to_rate) {
  return av_rescale_q(value, from, AVRational{1, to_rate});
}

}  // namespace

bool ProbeFile(const std::string& path, FileProbe* probe, std::string* error) {
  FileSourceConfig config;
  config.path = path;
  std::unique_ptr<FileSource> source = FileSource::Create(config, error);
  if (source == nullptr) {
    return false;
  }
  probe->info = source->info();
  int64_t end_us = 0;
  MediaUnit unit;
  while (source->Next(&unit)) {
    const int64_t unit_us = unit.position * 1000000 / ClockRate(unit.kind);
    if (unit.kind == MediaKind::kVideo) {
      probe->index.video_positions.push_back(unit.position);
      probe->index.video_keys.push_back(unit.key);
      end_us = std::max(end_us, unit_us + 1000000 / std::max(1, probe->info.fps));
    } else {
      probe->index.audio_positions.push_back(unit.position);
      end_us = std::max(end_us, unit_us + 20000);
    }
  }
  if (!source->error().empty()) {
    *error = source->error();
    return false;
  }
  probe->index.duration_ms = (end_us + 999) / 1000;
  if (probe->index.duration_ms == 0) {
    *error = path + ": no media";
    return false;
  }
  return true;
}

std::unique_ptr<FileSource> FileSource::Create(const FileSourceConfig& config, std::string* error) {
  std::unique_ptr<FileSource> source(new FileSource(config));
  if (!source->Open(error)) {
    return nullptr;
  }
  return source;
}

FileSource::~FileSource() {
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
  video_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video_stream_ < 0 && audio_stream_ < 0) {
    *error = path + ": neither audio nor video";
    return false;
  }
  if (audio_stream_ >= 0) {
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
    info_.fps = rate.num > 0 && rate.den > 0 ? static_cast<int>(av_q2d(rate) + 0.5) : 30;
    info_.video_encoder = "file";
    if (codecpar->codec_id == AV_CODEC_ID_H264) {
      info_.video = VideoCodec::kH264;
      std::vector<Bytes> sps;
      std::vector<Bytes> pps;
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
  video_offset_ = pass_end_us_ * kVideoClockRate / 1000000;
  audio_offset_ = pass_end_us_ * kAudioClockRate / 1000000;
  video_first_pts_ = -1;
  audio_first_pts_ = -1;
  return av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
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
    for (Obu& obu : obus) {
      if (obu.type != kObuTemporalDelimiter) {
        unit->parts.push_back(std::move(obu.bytes));
      }
    }
  }
  TakeParameterSets(*unit, &info_);
  PrependParameterSets(info_, unit);
  return true;
}

bool FileSource::Next(MediaUnit* unit) {
  bool rewound = false;
  for (;;) {
    if (!config_.loop &&
        (video_stream_ < 0 ||
         (config_.video_frames.end >= 0 && video_index_ >= config_.video_frames.end)) &&
        (audio_stream_ < 0 ||
         (config_.audio_frames.end >= 0 && audio_index_ >= config_.audio_frames.end))) {
      return false;  // Both ranges sent.
    }
    av_packet_unref(packet_);
    const int status = av_read_frame(format_, packet_);
    if (status == AVERROR_EOF) {
      // A file without a unit would spin here; the first pass found some.
      if (!config_.loop || rewound || pass_end_us_ == 0) {
        return false;
      }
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
    int64_t& first_pts = video ? video_first_pts_ : audio_first_pts_;
    if (first_pts < 0) {
      first_pts = pts;
    }
    const int rate = video ? kVideoClockRate : kAudioClockRate;
    const int64_t position =
        (video ? video_offset_ : audio_offset_) +
        Rescale(std::max<int64_t>(0, pts - first_pts), stream->time_base, rate);
    const int64_t duration_us =
        packet_->duration > 0
            ? av_rescale_q(packet_->duration, stream->time_base, AVRational{1, 1000000})
            : (video ? 1000000 / std::max(1, info_.fps) : 20000);
    pass_end_us_ = std::max(pass_end_us_, position * 1000000 / rate + duration_us);
    const int64_t index = video ? video_index_++ : audio_index_++;
    if (!(video ? config_.video_frames : config_.audio_frames).contains(index)) {
      continue;
    }
    unit->kind = video ? MediaKind::kVideo : MediaKind::kAudio;
    unit->position = position;
    unit->key = !video || (packet_->flags & AV_PKT_FLAG_KEY);
    unit->new_sequence = false;
    unit->parts.clear();
    if (video) {
      if (!MakeVideoUnit(packet_, unit)) {
        error_ = config_.path + ": malformed video packet";
        return false;
      }
    } else {
      unit->parts.emplace_back(packet_->data, packet_->data + packet_->size);
    }
    return true;
  }
}

}  // namespace service::media
