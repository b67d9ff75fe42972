/*
 * Writes .h264 recording files: a zeroed fixed-size header, then a run of video and audio packets,
 * each with its own small header, then optional trailing filler. QelsWriter holds the open FILE,
 * the byte position, the time of the last video packet and the offset of the last key picture, and
 * keeps a WrittenPacket entry for every packet, which Packets returns. Open must come first and
 * Finish last, because Finish patches the data end into the header and closes the file.
 * WriteQelsRecording drives the writer from a plan: it walks the encoded pictures, attaches drive
 * data built by ExtraFromDrive to some of them, and writes tone audio after each picture.
 */
#include "recgen/QelsWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "recgen/Tone.h"

namespace recgen {
namespace {

// Little-endian: byte i gets bits 8i to 8i+7, so 0x1234 over 2 bytes becomes 34 12. The caller
// must size b so that at + bytes fits.
void PutLe(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies at most room bytes and adds no terminator; bytes past the text keep what the buffer held,
// which is zero in the header built by Open.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& text, size_t room)
{
    const size_t n = std::min(text.size(), room);
    std::memcpy(b.data() + at, text.data(), n);
}

// Degrees -> whole degrees, whole minutes and `digits` fraction digits of the minute.
void SplitDegrees(double value, int digits, uint8_t& deg, uint8_t& min, uint32_t& frac)
{
    // The sign is dropped here; callers store it separately as N/S or E/W.
    double a = std::fabs(value);
    uint64_t scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    // Work in integer units of 10^-digits minutes so that rounding carries correctly.
    const auto units = static_cast<uint64_t>(std::llround(a * 60.0 * static_cast<double>(scale)));
    // Example with 2 digits: 1.9999999° gives 11999.9994 units, rounded to 12000, so 120 minutes
    // and frac 0, which is 2° 0' rather than 1° 60'.
    const uint64_t totalMinutes = units / scale;
    frac = static_cast<uint32_t>(units % scale);
    // Degrees are capped at 255 so they fit the byte.
    deg = static_cast<uint8_t>(std::min<uint64_t>(totalMinutes / 60, 255));
    min = static_cast<uint8_t>(totalMinutes % 60);
}

}  // namespace

// 64-bit FNV-1a over the bytes; an empty range returns the offset basis unchanged.
uint64_t Fnv1a(const uint8_t* data, size_t size)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::vector<uint8_t> QelsExtra::Bytes(size_t length) const
{
    // The buffer is made at least 48 bytes so every offset below fits, then resized to length, so
    // short lengths drop fields: with 32, the fields at 32 and above are cut off. Bytes not set
    // stay zero.
    std::vector<uint8_t> b(std::max<size_t>(length, 48), 0);
    b[8] = static_cast<uint8_t>(status);
    b[9] = static_cast<uint8_t>(speedUnit);
    PutLe(b, 10, speed, 2);
    b[12] = latDeg;
    b[13] = latMin;
    b[14] = lonDeg;
    b[15] = lonMin;
    PutLe(b, 16, latFrac, 4);
    PutLe(b, 20, lonFrac, 4);
    PutLe(b, 24, headingCenti, 2);
    b[26] = static_cast<uint8_t>(ns);
    b[27] = static_cast<uint8_t>(ew);
    b[28] = fracDigits;
    PutLe(b, 32, backDistance, 4);
    b[40] = static_cast<uint8_t>(gx);
    b[41] = static_cast<uint8_t>(gy);
    b[42] = static_cast<uint8_t>(gz);
    b[43] = gPresent;
    b[44] = inputs;
    b[45] = inputsPresent;
    b.resize(length);
    return b;
}

QelsExtra ExtraFromDrive(const DriveSample& sample, int fracDigits)
{
    // Clamped to 1..9 so that 10^digits, and with it the fraction, fits the 32-bit field.
    fracDigits = std::clamp(fracDigits, 1, 9);
    QelsExtra e;
    e.fracDigits = static_cast<uint8_t>(fracDigits);
    // Position, speed and heading are set only for a valid fix, marked 'A'; an invalid fix gets
    // 'V' and those fields keep their defaults.
    if (sample.gps.valid) {
        e.status = 'A';
        e.speedUnit = static_cast<int8_t>(sample.gps.speedUnit);
        // Speed is clamped to 0..655 and heading to 0..35999 hundredths of a degree.
        e.speed = static_cast<uint16_t>(std::clamp(sample.gps.speed, 0, 655));
        e.headingCenti = static_cast<uint16_t>(std::clamp(sample.gps.headingCenti, 0, 35999));
        SplitDegrees(sample.gps.latitude, fracDigits, e.latDeg, e.latMin, e.latFrac);
        SplitDegrees(sample.gps.longitude, fracDigits, e.lonDeg, e.lonMin, e.lonFrac);
        e.ns = sample.gps.latitude < 0 ? 'S' : 'N';
        e.ew = sample.gps.longitude < 0 ? 'W' : 'E';
    } else {
        e.status = 'V';
    }
    // A zero sensor scale means no sensor, so the axes stay unset and gPresent stays 0; axes are
    // clamped to ±127 to fit int8.
    if (sample.sensor.scale != 0) {
        e.gx = static_cast<int8_t>(std::clamp(sample.sensor.x, -127, 127));
        e.gy = static_cast<int8_t>(std::clamp(sample.sensor.y, -127, 127));
        e.gz = static_cast<int8_t>(std::clamp(sample.sensor.z, -127, 127));
        e.gPresent = 1;
    }
    if (sample.inputsRecorded) {
        e.inputs = sample.inputs;
        e.inputsPresent = 1;
    }
    return e;
}

QelsWriter::~QelsWriter()
{
    if (m_file) std::fclose(m_file);
}

bool QelsWriter::Put(const void* data, size_t size)
{
    // Every write goes through Put, so m_position counts only bytes written in full; a short write
    // returns false and leaves the position where it was.
    if (!m_file) return false;
    if (size && std::fwrite(data, 1, size, m_file) != size) return false;
    m_position += size;
    return true;
}

bool QelsWriter::Open(const std::string& path, const QelsHeaderInfo& h)
{
    // Reopening closes the previous file and resets position, key tracking and the packet list, so
    // one writer can produce several files in turn.
    if (m_file) std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "wb");
    m_position = 0;
    m_lastVideoTime = 0;
    // -1 means no key picture yet, which gives the first key picture a back distance of 0.
    m_lastKeyOffset = -1;
    m_packets.clear();
    if (!m_file) return false;
    std::vector<uint8_t> header(kQelsDataStart, 0);
    // The year is stored as an offset from 2000 clamped to a byte, so 2026 becomes 26.
    header[37] = static_cast<uint8_t>(std::clamp(h.year - 2000, 0, 255));
    header[38] = static_cast<uint8_t>(h.month);
    header[39] = static_cast<uint8_t>(h.day);
    header[40] = static_cast<uint8_t>(h.hour);
    header[41] = static_cast<uint8_t>(h.minute);
    header[42] = static_cast<uint8_t>(h.second);
    PutText(header, 80, h.model, 63);
    PutText(header, 372, h.info[0], 15);
    PutText(header, 532, h.info[1], 19);
    PutText(header, 512, h.info[2], 19);
    PutText(header, 388, h.info[3], 19);
    // The header goes out in one piece, so the first packet starts at offset kQelsDataStart.
    return Put(header.data(), header.size());
}

bool QelsWriter::WriteVideo(const uint8_t* data, size_t size, bool key, int64_t timeUs, const QelsExtra* extra,
                            size_t extraLength, bool autoDistance, uint8_t tagNibble)
{
    // Refuses without writing when no file is open, the payload exceeds 0x7FFFFFFF, or the extra
    // block would not fit its 2-byte length field.
    if (!m_file || size > 0x7FFFFFFF || (extra && extraLength > 0xFFFF)) return false;
    WrittenPacket p;
    p.kind = key ? PacketKind::KeyVideo : PacketKind::Video;
    p.offset = m_position;
    p.timeUs = timeUs;
    p.payloadLength = static_cast<uint32_t>(size);
    std::vector<uint8_t> block;
    if (extra) {
        QelsExtra e = *extra;
        // Back distance is the byte gap between the previous key packet's start and this one's: a
        // previous key at 1000 and this packet at 5000 give 4000. It is only filled in for key
        // pictures when autoDistance is true.
        if (key && autoDistance)
            e.backDistance =
                m_lastKeyOffset < 0 ? 0 : static_cast<uint32_t>(m_position - static_cast<uint64_t>(m_lastKeyOffset));
        block = e.Bytes(extraLength);
        p.extraLength = static_cast<uint16_t>(extraLength);
    }
    std::vector<uint8_t> head(kQelsVideoHeader, 0);
    // Packet header layout: tag byte, '0' for a key picture or '1' otherwise, "ip", then payload
    // length (4 bytes at 8), extra block length (2 bytes at 12) and time in microseconds (8 bytes
    // at 16).
    head[0] = static_cast<uint8_t>(0x30 | (tagNibble & 0x0F));
    head[1] = key ? '0' : '1';
    head[2] = 'i';
    head[3] = 'p';
    PutLe(head, 8, size, 4);
    PutLe(head, 12, block.size(), 2);
    PutLe(head, 16, static_cast<uint64_t>(timeUs), 8);
    p.size = head.size() + block.size() + size;
    p.payloadHash = Fnv1a(data, size);
    // The entry is recorded and the key offset moved only after all three parts are written; a
    // failure can leave part of a packet in the file.
    if (!Put(head.data(), head.size()) || !Put(block.data(), block.size()) || !Put(data, size)) return false;
    if (key) m_lastKeyOffset = static_cast<int64_t>(p.offset);
    // Kept so that WriteAudio can stamp the audio packets that follow with this time.
    m_lastVideoTime = timeUs;
    m_packets.push_back(p);
    return true;
}

bool QelsWriter::WriteVideoWithDrive(const uint8_t* data, size_t size, bool key, int64_t timeUs,
                                     const DriveSample& drive, int fracDigits)
{
    const QelsExtra e = ExtraFromDrive(drive, fracDigits);
    if (!WriteVideo(data, size, key, timeUs, &e)) return false;
    // back() is this packet's entry, because WriteVideo pushes an entry only when it returns true.
    m_packets.back().hasDrive = true;
    m_packets.back().drive = drive;
    return true;
}

bool QelsWriter::WriteAudio(const uint8_t* data, size_t size, uint8_t tagNibble)
{
    // The payload length goes into a 2-byte field, which is where the 0xFFFF limit comes from.
    if (!m_file || size > 0xFFFF) return false;
    uint8_t head[kQelsAudioHeader] = {static_cast<uint8_t>(0x30 | (tagNibble & 0x0F)),
                                      '1',
                                      'a',
                                      'a',
                                      static_cast<uint8_t>(size & 0xFF),
                                      static_cast<uint8_t>(size >> 8),
                                      0,
                                      0};
    WrittenPacket p;
    p.kind = PacketKind::Audio;
    p.offset = m_position;
    p.size = kQelsAudioHeader + size;
    // Audio packets carry no time in the file; the entry borrows the time of the preceding video
    // packet.
    p.timeUs = m_lastVideoTime;
    p.payloadLength = static_cast<uint32_t>(size);
    p.payloadHash = Fnv1a(data, size);
    if (!Put(head, sizeof head) || !Put(data, size)) return false;
    m_packets.push_back(p);
    return true;
}

// Bytes go straight to the file with no packet entry, but they still advance the position.
bool QelsWriter::WriteRaw(const uint8_t* data, size_t size) { return Put(data, size); }

bool QelsWriter::PadTo(uint64_t offset, uint8_t fill)
{
    // Padding can only move forward; padding to the current position writes nothing.
    if (offset < m_position) return false;
    std::vector<uint8_t> pad(static_cast<size_t>(offset - m_position), fill);
    return Put(pad.data(), pad.size());
}

bool QelsWriter::Finish(bool writeEndOfData, size_t trailingBytes)
{
    if (!m_file) return false;
    bool ok = true;
    // The end is taken before the filler is written, so the stored data end excludes trailing
    // bytes.
    const uint64_t end = m_position;
    if (trailingBytes) {
        std::vector<uint8_t> filler(trailingBytes, 0xEE);
        ok = Put(filler.data(), filler.size());
    }
    if (ok && writeEndOfData) {
        uint8_t e[4] = {static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8), static_cast<uint8_t>(end >> 16),
                        static_cast<uint8_t>(end >> 24)};
        // Only the low 32 bits of the end offset are patched in at header byte 68, after all data
        // has been written.
        ok = std::fseek(m_file, 68, SEEK_SET) == 0 && std::fwrite(e, 1, 4, m_file) == 4;
    }
    // The file is closed and cleared even after a failed write, so the destructor will not close
    // it a second time; true only if every step succeeded.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

// All or nothing: an encoder that fails to open or any picture that fails to encode gives an empty
// vector, which callers treat as failure. A count of 0 or less also gives an empty vector.
std::vector<EncodedFrame> EncodeFrames(const EncoderConfig& config, int count)
{
    std::vector<EncodedFrame> frames;
    Encoder encoder(config);
    if (!encoder.IsOpen()) return frames;
    frames.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        EncodedFrame f;
        if (!encoder.EncodeNext(f)) return {};
        frames.push_back(std::move(f));
    }
    return frames;
}

