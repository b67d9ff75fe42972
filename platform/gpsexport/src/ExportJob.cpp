#include "ExportJob.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "OutputPath.h"
#include "OutputWriter.h"
#include "win/files.h"

namespace gpsexport {
namespace {

constexpr size_t kMaxPath = 260;  // callers hold paths in 260-byte buffers

const char* KindSuffix(int kind)
{
    switch (kind) {
    case GPSEXPORT_KIND_KML:
        return "";
    case GPSEXPORT_KIND_GPS_TXT:
        return "_GPS";
    case GPSEXPORT_KIND_SENSOR_TXT:
        return "_SENSOR";
    default:
        return nullptr;
    }
}

const char* KindExtension(int kind) { return kind == GPSEXPORT_KIND_KML ? ".kml" : ".txt"; }

}  // namespace

ExportJob::ExportJob(std::unique_ptr<pluginhost::ChannelSource> source, int channel, const SYSTEMTIME& groupStart,
                     int64_t fileOffsetUs, std::string title)
    : m_source(std::move(source)), m_channel(channel), m_groupStart(groupStart), m_llFileOffset(fileOffsetUs),
      m_title(std::move(title))
{
}

ExportJob::~ExportJob()
{
    Stop();
    DropUnusedReservation();
    m_source->Close();
}

void ExportJob::DropUnusedReservation()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Called with no run going: a written file is in place by now, an unwritten name was never made.
    if (!m_settings.path.empty()) ReleasePath(m_settings.path);
    m_settings.path.clear();
    m_settings.kind = GPSEXPORT_KIND_NONE;
}

int ExportJob::SetExport(int kind, const char* target)
{
    if (m_running) return GPSEXPORT_ERROR;
    const char* suffix = KindSuffix(kind);
    if (kind != GPSEXPORT_KIND_NONE && (!suffix || !target || !*target || std::strlen(target) >= kMaxPath))
        return GPSEXPORT_ERROR;
    DropUnusedReservation();
    if (kind == GPSEXPORT_KIND_NONE) return GPSEXPORT_OK;

    const std::string base = AbsolutePath(target) + suffix;
    const std::string ext = KindExtension(kind);
    // Leave room for "_NN" so the unique name still fits the callers' buffers.
    if (base.size() + ext.size() >= kMaxPath) return GPSEXPORT_ERROR;
    std::string path = ReserveUniquePath(base, ext);
    if (path.empty()) return GPSEXPORT_ERROR;
    if (path.size() >= kMaxPath) {
        ReleasePath(path);
        return GPSEXPORT_ERROR;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings.kind = kind;
    m_settings.path = std::move(path);
    m_started = false;
    return GPSEXPORT_OK;
}

int ExportJob::GetFilePath(char* buffer, int size) const
{
    if (!buffer || size <= 0) return GPSEXPORT_ERROR;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_settings.path.size() >= static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return GPSEXPORT_ERROR;
    }
    std::memcpy(buffer, m_settings.path.c_str(), m_settings.path.size() + 1);
    return GPSEXPORT_OK;
}

int ExportJob::SetRowCallback(void* user, GPSEXPORT_BFRAME_CALLBACK cb)
{
    if (m_running) return GPSEXPORT_ERROR;
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings.rowUser = user;
    m_settings.rowCb = cb;
    return GPSEXPORT_OK;
}

int ExportJob::SetEndCallback(void* user, GPSEXPORT_END_CALLBACK cb)
{
    if (m_running) return GPSEXPORT_ERROR;
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings.endUser = user;
    m_settings.endCb = cb;
    return GPSEXPORT_OK;
}

int ExportJob::Start(int startMs, int endMs)
{
    if (startMs < 0 || endMs < startMs) return GPSEXPORT_ERROR;
    if (OnWorkerThread()) return GPSEXPORT_ERROR;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running) return GPSEXPORT_ERROR;
    if (m_thread.joinable()) m_thread.join();  // an earlier run that has ended by itself
    // A second run writes a fresh file of its own rather than over the first one's.
    if (m_started && m_settings.kind != GPSEXPORT_KIND_NONE) return GPSEXPORT_ERROR;
    m_started = true;
    m_stop = false;
    m_running = true;
    m_thread = std::thread(&ExportJob::Run, this, m_settings, int64_t(startMs) * 1000, int64_t(endMs) * 1000);
    return GPSEXPORT_OK;
}

