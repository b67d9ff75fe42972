#pragma once
// A conversion's output file as libavformat writes it. The file is removed unless it was finished,
// so a failed or cancelled conversion leaves nothing behind.

#include <string>

struct AVFormatContext;

namespace vexor {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the muxer of `format` ("avi", "mp4") for `file`; the streams are added to Context().
    bool Create(const std::string& file, const char* format);
    // Opens the file and writes the header once every stream is added.
    bool Begin();
    // Writes the trailer; the file is kept only when that worked.
    bool Finish();

    AVFormatContext* Context() const { return m_ctx; }

private:
    AVFormatContext* m_ctx = nullptr;
    bool m_bHeader = false;
    bool m_bDone = false;
    std::string m_path;
};

}  // namespace vexor
