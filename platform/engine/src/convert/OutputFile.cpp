#include "OutputFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vexor {

namespace {

// The size libavformat gives a file it opens itself.
constexpr int kIoBuffer = 256 * 1024;

// The first system error of an output written on this thread; the conversion reports it.
thread_local int t_nError = 0;

int Note(int error)
{
    if (t_nError == 0) t_nError = error;
    return error;
}

int WritePacket(void* opaque, uint8_t* buf, int size)
{
    const int fd = *static_cast<int*>(opaque);
    return winbase::WriteAll(fd, buf, static_cast<size_t>(size)) ? size : AVERROR(Note(errno));
}

// Both muxers go back to patch their headers and indexes.
int64_t Seek(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(Note(errno));
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(Note(errno)) : static_cast<int64_t>(at);
}

}  // namespace

int OutputFile::TakeThreadError()
{
    const int error = t_nError;
    t_nError = 0;
    return error;
}

OutputFile::~OutputFile()
{
    if (m_ctx) {
        if (m_bHeader && !m_bDone) av_write_trailer(m_ctx);
        m_ctx->pb = nullptr;
        CloseIo();
        avformat_free_context(m_ctx);
    }
    // m_file discards the temporary file unless it was committed.
}

void OutputFile::CloseIo()
{
    if (!m_io) return;
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
}

bool OutputFile::CanWrite(const std::string& name, bool noReplace)
{
    struct stat st {};
    if (noReplace && ::lstat(name.c_str(), &st) == 0) return false;
    // The same open the conversion makes, discarded at once.
    winbase::AtomicFile probe;
    return probe.OpenDocument(name);
}

bool OutputFile::Create(const std::string& file, const char* format)
{
    m_path = file;
    if (avformat_alloc_output_context2(&m_ctx, nullptr, format, file.c_str()) < 0 || !m_ctx) return false;
    return true;
}

bool OutputFile::Begin()
{
    if (!m_file.OpenDocument(m_path)) {
        Note(errno);
        return false;
    }
    m_fd = m_file.Fd();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer) return false;
    m_io = avio_alloc_context(buffer, kIoBuffer, 1, &m_fd, nullptr, &WritePacket, &Seek);
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_ctx->pb = m_io;
    // Whole buffers, not one write per packet: a context of our own would otherwise be flushed
    // after every packet.
    m_ctx->flush_packets = 0;
    m_bHeader = avformat_write_header(m_ctx, nullptr) >= 0;
    return m_bHeader;
}

bool OutputFile::Finish(bool noReplace)
{
    // Tried once only: after a failed trailer (a full disk) the muxer's state is spent, and a
    // second one from the destructor would run on freed buffers.
    m_bHeader = false;
    if (av_write_trailer(m_ctx) < 0) return false;
    avio_flush(m_io);
    if (m_io->error < 0) return false;
    m_bDone = m_file.Commit(noReplace);
    if (!m_bDone) Note(errno);
    return m_bDone;
}

}  // namespace vexor