QelsRecordingResult WriteQelsRecording(const QelsRecordingPlan& plan)
{
    // At least one picture is asked for: 2.5 s at 25 fps is lround(62.5) = 63 pictures.
    const int count = std::max(1, static_cast<int>(std::lround(plan.seconds * plan.video.fps)));
    const std::vector<EncodedFrame> frames = EncodeFrames(plan.video, count);
    if (frames.empty()) {
        QelsRecordingResult r;
        // A fresh encoder is built only to read its error text, with a fixed message when that
        // text is empty.
        r.error = Encoder(plan.video).Error();
        if (r.error.empty()) r.error = "encoding failed";
        return r;
    }
    return WriteQelsRecording(plan, frames);
}

QelsRecordingResult WriteQelsRecording(const QelsRecordingPlan& plan, const std::vector<EncodedFrame>& frames)
{
    QelsRecordingResult r;
    // Capped at the number of frames given, so a longer shared buffer yields a prefix: a 60 s clip
    // at 25 fps takes the first 1500 of 3000 pictures.
    const int count = std::min<int>(static_cast<int>(frames.size()),
                                    std::max(1, static_cast<int>(std::lround(plan.seconds * plan.video.fps))));
    QelsWriter w;
    if (!w.Open(plan.path, plan.header)) {
        r.error = "cannot create " + plan.path + ": " + std::strerror(errno);
        return r;
    }
    const Drive drive(plan.drive);
    const int fps = std::max(1, plan.video.fps);
    int64_t audioWritten = 0;  // sample frames
    for (int i = 0; i < count; ++i) {
        const EncodedFrame& f = frames[static_cast<size_t>(i)];
        // Integer microseconds from the clip start: at 25 fps picture 1 is at 40,000 and picture 3
        // at 120,000.
        const int64_t rel = static_cast<int64_t>(i) * 1'000'000 / fps;
        const int64_t t = plan.timeBaseUs + rel;
        // Key pictures always carry drive data; with extraEvery at 0 no other picture does.
        const bool withExtra = f.key || (plan.extraEvery > 0 && i % plan.extraEvery == 0);
        bool ok = withExtra ? w.WriteVideoWithDrive(f.data.data(), f.data.size(), f.key, t,
                                                    drive.At(plan.driveOffsetUs + rel), plan.fracDigits)
                            : w.WriteVideo(f.data.data(), f.data.size(), f.key, t);
        // Audio follows the picture it belongs to, enough to cover up to the next picture.
        if (ok && plan.audio != AudioKind::None && plan.sampleRate > 0) {
            // Samples due by the end of this picture, written in whole packets. With 8000 Hz, 25
            // fps and 160 samples per packet, picture 0 is due 320 and gets two packets; when
            // packets do not divide evenly, audioWritten overshoots and the excess counts toward
            // the next picture.
            const int64_t due = (static_cast<int64_t>(i) + 1) * plan.sampleRate / fps;
            while (ok && audioWritten < due) {
                // audioWritten also serves as the tone's start sample, so the wave runs on
                // unbroken across packets.
                const auto tone = ToneSamples(plan.toneHz, plan.sampleRate, plan.audioChannels, audioWritten,
                                              plan.audioSamplesPerPacket);
                const auto payload = plan.audio == AudioKind::Pcm ? PcmPayload(tone) : ALawPayload(tone);
                ok = w.WriteAudio(payload.data(), payload.size());
                audioWritten += plan.audioSamplesPerPacket;
            }
        }
        if (!ok) {
            r.error = "write failed: " + plan.path;
            return r;
        }
    }
    // Both are read before Finish, so dataEnd excludes any trailing filler.
    r.packets = w.Packets();
    r.dataEnd = w.Position();
    if (!w.Finish(plan.writeEndOfData, plan.trailingBytes)) {
        r.error = "write failed: " + plan.path;
        return r;
    }
    // firstTimeUs is the time of the first key picture and lastTimeUs that of the last video
    // packet of either kind; both keep their defaults if no such packet exists.
    bool haveFirst = false;
    for (const auto& p : r.packets) {
        if (p.kind == PacketKind::KeyVideo && !haveFirst) {
            r.firstTimeUs = p.timeUs;
            haveFirst = true;
        }
        if (p.kind != PacketKind::Audio) r.lastTimeUs = p.timeUs;
    }
    r.ok = true;
    return r;
}

