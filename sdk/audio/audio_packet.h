// AudioPacket: the audio RTP channel, an SrtpChannel for the Opus stream.

#ifndef SDK_AUDIO_AUDIO_PACKET_H_
#define SDK_AUDIO_AUDIO_PACKET_H_

#include "srtp_channel.h"

class AudioPacket final : public SrtpChannel {};

#endif  // SDK_AUDIO_AUDIO_PACKET_H_
