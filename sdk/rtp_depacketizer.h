// FrameAssembler: turns the payloads of the receive loop's video packets into
// coded frames in one 2 MiB assembly buffer, allocated once per connection.
//
// H.264 (RFC 6184 §5.6 single NAL unit packets, §5.8 FU-A): each frame is one
// NAL unit behind a 4-byte 00 00 00 01 start code, which the caller converts
// to a length prefix. AV1 (AV1 RTP payload format §4.4): the first OBU element
// of each packet, joined across packets by the Z and Y bits.
//
// Payloads come from the service and are hostile: every length is checked. A
// packet too short for its payload header, an element longer than its packet,
// or a fragment without the start of its unit is dropped; a unit that would
// outgrow the buffer is dropped whole and assembly waits for the next start.

#ifndef SDK_RTP_DEPACKETIZER_H_
#define SDK_RTP_DEPACKETIZER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameAssembler {
 public:
  static constexpr size_t kCapacity = 2 * 1024 * 1024;

  enum class Result {
    kPending,  // Consumed; the unit is not complete yet.
    kFrame,    // frame()/frame_size() hold a complete unit.
    kDropped,  // The packet (and any unit it belonged to) is discarded.
    kEndLoop,  // A packetisation the player does not take: end the connection.
  };

  FrameAssembler();

  // False when the buffer could not be allocated.
  bool ok() const { return !buffer_.empty(); }

  Result PushH264(const uint8_t* payload, size_t size);
  Result PushAv1(const uint8_t* payload, size_t size);

  uint8_t* frame() { return buffer_.data(); }
  size_t frame_size() const { return position_; }

 private:
  // Starts a unit with `size` bytes at `offset`; false (and nothing is
  // assembling) when it would not fit.
  bool Begin(size_t offset, const uint8_t* data, size_t size);
  // Appends to the unit in progress; false (and the unit is dropped) when
  // there is none or it would outgrow the buffer.
  bool Append(const uint8_t* data, size_t size);
  void WriteStartCode();

  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  bool assembling_ = false;
};

#endif  // SDK_RTP_DEPACKETIZER_H_
