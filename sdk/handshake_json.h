// Readers of the streaming service's two handshake replies (json-parser).
// They look only at members of the top-level object, by exact name, and take
// a value only when it has the expected type. Input is hostile: any bytes of
// any length.

#ifndef SDK_HANDSHAKE_JSON_H_
#define SDK_HANDSHAKE_JSON_H_

#include <json.h>

#include "packet.h"

// The first reply. False when `out` is null or the text is not a JSON object;
// otherwise true, with `out->error` set when an "error" member exists.
bool ParsePacketJsonData(const char* text, long long length, talvor::PacketData* out);

// "code" (integer) and "message" (string of at most 255 bytes) of an error
// object.
void ParseErrorJsonData(const json_value* error, talvor::PacketData* out);

// The second reply. False when `out` is null or the text is not a JSON object;
// otherwise true, with `out->sdp` holding an "sdp" string of at most 8191
// bytes (empty otherwise).
bool ParseHandshakeSdpJsonData(const char* text, long long length, talvor::HandshakeSdpData* out);

#endif  // SDK_HANDSHAKE_JSON_H_
