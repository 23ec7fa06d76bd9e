// AudioPacket: the audio RTP channel. Minimal until the SRTP channel lands.

#ifndef SDK_AUDIO_AUDIO_PACKET_H_
#define SDK_AUDIO_AUDIO_PACKET_H_

class AudioPacket {
 public:
  bool Init();
  void UnInit();
};

#endif  // SDK_AUDIO_AUDIO_PACKET_H_
