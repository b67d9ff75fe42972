#include "OutputFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>

namespace vexor {

OutputFile::~OutputFile()
{
    if (m_ctx) {
        if (m_bHeader && !m_bDone)
            av_write_trailer(m_ctx);
        if (m_ctx->pb)
            avio_closep(&m_ctx->pb);
        avformat_free_context(m_ctx);
    }
    if (!m_bDone && !m_path.empty())
        std::remove(m_path.c_str());
}

bool OutputFile::Create(const std::string& file, const char* format)
{
    m_path = file;
    if (avformat_alloc_output_context2(&m_ctx, nullptr, format, file.c_str()) < 0 || !m_ctx)
        return false;
    return true;
}

bool OutputFile::Begin()
{
    if (avio_open(&m_ctx->pb, m_path.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    m_bHeader = avformat_write_header(m_ctx, nullptr) >= 0;
    return m_bHeader;
}

bool OutputFile::Finish()
{
    // Tried once only: after a failed trailer (a full disk) the muxer's state is spent, and a
    // second one from the destructor would run on freed buffers.
    m_bHeader = false;
    m_bDone = av_write_trailer(m_ctx) >= 0;
    return m_bDone;
}

}  // namespace vexor
