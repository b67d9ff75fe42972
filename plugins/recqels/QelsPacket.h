// Layout of the .h264 recordings and the checks a reader makes on their packets.
//
// A file is a 592-byte header, then from 0x10000 tagged packets. A tag is 4 bytes whose first byte
// is 0x30..0x3F: "?0ip" key video, "?1ip" other video (24-byte header), "??aa" audio (8-byte
// header). Every length read from the file is checked here before anyone uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RecRecords.h"

namespace qels {

inline constexpr int64_t kDataStart = 0x10000;
inline constexpr size_t kHeaderSize = 592;
inline constexpr size_t kVideoHeader = 24;
inline constexpr size_t kAudioHeader = 8;
inline constexpr size_t kBufferSize = 512000;            // the read buffer's normal size
inline constexpr size_t kMaxPacket = 16u * 1024 * 1024;  // bound for one packet (a big key frame)
inline constexpr size_t kMinGpsExtra = 44;               // extra block that carries a full fix
inline constexpr size_t kMinDistanceExtra = 36;          // extra block that carries the back distance
inline constexpr size_t kInfoBufferSize = 10240;

enum class Tag { None, KeyVideo, Video, Audio };

// The tag at p (4 bytes must be readable).
Tag TagAt(const uint8_t* p);

// A packet header that passed the checks.
struct Packet {
    Tag tag = Tag::None;
    size_t headerSize = 0;
    uint32_t videoLength = 0;  // video packets
    uint16_t extraLength = 0;  // video packets
    uint16_t audioLength = 0;  // audio packets
    int64_t time = 0;          // video packets (needs the whole 24-byte header)

    size_t PayloadSize() const { return tag == Tag::Audio ? audioLength : size_t{extraLength} + videoLength; }
    size_t TotalSize() const { return headerSize + PayloadSize(); }
};

// Reads the header at p, of which `avail` bytes are readable (at least 16 for the lengths; the
// time is read when 24 are). The packet must fit in `room` bytes from p (the data left in the file)
// and in kMaxPacket; a negative or oversized length is refused (false): the tag was not a packet.
bool ParsePacket(const uint8_t* p, size_t avail, uint64_t room, Packet& out);

// The minute fraction of an extra block: the field printed after "0." with `digits` digits
// (zero-padded) when digits is 4, 5 or 6, plainly otherwise; computed without text so that the
// C locale cannot change it.
double MinuteFraction(uint32_t field, uint8_t digits);

// Builds the information frame of an extra block into `out` (kInfoBufferSize bytes): the GPS block,
// and the G-sensor block when byte 43 is not 0; never an input-state block, which the format does not
// define. Returns its length, or 0 when the block is too short to carry a fix (nothing written).
uint16_t BuildBFrame(const uint8_t* extra, size_t extraLength, uint8_t* out);

// The distance back to the previous key packet, 0 when the block is too short to hold it.
uint32_t BackDistance(const uint8_t* extra, size_t extraLength);

}  // namespace qels
