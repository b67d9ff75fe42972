#pragma once
// The MP4 side of a conversion: pictures encoded with H.264 and, when the chosen channel has
// playable sound, its 16-bit PCM encoded as AAC, both muxed into one file. Any failure of the
// encoders or of the writes (a full disk) makes the call return false; the file is then removed.

#include "../audio/AudioPayload.h"
#include "OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace vexor {

class Mp4Encoder {
public:
    Mp4Encoder() = default;
    ~Mp4Encoder();
    Mp4Encoder(const Mp4Encoder&) = delete;
    Mp4Encoder& operator=(const Mp4Encoder&) = delete;

    // Sets up the encoders for width x height pictures at fps and writes the file's header. Sound
    // is encoded when `sound` is given and an AAC encoder takes it; otherwise the file is silent.
    bool Open(const std::string& path, int width, int height, int fps, const PcmFormat* sound);
    bool HasSound() const { return m_sound != nullptr; }

    // Queues interleaved 16-bit samples (`count` values); they are encoded along with the pictures.
    void AddSound(const int16_t* samples, size_t count);
    // Encodes one picture (YUV 4:2:0, the size given to Open) as output frame `index`, then the
    // whole sound frames queued so far.
    bool EncodePicture(AVFrame* picture, int64_t index);
    // Drains both encoders, the last partial sound frame padded with silence.
    bool Flush();
    // Writes the trailer; the file is kept only when that worked.
    bool Finish(bool noReplace = false) { return m_out.Finish(noReplace); }

private:
    bool Drain(AVCodecContext* encoder, AVStream* stream);
    bool EncodeSound(bool flush);

    OutputFile m_out;  // first: closed after the encoders are gone
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_picture = nullptr;
    AVStream* m_sound = nullptr;
    SwrContext* m_swr = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_samples = nullptr;
    PcmFormat m_pcm;
    int64_t m_nSoundPts = 0;
};

}  // namespace vexor
