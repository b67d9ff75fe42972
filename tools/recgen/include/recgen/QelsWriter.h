// Writer of .h264 recordings: a 592-byte header, then from 0x10000 tagged packets (video with an
// optional extra block carrying GPS and G-sensor values, audio), and of recorder folder trees.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recgen/Drive.h"
#include "recgen/Encoder.h"

namespace recgen {

inline constexpr uint64_t kQelsDataStart = 0x10000;
inline constexpr size_t kQelsHeaderSize = 592;
inline constexpr size_t kQelsVideoHeader = 24;
inline constexpr size_t kQelsAudioHeader = 8;

struct QelsHeaderInfo {
    int year = 2026, month = 12, day = 14;  // year 2000..2255
    int hour = 10, minute = 0, second = 0;
    std::string model = "QTZ_DVR_10XX";  // at most 63 characters
    // Identity texts at header bytes 372, 532, 512, 388 (identity 0..3). The first has room for
    // 15 characters before the fourth begins; the others are cut at 19.
    std::string info[4] = {"DEV0001", "DRIVER ONE", "PLATE-123", "UNIT A"};
};

// The 48 used bytes of a video packet's extra block, field by field. Bytes 44 and 45 are left
// undefined by the format; the generator fills them when asked so that tests show no reader takes
// them for input states.
struct QelsExtra {
    char status = 'A';
    int8_t speedUnit = 1;
    uint16_t speed = 0;
    uint8_t latDeg = 0, latMin = 0, lonDeg = 0, lonMin = 0;
    uint32_t latFrac = 0, lonFrac = 0;  // minute fraction digits
    uint16_t headingCenti = 0;
    char ns = 'N', ew = 'E';
    uint8_t fracDigits = 4;
    uint32_t backDistance = 0;  // bytes back to the previous key packet (key frames)
    int8_t gx = 0, gy = 0, gz = 0;
    uint8_t gPresent = 0;
    uint8_t inputs = 0;         // byte 44: bit n = input n+1
    uint8_t inputsPresent = 0;  // byte 45: 1 when the bits were written

    // The block as written: `length` bytes, zero-padded beyond 48 or cut below it.
    std::vector<uint8_t> Bytes(size_t length = 48) const;
};

// Turns a drive sample into an extra block; the minute fraction gets `fracDigits` digits (1..9).
QelsExtra ExtraFromDrive(const DriveSample& sample, int fracDigits = 4);

enum class PacketKind { KeyVideo, Video, Audio };

struct WrittenPacket {
    PacketKind kind = PacketKind::Video;
    uint64_t offset = 0;         // file offset of the tag
    uint64_t size = 0;           // header + extra + payload
    int64_t timeUs = 0;          // video: its time; audio: the last video time before it
    uint32_t payloadLength = 0;  // video or audio bytes
    uint16_t extraLength = 0;
    uint64_t payloadHash = 0;  // Fnv1a of the payload
    bool hasDrive = false;     // the extra block was made from `drive`
    DriveSample drive;
};

uint64_t Fnv1a(const uint8_t* data, size_t size);

class QelsWriter {
public:
    QelsWriter() = default;
    ~QelsWriter();
    QelsWriter(const QelsWriter&) = delete;
    QelsWriter& operator=(const QelsWriter&) = delete;

    // Creates the file, writes the header and zero fill up to 0x10000.
    bool Open(const std::string& path, const QelsHeaderInfo& header);

    // A video packet. With `extra`, an extra block of `extraLength` bytes is written; for a key
    // frame with autoDistance the back distance is set to the previous key packet (0 for the first).
    bool WriteVideo(const uint8_t* data, size_t size, bool key, int64_t timeUs, const QelsExtra* extra = nullptr,
                    size_t extraLength = 48, bool autoDistance = true, uint8_t tagNibble = 0);
    // Same, and remembers the drive sample the extra block came from.
    bool WriteVideoWithDrive(const uint8_t* data, size_t size, bool key, int64_t timeUs, const DriveSample& drive,
                             int fracDigits = 4);
    // An audio packet (at most 65535 bytes).
    bool WriteAudio(const uint8_t* data, size_t size, uint8_t tagNibble = 0);
    // Anything, e.g. garbage between packets or a hand-made header.
    bool WriteRaw(const uint8_t* data, size_t size);
    bool PadTo(uint64_t offset, uint8_t fill = 0);

    uint64_t Position() const { return m_position; }
    const std::vector<WrittenPacket>& Packets() const { return m_packets; }

