// FrameAssembler: turns the receive loop's video packets into access units
// (H.264) and temporal units (AV1), one picture each, in one 2 MiB assembly
// buffer allocated once per connection.
//
// A unit is every packet of one RTP timestamp: the marker bit ends it, and
// so does a packet with another timestamp (a sender whose marker was lost).
// A unit that lost a packet (a gap in the sequence numbers), holds a
// fragment without its start or end, or would outgrow the buffer is dropped
// whole, and units are then dropped until the next key frame: a decoder fed
// half a picture, or pictures that refer to one it never had, shows garbage.
//
// H.264 (RFC 6184 §5.6 single NAL unit packets, §5.7.1 STAP-A, §5.8 FU-A):
// the unit is handed on as NAL units behind 4-byte big-endian lengths.
// Parameter sets are taken out of the unit and kept; a key frame (a unit
// with an IDR slice) is handed on led by exactly one SPS and one PPS, those
// received last in the stream, else those of the session description. A key
// frame with neither is dropped. A unit without a slice (parameter sets or
// SEI alone) is kept, not handed on.
//
// AV1 (AV1 RTP payload format §4.3, §4.4): the OBU elements of every packet
// (W counts them; W = 0: each has a length), joined across packets by the Z
// and Y bits; each OBU is handed on with its size field, added when the
// sender left it out. A temporal unit with a sequence header is a key frame.
//
// Payloads come from the service and are hostile: every length is checked.
// STAP-B, MTAP, FU-B, reserved NAL types, an FU-A with both its start and
// end bits, a malformed STAP-A and an AV1 size beyond 64 bits end the
// connection (Result::kEndLoop); everything else malformed costs its unit.
//
// Used on the stream thread only.

#ifndef SDK_FRAME_ASSEMBLER_H_
#define SDK_FRAME_ASSEMBLER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The fields of one received RTP header that place its payload.
struct RtpPacketInfo {
  uint32_t timestamp = 0;
  uint16_t sequence_number = 0;
  bool marker = false;
};

// One whole picture, valid only during the sink's call.
struct AccessUnit {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t timestamp = 0;
  bool key_frame = false;
  // H.264: the type of the first slice (1 or 5). AV1: the type of the first
  // OBU (1: the unit begins with a sequence header).
  uint8_t nal_type = 0;
  uint8_t obu_type = 0;
};

class AccessUnitSink {
 public:
  virtual ~AccessUnitSink() = default;
  virtual void OnAccessUnit(const AccessUnit& unit) = 0;
};

class FrameAssembler {
 public:
  static constexpr size_t kCapacity = 2 * 1024 * 1024;
  // Larger parameter sets are not kept (real ones are tens of bytes).
  static constexpr size_t kMaxParameterSetBytes = 1024;

  enum class Result {
    kOk,       // Consumed (units may have been handed to the sink).
    kEndLoop,  // A packetisation the player does not take: end the connection.
  };

  FrameAssembler();

  // False when the buffer could not be allocated.
  bool ok() const { return !buffer_.empty(); }

  // The parameter sets of the session description (NAL units without start
  // codes), used until the stream sends its own. Copied.
  void SetSessionParameterSets(const uint8_t* sps,
                               size_t sps_size,
                               const uint8_t* pps,
                               size_t pps_size);

  Result PushH264(const RtpPacketInfo& info,
                  const uint8_t* payload,
                  size_t size,
                  AccessUnitSink* sink);
  Result PushAv1(const RtpPacketInfo& info,
                 const uint8_t* payload,
                 size_t size,
                 AccessUnitSink* sink);

 private:
  enum class Codec { kH264, kAv1 };

  // One packet of either codec: the bookkeeping around its depacketizer.
  Result Push(Codec codec,
              const RtpPacketInfo& info,
              const uint8_t* payload,
              size_t size,
              AccessUnitSink* sink);
  // Sequence-number and timestamp bookkeeping shared by both codecs; false
  // when the packet is a late duplicate to be ignored.
  bool BeginPacket(Codec codec, const RtpPacketInfo& info, AccessUnitSink* sink);
  void EndPacket(const RtpPacketInfo& info, AccessUnitSink* sink);
  // Ends the unit in progress: hands it on when whole, else drops it.
  void FinishUnit(AccessUnitSink* sink);
  void Damage();

  // H.264.
  Result DepacketizeH264(const uint8_t* payload, size_t size);
  Result DepacketizeStapA(const uint8_t* payload, size_t size);
  // Appends one whole NAL unit with its length prefix.
  void AppendNal(const uint8_t* nal, size_t size);
  void AppendBytes(const uint8_t* data, size_t size);
  // Room for `size` bytes more at position_; false, and the unit damaged,
  // when it would outgrow the buffer or none can be had.
  bool MakeRoom(size_t size);
  void WriteLength(size_t at, size_t length);
  void NoteNal(uint8_t header);
  // Hands on the H.264 unit in `buffer_`, rewritten as its key-frame or
  // ordinary form; false when it is not one to hand on.
  bool CompleteH264(AccessUnit* unit);

  // AV1.
  Result DepacketizeAv1(const uint8_t* payload, size_t size);
  void BeginObu(const uint8_t* data, size_t size);
  void CloseObu();

  std::vector<uint8_t> buffer_;
  // The unit being assembled: kReserve bytes of room for the parameter sets
  // a key frame is led by, then the unit as received, up to position_.
  size_t position_ = 0;
  bool in_unit_ = false;
  bool damaged_ = false;
  bool waiting_for_key_ = false;
  Codec codec_ = Codec::kH264;
  uint32_t timestamp_ = 0;
  bool have_sequence_ = false;
  uint16_t expected_sequence_ = 0;

  // A NAL unit (FU-A) or OBU (AV1) continuing in the next packet: where its
  // length prefix (H.264) or header (AV1) is.
  bool fragment_open_ = false;
  size_t fragment_start_ = 0;

  // What the unit holds so far.
  bool has_slice_ = false;
  bool has_idr_ = false;
  bool has_sequence_header_ = false;
  uint8_t first_slice_type_ = 0;
  uint8_t first_obu_type_ = 0;
  bool first_obu_ = true;

  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
};

#endif  // SDK_FRAME_ASSEMBLER_H_