int ExportJob::Stop()
{
    if (OnWorkerThread()) return GPSEXPORT_ERROR;
    m_stop = true;
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        t = std::move(m_thread);
    }
    if (t.joinable()) t.join();
    m_running = false;
    return GPSEXPORT_OK;
}

void ExportJob::Run(Settings s, int64_t startUs, int64_t endUs)
{
    m_workerId = std::this_thread::get_id();
    int result = GPSEXPORT_OK;

    // The document is written whole or not at all: into the writer's temporary file, put in place
    // at the end without replacing a file that appeared at the reserved name meanwhile.
    std::unique_ptr<OutputWriter> writer = MakeOutputWriter(s.kind);
    winbase::AtomicFile file;
    std::FILE* out = nullptr;
    if (writer) {
        if (file.Open(s.path, winbase::ModeUnderUmask(0666))) {
            // The stream has a descriptor of its own: closing it leaves the file's for the commit.
            const int fd = ::dup(file.Fd());
            out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            if (!out && fd >= 0) ::close(fd);
        }
        if (!out) {
            writer.reset();
            result = GPSEXPORT_ERROR;
        }
    }

    try {
        if (out) writer->Begin(out, m_title);
        ReadSpan(s, writer.get(), out, startUs, endUs, result);
        if (out) writer->Finish(out);
    } catch (...) {
        result = GPSEXPORT_ERROR;  // out of memory while writing: end the export, not the program
    }

    if (out) {
        if (std::ferror(out)) result = GPSEXPORT_ERROR;
        if (std::fclose(out) != 0) result = GPSEXPORT_ERROR;
        // A stopped export keeps what it wrote, completed; a failed or empty one leaves nothing.
        if (result == GPSEXPORT_OK && !file.Commit(true)) result = GPSEXPORT_ERROR;
        file.Discard();
    }
    // Settings may change again from here on; the end callback may start the next step.
    m_running = false;
    // A stopped export ends quietly: its caller is waiting in Stop and wants no callback.
    if (!m_stop && s.endCb) s.endCb(result, s.endUser);
    m_workerId = std::thread::id();
}

void ExportJob::ReadSpan(const Settings& s, OutputWriter* writer, std::FILE* out, int64_t startUs, int64_t endUs,
                         int& result)
{
    // The frames before the span are read and skipped: a seek lands on a key frame that
    // may lie after the span's start, and information frames ride between key frames.
    if (result != GPSEXPORT_OK || !m_source->SeekBegin()) return;
    const int64_t fileStart = m_source->FileInfo().llStartTime;
    // Times are the group's: the file sits on it at its own start, so that a row carries the time
    // it was recorded.
    const int64_t fileOffset = m_llFileOffset;
    pluginhost::Frame frame;
    BFrameData f;
    bool past = false, any = false;
    while (!m_stop) {
        // Readers hand information frames either as a frame of their own or beside a video
        // frame; the reader returns the latter right after its video frame, which alone
        // decides where the span ends.
        const bool beside = m_source->HasPendingInfo();
        if (!m_source->Read(frame)) break;
        const int64_t offset = frame.llTime - fileStart + fileOffset;
        if (frame.nType == REC_FRAME_INFO && offset >= startUs && offset <= endUs &&
            ParseBFrame(frame.data.data(), frame.data.size(), f)) {
            any = true;
            if (writer) writer->Add(out, f, AddMicroseconds(m_groupStart, offset));
            if (s.rowCb && !m_stop) {
                const auto t = static_cast<uint64_t>(frame.llTime);
                s.rowCb(m_channel, &f.frame, f.wLength, static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32),
                        s.rowUser);
            }
        }
        if (!beside && offset > endUs) past = true;
        if (past && !m_source->HasPendingInfo()) break;
    }
    // A span the recording holds no information frame in writes no file.
    if (!any && !m_stop && result == GPSEXPORT_OK) result = GPSEXPORT_NOTHING;
}

}  // namespace gpsexport
