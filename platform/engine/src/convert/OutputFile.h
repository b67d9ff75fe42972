#pragma once
// A conversion's output file as libavformat writes it. It is written under a temporary name beside
// the target and put in place only when finished, so a failed or stopped conversion leaves no file
// and an older file of the target's name whole.

#include <win/files.h>

#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace vexor {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether a conversion could put its output at `file`: a temporary file can be made beside it,
    // and an existing file of that name is a regular one that may be written. Nothing stays behind.
    // With noReplace an existing file of that name refuses it.
    static bool CanWrite(const std::string& file, bool noReplace = false);

    // Makes the muxer of `format` ("avi", "mp4") for `file`; the streams are added to Context().
    bool Create(const std::string& file, const char* format);
    // Opens the temporary file and writes the header once every stream is added.
    bool Begin();
    // Writes the trailer and puts the file in place; the target is replaced only when all worked,
    // and never with noReplace.
    bool Finish(bool noReplace = false);

    AVFormatContext* Context() const { return m_ctx; }

    // The first system error (errno) of the outputs written on the calling thread since the last
    // call, 0 when there was none; the next call starts afresh.
    static int TakeThreadError();

private:
    void CloseIo();

    AVFormatContext* m_ctx = nullptr;
    AVIOContext* m_io = nullptr;
    winbase::AtomicFile m_file;
    int m_fd = -1;  // m_file's, for the write and seek callbacks
    bool m_bHeader = false;
    bool m_bDone = false;
    std::string m_path;
};

}  // namespace vexor
