// A folder that cannot be written or that is full, for the outputs' failure tests.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A folder that cannot be written (a read-only file system for root, permissions otherwise) or one
// that is full (a small file system filled up; where none can be mounted, a file-size limit armed
// for the output alone); both undone when the object goes. Mounting needs root with the right to
// mount (CAP_SYS_ADMIN): where it is missing, what cannot be made otherwise is not Ok() and Why()
// says so; a test then skips that case with the reason, or fails where mounts are required
// (KORVANE_TEST_MOUNTS=1, set by CI, which runs every case).
class FailingFolder {
public:
    // Full takes a file-size limit where no small file system can be mounted; FullDisk does not,
    // for a case that must meet a full disk itself.
    enum Kind { ReadOnly, Full, FullDisk };
    FailingFolder(const QString& path, Kind kind, long long leaveFree = 0) : m_path(path.toStdString())
    {
        QDir().mkpath(path);
        const unsigned long flags = kind == ReadOnly ? MS_RDONLY : 0;
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", flags, "size=256k") == 0;
        const std::string mountError = m_mounted ? std::string() : std::strerror(errno);
        if (kind == ReadOnly && !m_mounted) {
            ::chmod(m_path.c_str(), 0555);
            m_ok = ::access(m_path.c_str(), W_OK) != 0;
            if (!m_ok) {
                m_why = "no read-only file system can be mounted here (mount: " + mountError +
                        "), and this user writes into a folder without write permission";
            }
        } else if (kind == FullDisk && !m_mounted) {
            m_why = "no small file system can be mounted here (mount: " + mountError +
                    "), and a file-size limit fills no disk";
        } else if (kind == Full && !m_mounted) {
            // A limit cannot leave room for one save and not the next of the same size (the
            // workbook grows in whole sectors): only an empty room is made this way.
            m_limit = leaveFree;
            m_ok = leaveFree == 0;
            if (!m_ok) {
                m_why = "no small file system can be mounted here (mount: " + mountError +
                        "), and a file-size limit cannot leave room for part of the output";
            }
        } else if (kind != ReadOnly && m_mounted) {
            struct statvfs st {};
            ::statvfs(m_path.c_str(), &st);
            const long long unit = static_cast<long long>(st.f_bsize);
            long long fill = static_cast<long long>(st.f_bavail) * unit - (leaveFree + unit - 1) / unit * unit;
            FILE* f = std::fopen((m_path + "/filler").c_str(), "wb");
            std::vector<char> block(4096, 'x');
            while (f != nullptr && fill > 0) {
                const size_t n = static_cast<size_t>(std::min<long long>(fill, 4096));
                if (std::fwrite(block.data(), 1, n, f) != n) break;
                fill -= static_cast<long long>(n);
            }
            if (f != nullptr) std::fclose(f);
            m_ok = true;
        } else {
            m_ok = m_mounted;
        }
    }
    ~FailingFolder()
    {
        Disarm();
        if (m_mounted) {
            ::umount2(m_path.c_str(), MNT_DETACH);
        } else {
            ::chmod(m_path.c_str(), 0755);
        }
    }
    FailingFolder(const FailingFolder&) = delete;
    FailingFolder& operator=(const FailingFolder&) = delete;
    bool Ok() const { return m_ok; }
    // Why it is not Ok(); empty when it is.
    const std::string& Why() const { return m_why; }
    // Whether a case that cannot make its folder fails rather than skips.
    static bool MountsRequired()
    {
        const char* required = std::getenv("KORVANE_TEST_MOUNTS");
        return required != nullptr && std::string(required) == "1";
    }
    // A file system of its own (not the permission or file-size limit stand-ins).
    bool Mounted() const { return m_mounted; }
    // Without a mounted file system: no file of the process may grow past the room left.
    void Arm()
    {
        if (m_limit < 0) return;
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(m_limit);
        m_armed = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void Disarm()
    {
        if (m_armed) ::setrlimit(RLIMIT_FSIZE, &m_saved);
        m_armed = false;
    }
    // Files in it other than the filler.
    QStringList Files() const
    {
        QStringList files = QDir(QString::fromStdString(m_path)).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("filler"));
        return files;
    }

private:
    std::string m_path;
    bool m_mounted = false;
    bool m_ok = false;
    std::string m_why;
    long long m_limit = -1;
    bool m_armed = false;
    rlimit m_saved{};
};
