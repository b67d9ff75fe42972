#pragma once
// One open export: a recording file opened through the plug-in host's frame reader, what to
// write, and the worker thread that reads the information frames of a time span.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <GpsDataExport.h>
#include <memory>
#include <pluginhost/ChannelSource.h>

namespace gpsexport {

class OutputWriter;

class ExportJob {
public:
    // source: an open reader, used by the worker thread only while it runs; its file starts
    // fileOffsetUs after the group's start.
    ExportJob(std::unique_ptr<pluginhost::ChannelSource> source, int channel, const SYSTEMTIME& groupStart,
              int64_t fileOffsetUs, std::string title);
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    int SetExport(int kind, const char* target);
    int GetFilePath(char* buffer, int size) const;
    int SetRowCallback(void* user, GPSEXPORT_BFRAME_CALLBACK cb);
    int SetEndCallback(void* user, GPSEXPORT_END_CALLBACK cb);
    int Start(int startMs, int endMs);
    // Stops and joins; refused (GPSEXPORT_ERROR) on the job's own thread.
    int Stop();
    bool OnWorkerThread() const { return std::this_thread::get_id() == m_workerId.load(); }

private:
    struct Settings {
        int kind = GPSEXPORT_KIND_NONE;
        std::string path;
        void* rowUser = nullptr;
        GPSEXPORT_BFRAME_CALLBACK rowCb = nullptr;
        void* endUser = nullptr;
        GPSEXPORT_END_CALLBACK endCb = nullptr;
    };

    void Run(Settings s, int64_t startUs, int64_t endUs);
    void ReadSpan(const Settings& s, OutputWriter* writer, std::FILE* out, int64_t startUs, int64_t endUs, int& result);
    void DropUnusedReservation();

    std::unique_ptr<pluginhost::ChannelSource> m_source;
    int m_channel;
    SYSTEMTIME m_groupStart;
    int64_t m_llFileOffset;
    std::string m_title;

    mutable std::mutex m_lock;  // guards m_settings, m_thread, m_started
    Settings m_settings;
    std::thread m_thread;
    bool m_started = false;  // the reserved output file has been used
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<std::thread::id> m_workerId{};
};

}  // namespace gpsexport
