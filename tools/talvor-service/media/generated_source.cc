/*
 * Draws a test pattern and a tone, encodes both on demand and hands the results out as media units
 * merged by time. Create opens the encoders and runs FillVideo once, so the first encoded picture
 * already waits in pictures_ when Next is first called. Each call to Next tops up that queue,
 * compares its front picture with the next audio frame and passes on the earlier one. Next returns
 * false both at the end of the ranges and on a failure; the failure paths put their reason in
 * error_.
 */
#include "media/generated_source.h"

#include "media/bitstream.h"

namespace service::media {

GeneratedSource::GeneratedSource(const GeneratedSourceConfig& config)
    : config_(config),
      next_picture_(config.video_frames.first),
      next_audio_(config.audio_frames.first) {}

std::unique_ptr<GeneratedSource> GeneratedSource::Create(const GeneratedSourceConfig& config,
                                                         std::string* error) {
  std::unique_ptr<GeneratedSource> source(new GeneratedSource(config));
  SourceInfo& info = source->info_;
  info.video = config.video.codec;
  info.audio = config.audio;
  info.width = config.video.width;
  info.height = config.video.height;
  info.fps = config.video.fps;
  if (config.video.codec != VideoCodec::kNone) {
    source->video_encoder_ = VideoEncoder::Open(config.video, error);
    if (source->video_encoder_ == nullptr) {
      return nullptr;
    }
    info.video_encoder = source->video_encoder_->name();
    // The picture encoded here stays in the queue and goes out through Next, so reading its
    // parameter sets costs no picture.
    if (!source->FillVideo()) {
      *error = source->error_;
      return nullptr;
    }
    // The queue is still empty here when the picture range is empty; info then has no parameter
    // sets from this step.
    if (!source->pictures_.empty()) {
      MediaUnit first;
      first.kind = MediaKind::kVideo;
      if (info.video == VideoCodec::kH264) {
        first.parts = SplitAnnexB(source->pictures_.front().data);
      } else {
        std::vector<Obu> obus;
        SplitObus(source->pictures_.front().data, &obus);
        for (Obu& obu : obus) {
          first.parts.push_back(std::move(obu.bytes));
        }
      }
      TakeParameterSets(first, &info);
    }
  }
  if (config.audio) {
    source->audio_encoder_ = OpusFrameEncoder::Create(config.audio_bitrate_bps, error);
    if (source->audio_encoder_ == nullptr) {
      return nullptr;
    }
  }
  return source;
}

bool GeneratedSource::FillVideo() {
  // An encoder may take pictures in before it gives one out, so this repeats until at least one is
  // queued.
  while (pictures_.empty()) {
    std::vector<EncodedPicture> out;
    if (config_.video_frames.contains(next_picture_)) {
      const bool size_changes = next_picture_ == config_.size_change_picture;
      // This must come before NextPicture, so that the picture is drawn into the new encoder's
      // buffer. Pictures drained from the old encoder enter `out` first and keep their place ahead
      // of the new size.
      if (size_changes && !ChangeSize(&out)) {
        return false;
      }
      PictureView picture;
      if (!video_encoder_->NextPicture(&picture)) {
        error_ = "video encoder: no writable picture";
        return false;
      }
      DrawTestPattern(picture, next_picture_,
                      config_.clock_origin_ms + next_picture_ * 1000 / config_.video.fps);
      // Decoding can start only at a key frame, so the window's first picture is forced to be one
      // even when it lies mid-recording.
      const bool first = next_picture_ == config_.video_frames.first || size_changes;
      if (!video_encoder_->Encode(next_picture_, first, &out)) {
        error_ = "video encoder failed";
        return false;
      }
      ++next_picture_;
    } else if (!flushed_) {
      // Set before draining, so Flush runs once; a later pass with nothing queued takes the last
      // branch.
      flushed_ = true;
      if (!video_encoder_->Flush(&out)) {
        error_ = "video encoder failed to drain";
        return false;
      }
    } else {
      return true;  // Range done and drained.
    }
    for (EncodedPicture& picture : out) {
      pictures_.push_back(std::move(picture));
    }
  }
  return true;
}

bool GeneratedSource::ChangeSize(std::vector<EncodedPicture>* out) {
  // Drain first: assigning the new encoder below destroys the old one along with any pictures it
  // still holds.
  if (!video_encoder_->Flush(out)) {
    error_ = "video encoder failed to drain";
    return false;
  }
  VideoEncoderConfig config = config_.video;
  config.width = config_.size_change_width;
  config.height = config_.size_change_height;
  video_encoder_ = VideoEncoder::Open(config, &error_);
  return video_encoder_ != nullptr;
}

bool GeneratedSource::NextVideo(MediaUnit* unit) {
  EncodedPicture picture = std::move(pictures_.front());
  pictures_.pop_front();
  unit->kind = MediaKind::kVideo;
  // Uses the picture's own index, since next_picture_ may already be further on. Multiplying
  // before dividing keeps rounding from adding up over the pictures.
  unit->position = picture.frame_index * kVideoClockRate / config_.video.fps;
  unit->key = picture.key;
  unit->new_sequence = false;
  unit->parts.clear();
  if (info_.video == VideoCodec::kH264) {
    unit->parts = SplitAnnexB(picture.data);
  } else {
    std::vector<Obu> obus;
    if (!SplitObus(picture.data, &obus)) {
      error_ = "AV1 encoder produced a malformed OBU stream";
      return false;
    }
    for (Obu& obu : obus) {
      if (obu.type != kObuTemporalDelimiter) {
        unit->parts.push_back(std::move(obu.bytes));
      }
    }
  }
  PrependParameterSets(info_, unit);
  return true;
}

bool GeneratedSource::NextAudio(MediaUnit* unit) {
  int16_t pcm[kAudioSamplesPerFrame * 2];
  // Frame k starts at sample k * kAudioSamplesPerFrame, which sets both the tone's phase and the
  // unit's position, so successive frames join without a gap.
  FillTone(next_audio_ * kAudioSamplesPerFrame, kAudioSamplesPerFrame, pcm);
  unit->kind = MediaKind::kAudio;
  unit->position = next_audio_ * kAudioSamplesPerFrame;
  unit->key = true;
  unit->new_sequence = false;
  unit->parts.resize(1);
  if (!audio_encoder_->Encode(pcm, &unit->parts[0])) {
    error_ = "opus encoder failed";
    return false;
  }
  ++next_audio_;
  return true;
}

bool GeneratedSource::Next(MediaUnit* unit) {
  if (video_encoder_ != nullptr && !FillVideo()) {
    return false;
  }
  // After a successful FillVideo, an empty queue means the pictures are finished, and audio alone
  // goes on.
  const bool video = !pictures_.empty();
  const bool audio = audio_encoder_ != nullptr && config_.audio_frames.contains(next_audio_);
  if (video && audio) {
    // Send order by time: picture n at n / fps, audio frame k at k * 20 ms.
    const int64_t picture_us = pictures_.front().frame_index * 1000000 / config_.video.fps;
    const int64_t audio_us = next_audio_ * 20000;
    // A tie goes to video. At 30 fps from index 0 the order is picture 0, audio 0 (0 us), audio 1
    // (20000), picture 1 (33333), audio 2 (40000).
    return picture_us <= audio_us ? NextVideo(unit) : NextAudio(unit);
  }
  if (video) {
    return NextVideo(unit);
  }
  if (audio) {
    return NextAudio(unit);
  }
  return false;
}

}  // namespace service::media