std::string QelsFileName(int channel, int hour, int minute, int second, bool alarm, char code)
{
    char name[64];
    // The channel becomes one character, '0' + channel; clock fields are taken mod 100 so each
    // stays two digits.
    std::snprintf(name, sizeof name, "REC-0%c-%02d%02d%02d-000000-000%c%c0.h264", static_cast<char>('0' + channel),
                  hour % 100, minute % 100, second % 100, code, alarm ? '1' : '0');
    return name;
}

std::string DayFolderName(int year, int month, int day)
{
    char name[32];
    // Fields are taken mod 10000 and mod 100 so the name keeps its YYYY-MM-DD width.
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
    return name;
}

// Writes every clip for channels 1..plan.channels into the day folder. Returns the paths written,
// or an empty list with *error set (when error is non-null) at the first failure; files already
// written stay on disk.
std::vector<std::string> WriteQelsDay(const std::string& root, const QelsDayPlan& plan, std::string* error)
{
    namespace fs = std::filesystem;
    std::vector<std::string> written;
    std::error_code ec;
    const fs::path dayDir = fs::path(root) / DayFolderName(plan.year, plan.month, plan.day);
    fs::create_directories(dayDir, ec);
    if (ec) {
        if (error) *error = "cannot create " + dayDir.string() + ": " + ec.message();
        return {};
    }
    for (int ch = 1; ch <= plan.channels; ++ch) {
        EncoderConfig vc = plan.video;
        vc.channel = ch;
        double longest = 0;
        for (const auto& c : plan.clips)
            longest = std::max(longest, c.seconds);
        // Each channel is encoded once, for the longest clip, and every clip of that channel takes
        // the prefix it needs.
        const auto frames = EncodeFrames(vc, std::max(1, static_cast<int>(std::lround(longest * vc.fps))));
        if (frames.empty()) {
            if (error) *error = "encoding failed";
            return {};
        }
        for (const auto& clip : plan.clips) {
            QelsRecordingPlan rs;
            rs.path = (dayDir / QelsFileName(ch, clip.hour, clip.minute, clip.second, clip.alarm)).string();
            rs.header.year = plan.year;
            rs.header.month = plan.month;
            rs.header.day = plan.day;
            rs.header.hour = clip.hour;
            rs.header.minute = clip.minute;
            rs.header.second = clip.second;
            rs.header.model = plan.model;
            rs.video = vc;
            rs.seconds = clip.seconds;
            rs.audio = plan.audio;
            rs.drive = plan.drive;
            // The drive goes on through the day: later clips start further along the loop.
            rs.timeBaseUs = (static_cast<int64_t>(clip.hour) * 3600 + clip.minute * 60 + clip.second) * 1'000'000;
            const auto r = WriteQelsRecording(rs, frames);
            if (!r.ok) {
                if (error) *error = r.error;
                return {};
            }
            written.push_back(rs.path);
        }
    }
    return written;
}

}  // namespace recgen