    // Stores the end of data (the absolute offset where the packets end) in the header when asked,
    // then appends `trailingBytes` of 0xEE filler that a reader must not take for data.
    bool Finish(bool writeEndOfData = false, size_t trailingBytes = 0);

private:
    bool Put(const void* data, size_t size);
    FILE* m_file = nullptr;
    uint64_t m_position = 0;
    int64_t m_lastVideoTime = 0;
    int64_t m_lastKeyOffset = -1;
    std::vector<WrittenPacket> m_packets;
};

enum class AudioKind { None, Pcm, ALaw };

struct QelsRecordingPlan {
    std::string path;
    QelsHeaderInfo header;
    EncoderConfig video;  // size, rate, key interval, channel
    double seconds = 4;
    int64_t timeBaseUs = 1'000'000'000;  // time of the first picture on the file's timeline
    int64_t driveOffsetUs = 0;           // where on the drive the first picture was recorded
    AudioKind audio = AudioKind::Pcm;
    int sampleRate = 8000;
    int audioChannels = 1;
    int toneHz = 440;
    int audioSamplesPerPacket = 640;
    DriveConfig drive;
    int extraEvery = 5;  // extra block on key frames and every n-th picture (0: key only)
    int fracDigits = 4;
    bool writeEndOfData = false;
    size_t trailingBytes = 0;
};

struct QelsRecordingResult {
    bool ok = false;
    std::string error;
    std::vector<WrittenPacket> packets;
    int64_t firstTimeUs = 0;  // first key frame
    int64_t lastTimeUs = 0;   // last video packet
    uint64_t dataEnd = 0;     // offset after the last packet
};

// Encodes `seconds` of pictures and writes one recording.
QelsRecordingResult WriteQelsRecording(const QelsRecordingPlan& plan);
// Same, from frames encoded beforehand (reused for many files).
QelsRecordingResult WriteQelsRecording(const QelsRecordingPlan& plan, const std::vector<EncodedFrame>& frames);
// Encodes `count` pictures with `config`. Empty on an encoder error.
std::vector<EncodedFrame> EncodeFrames(const EncoderConfig& config, int count);

// The recorder's 32-character file name, e.g. "REC-01-102030-261214-0000000.h264":
// channel digit at 5 ('0' + channel, so channels above 9 give ':' and on), time at 7..12,
// code character at 24, alarm flag at 25.
std::string QelsFileName(int channel, int hour, int minute, int second, bool alarm, char code = '0');
std::string DayFolderName(int year, int month, int day);  // "YYYY-MM-DD"

struct QelsClip {
    int hour = 10, minute = 0, second = 0;
    double seconds = 60;
    bool alarm = false;
};

struct QelsDayPlan {
    int year = 2026, month = 12, day = 14;
    std::vector<QelsClip> clips;
    int channels = 4;  // channels 1..channels
    EncoderConfig video;
    AudioKind audio = AudioKind::Pcm;
    DriveConfig drive;
    std::string model = "QTZ_DVR_10XX";
};

// Writes root/YYYY-MM-DD/<name per clip and channel>. Returns the files written; empty on error.
std::vector<std::string> WriteQelsDay(const std::string& root, const QelsDayPlan& plan, std::string* error = nullptr);

// A loose group: channels of one recording that started seconds apart and run for different
// lengths, as recorders write them when a camera comes up late or stops early. Each channel's file
// is named and stamped with its own start; its pictures show its own picture numbers, so picture
// n of a channel starting `startSecond` after the group was recorded at startSecond + n / fps.
struct QelsLooseChannel {
    int channel = 1;      // recorder channel number (1..9)
    int startSecond = 0;  // after the group's start, whole seconds (names and headers hold seconds)
    int pictures = 25;    // 1 makes a channel of a single picture
};

struct QelsLooseGroupPlan {
    int year = 2026, month = 12, day = 14;
    int hour = 10, minute = 0, second = 0;
    std::vector<QelsLooseChannel> channels;
    EncoderConfig video;  // the channel field is set per channel
    AudioKind audio = AudioKind::Pcm;
    DriveConfig drive;  // one drive for the group: every channel on the same road
    int extraEvery = 5;
};

// Writes root/YYYY-MM-DD/<one file per channel>. Returns the files written; empty on error.
std::vector<std::string> WriteQelsLooseGroup(const std::string& root, const QelsLooseGroupPlan& plan,
                                             std::string* error = nullptr);

}  // namespace recgen
