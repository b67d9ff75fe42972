// A language or map-type change in the settings dialog restarts the real program: the old process
// ends, a new one starts and runs with the new setting. The program runs on Qt's VNC platform, so
// the test sees its screen and sends it clicks and keys as a person at a remote screen would.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "ConfigDlg.h"
#include "DlgTop.h"
#include "Language.h"
#include "Setting.h"
#include "main_dlg_support.h"
#include "program_process.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// X key symbols the VNC protocol sends.
enum : quint32 { XK_Tab = 0xff09, XK_Return = 0xff0d, XK_Up = 0xff52, XK_Down = 0xff54 };

// A minimal remote-framebuffer client: the screen as raw 32-bit pixels, pointer and key events.
class ScreenClient {
public:
    // The platform starts listening once the program's event loop runs: until then the port refuses.
    bool Connect(quint16 port, int ms = 60000)
    {
        const bool connected = PumpUntil(
            [&] {
                m_sock.abort();
                m_sock.connectToHost(QStringLiteral("127.0.0.1"), port);
                return m_sock.waitForConnected(2000);
            },
            ms);
        if (!connected) return false;
        QByteArray version = Read(12);
        if (!version.startsWith("RFB ")) return false;
        // Answering with the server's own version keeps the 3.3 handshake: security is a number.
        m_sock.write(version);
        if (version >= "RFB 003.007") {
            const int n = static_cast<unsigned char>(Read(1).at(0));
            const QByteArray types = Read(n);
            if (!types.contains('\x01')) return false;
            m_sock.write("\x01", 1);
            if (version >= "RFB 003.008" && Number(Read(4)) != 0) return false;
        } else if (Number(Read(4)) != 1) {
            return false;
        }
        m_sock.write("\x01", 1);  // shared
        const QByteArray init = Read(24);
        if (init.size() != 24) return false;
        m_w = qFromBigEndian<quint16>(init.constData());
        m_h = qFromBigEndian<quint16>(init.constData() + 2);
        Read(static_cast<int>(qFromBigEndian<quint32>(init.constData() + 20)));
        // 32 bits per pixel, little endian, true colour: bytes B, G, R, unused.
        const char format[20] = {0, 0, 0, 0, 32, 24, 0, 1, 0, (char)255, 0, (char)255, 0, (char)255, 16, 8, 0, 0, 0, 0};
        m_sock.write(format, sizeof format);
        const char encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0};  // raw only
        m_sock.write(encodings, sizeof encodings);
        m_screen = QImage(m_w, m_h, QImage::Format_RGB32);
        m_screen.fill(Qt::black);
        return m_sock.waitForBytesWritten(5000) || m_sock.bytesToWrite() == 0;
    }
    QSize Size() const { return QSize(m_w, m_h); }

    // The whole screen as it is now; a null image when the server went away.
    QImage Screen()
    {
        char request[10] = {3, 0, 0, 0, 0, 0};
        qToBigEndian<quint16>(static_cast<quint16>(m_w), request + 6);
        qToBigEndian<quint16>(static_cast<quint16>(m_h), request + 8);
        m_sock.write(request, sizeof request);
        for (;;) {
            const QByteArray type = Read(1);
            if (type.size() != 1) return {};
            switch (type.at(0)) {
            case 0: {  // framebuffer update
                const QByteArray head = Read(3);
                if (head.size() != 3) return {};
                const int rects = qFromBigEndian<quint16>(head.constData() + 1);
                for (int r = 0; r < rects; ++r) {
                    const QByteArray rc = Read(12);
                    if (rc.size() != 12 || qFromBigEndian<qint32>(rc.constData() + 8) != 0) return {};
                    const int x = qFromBigEndian<quint16>(rc.constData()),
                              y = qFromBigEndian<quint16>(rc.constData() + 2);
                    const int w = qFromBigEndian<quint16>(rc.constData() + 4),
                              h = qFromBigEndian<quint16>(rc.constData() + 6);
                    const QByteArray pixels = Read(w * h * 4);
                    if (pixels.size() != w * h * 4 || x + w > m_w || y + h > m_h) return {};
                    for (int row = 0; row < h; ++row) {
                        memcpy(m_screen.scanLine(y + row) + x * 4, pixels.constData() + row * w * 4, size_t(w) * 4);
                    }
                }
                return m_screen.copy();
            }
            case 2:
                break;  // bell
            case 3: {   // cut text
                const QByteArray head = Read(7);
                if (head.size() != 7) return {};
                Read(static_cast<int>(qFromBigEndian<quint32>(head.constData() + 3)));
                break;
            }
            default:
                return {};
            }
        }
    }
    void Click(QPoint p)
    {
        Pointer(p, 0);
        Pointer(p, 1);
        Pointer(p, 0);
    }
    void Key(quint32 sym)
    {
        for (char down : {1, 0}) {
            char event[8] = {4, down, 0, 0};
            qToBigEndian<quint32>(sym, event + 4);
            m_sock.write(event, sizeof event);
        }
        m_sock.waitForBytesWritten(5000);
    }

private:
    static quint32 Number(const QByteArray& b) { return b.size() == 4 ? qFromBigEndian<quint32>(b.constData()) : ~0u; }
    void Pointer(QPoint p, char buttons)
    {
        char event[6] = {5, buttons};
        qToBigEndian<quint16>(static_cast<quint16>(p.x()), event + 2);
        qToBigEndian<quint16>(static_cast<quint16>(p.y()), event + 4);
        m_sock.write(event, sizeof event);
        m_sock.waitForBytesWritten(5000);
    }
    QByteArray Read(int n)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n && t.elapsed() < 30000) {
            if (m_sock.bytesAvailable() == 0 && !m_sock.waitForReadyRead(1000)) {
                if (m_sock.state() != QAbstractSocket::ConnectedState) break;
                continue;
            }
            out += m_sock.read(n - out.size());
        }
        return out;
    }

    QTcpSocket m_sock;
    int m_w = 0, m_h = 0;
    QImage m_screen;
};

// The caption bars of the program's dialogs on a screen, top to bottom: at least ten rows each with
// a run of one blue colour at least 250 pixels long (a dialog's one-pixel border is no bar). The
// rectangle is the bar's top row run and its height.
std::vector<QRect> Captions(const QImage& img)
{
    std::vector<QRect> bars;
    int lastRow = -2;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int bestLen = 0, bestStart = 0;
        for (int x = 0; x < img.width();) {
            int e = x + 1;
            while (e < img.width() && line[e] == line[x])
                ++e;
            const QRgb c = line[x];
            if (e - x > bestLen && qBlue(c) >= 120 && qBlue(c) - qRed(c) >= 60) {
                bestLen = e - x;
                bestStart = x;
            }
            x = e;
        }
        if (bestLen < 250) continue;
        if (y == lastRow + 1 && !bars.empty()) {
            bars.back().setBottom(y);
        } else {
            bars.push_back(QRect(bestStart, y, bestLen, 1));
        }
        lastRow = y;
    }
    std::erase_if(bars, [](const QRect& r) { return r.height() < 10; });
    return bars;
}

// Where the settings dialog puts its controls, from the dialog itself: rectangles relative to its
// top-left corner, and its size.
struct ConfigLayout {
    QSize size;
    std::map<int, QRect> controls;
};

ConfigLayout LayoutOfConfigDialog()
{
    ConfigLayout layout;
    CConfigDlg dlg;
    if (!dlg.Create(CConfigDlg::IDD, nullptr)) return layout;
    CRect whole;
    dlg.GetWindowRect(&whole);
    layout.size = QSize(whole.Width(), whole.Height());
    for (int id : {int(CConfigDlg::IDC_COMBO_LANG), int(CConfigDlg::IDC_COMBO_MAPTYPE), int(IDOK)}) {
        CRect rc;
        if (CWnd* p = dlg.GetDlgItem(id)) p->GetWindowRect(&rc);
        layout.controls[id] = QRect(rc.left - whole.left, rc.top - whole.top, rc.Width(), rc.Height());
    }
    dlg.DestroyWindow();
    return layout;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The TCP port a process listens on, from its socket descriptors and the kernel's socket tables;
// 0 while it listens on none (or on more than one). The programs run with port 0, so the system
// picks a free port as the platform binds it: parallel runs never compete for one.
quint16 ListeningPort(qint64 pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        std::error_code e2;
        const std::string target = std::filesystem::read_symlink(fd.path(), e2).string();
        if (target.rfind("socket:[", 0) == 0 && target.back() == ']')
            sockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<quint16> ports;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::istringstream lines(ReadAll(proc + table));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            // slot, local address:port, remote, state, queues, timer, retransmits, uid, timeout, inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos || sockets.count(inode) == 0) continue;  // 0A: listening
            ports.insert(static_cast<quint16>(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
    return ports.size() == 1 ? *ports.begin() : 0;
}

// Programs this test caused that outlived their parent come to the test process (a child
// subreaper): a restarted program as soon as the starter between it and the old program is gone.
// It has no parent-death signal, since the program, not the test, starts it. So at the end of a
// case, passed or failed, each is ended by its id and reaped, also one that ended by itself, and
// again until none is left: a starter ended half way may have handed over one more.
class AdoptedPrograms {
public:
    AdoptedPrograms()
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Should the test process itself die (a crash, a kill), none of its code runs any more: a
        // watcher outside it then ends the programs of this case, known by their program file and
        // their HOME, once the test's end of the watcher's input closes with it.
        std::error_code ec;
        const std::string program = std::filesystem::canonical(Program().toStdString(), ec).string();
        m_watch.setProgram(QStringLiteral("/bin/sh"));
        m_watch.setArguments({QStringLiteral("-c"), QString::fromLatin1(kWatchScript), QStringLiteral("watch"),
                              QString::fromStdString(program), qEnvironmentVariable("HOME")});
        m_watch.setStandardOutputFile(QProcess::nullDevice());
        m_watch.start();
        EXPECT_TRUE(m_watch.waitForStarted(10000));
    }
    ~AdoptedPrograms()
    {
        for (int round = 0; round < 100; ++round) {
            const std::set<pid_t> left = Find(true);
            if (left.empty()) break;
            for (pid_t pid : left) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        m_watch.closeWriteChannel();
        m_watch.waitForFinished(10000);
    }
    AdoptedPrograms(const AdoptedPrograms&) = delete;
    AdoptedPrograms& operator=(const AdoptedPrograms&) = delete;

    // Running children of this process that are the program; with `ended`, also those that ended
    // and wait to be reaped (known by name, as their program file can no longer be read).
    static std::set<pid_t> Find(bool ended = false)
    {
        std::set<pid_t> found;
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::canonical(Program().toStdString(), ec);
        const std::string kernelName = std::filesystem::path(Program().toStdString()).filename().string().substr(0, 15);
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = ReadAll(entry.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 2));
            char state = 0;
            long ppid = 0;
            fields >> state >> ppid;
            if (ppid != ::getpid()) continue;
            if (state == 'Z') {
                const size_t open = stat.find('(');
                if (ended && open != std::string::npos && stat.substr(open + 1, close - open - 1) == kernelName)
                    found.insert(std::stoi(name));
                continue;
            }
            // A program file replaced by a build while it runs reads "<path> (deleted)".
            std::error_code e2;
            const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", e2).string();
            if (!program.empty() && exe.rfind(program.string(), 0) == 0) found.insert(std::stoi(name));
        }
        return found;
    }

private:
    // $1 the program file, $2 the case's HOME. `read` returns when its input closes.
    static constexpr const char* kWatchScript =
        "read -r line\n"
        "for d in /proc/[0-9]*; do\n"
        "  case \"$(readlink \"$d/exe\" 2>/dev/null)\" in \"$1\"*) ;; *) continue ;; esac\n"
        "  tr '\\0' '\\n' < \"$d/environ\" 2>/dev/null | grep -qxF \"HOME=$2\" && kill -9 \"${d#/proc/}\"\n"
        "done\n"
        "exit 0\n";
    QProcess m_watch;
};

// What a program logged about the settings it started with.
struct StartedWith {
    qint64 pid = 0;
    QString language, title;
    int mapType = -1;
};

// The start of a program other than `other` that read the settings file `ini`.
std::optional<StartedWith> OtherStart(const QString& ini, qint64 other, const QDateTime& since)
{
    const QRegularExpression re(QStringLiteral("Settings \\((\\d+)\\): ") + QRegularExpression::escape(ini) +
                                QStringLiteral(", language (\\S+), map type (-?\\d+), title ([^\\r\\n]*)"));
    for (const QString& file : LogsWith({ini}, since)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        auto it = re.globalMatch(QString::fromUtf8(f.readAll()));
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(1).toLongLong() == other) continue;
            return StartedWith{m.captured(1).toLongLong(), m.captured(2), m.captured(4), m.captured(3).toInt()};
        }
    }
    return std::nullopt;
}

bool LogHas(const QString& text, const QDateTime& since) { return !LogsWith({text}, since).isEmpty(); }

class RestartTest : public ::testing::Test {
protected:
    // The shipped settings (map type 0) with the language given (1 Chinese, 2 English) and no
    // association offer at start.
    void SeedSettings(int lang)
    {
        std::string ini = ReadAll(ProgramFolder() + "Player.ini");
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"\nLANG=1", "\nLANG=" + std::to_string(lang)},
              {"\nAUTOCHK=1", "\nAUTOCHK=0"}}) {
            const size_t at = ini.find(from);
            ASSERT_NE(std::string::npos, at) << from;
            ini.replace(at, from.size(), to);
        }
        home->WritePlayerIni(ini);
    }
    std::string Ini() const { return home->Path("config") + "/player/Player.ini"; }
    std::wstring IniKey(const wchar_t* section, const wchar_t* key) const
    {
        wchar_t buf[256] = {};
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        GetPrivateProfileStringW(section, key, L"<none>", buf, 256, winbase::Utf8ToWide(Ini()).c_str());
        return buf;
    }
    // Waits until the screen shows what `ready` looks for; the last screen seen.
    static QImage WaitScreen(ScreenClient& screen, const std::function<bool(const QImage&)>& ready)
    {
        QImage img;
        PumpUntil(
            [&] {
                img = screen.Screen();
                return !img.isNull() && ready(img);
            },
            60000);
        return img;
    }
    // One per case: the settings file's path tells the programs of one case from those of another.
    std::optional<PrivateHome> home;
};

TEST_F(RestartTest, LanguageOrMapTypeChangeStartsTheProgramAgainWithTheNewSetting)
{
    struct Case {
        const char* what;
        int combo;
        std::vector<quint32> keys;  // in the combo's open list
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        int startLang;         // 1 Chinese, 2 English
        const char* language;  // the language file after the restart
        int mapType;
    };
    const Case cases[] = {
        {"language", CConfigDlg::IDC_COMBO_LANG, {XK_Up, XK_Return}, L"LANGUAGE", L"LANG", L"1", 2, "chinese", 0},
        {"maptype",
         CConfigDlg::IDC_COMBO_MAPTYPE,
         {XK_Down, XK_Down, XK_Return},
         L"MAP",
         L"TYPE",
         L"2",
         1,
         "chinese",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        home.reset();
        home.emplace();
        SeedSettings(c.startLang);
        const std::string shot = std::string("restart_") + c.what + (c.startLang == 1 ? "_zh" : "_en");
        // The dialog's geometry as this build lays it out, with the same settings and texts.
        CSetting::DestroyInstance();
        CSetting::GetInstance()->LoadSettingsFor(L"", winbase::Utf8ToWide(Program().toStdString()).c_str());
        UseLanguage("english");
        const ConfigLayout layout = LayoutOfConfigDialog();
        UseLanguage(c.language);
        const QString newTitle = QString::fromStdWString(LangString(10005).str());
        UseLanguage("english");
        CSetting::DestroyInstance();
        ASSERT_FALSE(layout.size.isEmpty());

        // The program works on a folder of recordings, which the new program shows again.
        searchtest::TempFolder tree;
        ASSERT_TRUE(searchtest::WriteStandardTree(tree.Path()));
        const QString folder = QString::fromStdString(tree.Path());

        AdoptedPrograms adopted;
        // The restarted program inherits the platform, and with it port 0: a port of its own too.
        Korvane old({folder}, QStringLiteral("vnc:size=%1x%2:port=0").arg(kWidth).arg(kHeight));
        ASSERT_FALSE(WaitMainWindow(old.Pid(), old.Started()).isEmpty());
        const auto searched = [&](qint64 pid) {
            const QRegularExpression re(QStringLiteral("Search \\(%1\\): (.*), (\\d+) days, (\\d+) groups").arg(pid));
            QString found;
            for (const QString& file : LogsWith({QStringLiteral("Search (%1)").arg(pid)}, old.Started())) {
                QFile f(file);
                if (!f.open(QIODevice::ReadOnly)) continue;
                const auto m = re.match(QString::fromUtf8(f.readAll()));
                if (m.hasMatch()) found = m.captured(1) + " " + m.captured(2) + " " + m.captured(3);
            }
            return found;
        };
        QString oldSearch;
        ASSERT_TRUE(PumpUntil([&] { return !(oldSearch = searched(old.Pid())).isEmpty(); }, 60000));
        EXPECT_TRUE(oldSearch.startsWith(folder)) << oldSearch.toStdString();
        EXPECT_TRUE(oldSearch.endsWith(QStringLiteral(" 4 3")))
            << "four days, three groups on the first: " << oldSearch.toStdString();
        quint16 port = 0;
        ASSERT_TRUE(PumpUntil([&] { return (port = ListeningPort(old.Pid())) != 0; }, 60000))
            << "the old program's screen";
        ScreenClient screen;
        ASSERT_TRUE(screen.Connect(port));
        ASSERT_EQ(QSize(kWidth, kHeight), screen.Size());

        // The title bar is drawn: the maximised main window, no dialog.
        QImage img = WaitScreen(
            screen, [](const QImage& s) { return qGray(s.pixel(kWidth / 2, 3)) > 150 && Captions(s).empty(); });
        ASSERT_TRUE(Captions(img).empty());
        // The menu button sits 75 pixels from the title bar's right end (one pixel of frame).
        const QPoint menuButton(kWidth - 1 - 75 + 7, 1 + 5 + 7);
        const QRect menuArea(kWidth - 130, 22, 120, 30);
        const QImage before = img.copy(menuArea);
        screen.Click(menuButton);
        img = WaitScreen(screen, [&](const QImage& s) { return s.copy(menuArea) != before; });
        ASSERT_NE(before, img.copy(menuArea)) << "the menu opens";
        // Its first entry is the settings dialog.
        screen.Key(XK_Down);
        screen.Key(XK_Return);
        img = WaitScreen(screen, [&](const QImage& s) {
            const auto bars = Captions(s);
            return bars.size() == 1 && std::abs(bars[0].width() - layout.size.width()) <= 2;
        });
        WriteShot(img, (shot + "_settings.png").c_str());
        auto bars = Captions(img);
        ASSERT_EQ(1u, bars.size());
        const QPoint origin = bars[0].topLeft();

        // The combo's list opens under a click; the keys pick the entry there.
        const QRect combo = layout.controls.at(c.combo).translated(origin);
        const QRect below = combo.adjusted(0, combo.height(), 0, combo.height() * 3);
        const QImage closed = img.copy(below);
        screen.Click(combo.center());
        img = WaitScreen(screen, [&](const QImage& s) { return s.copy(below) != closed; });
        ASSERT_NE(closed, img.copy(below)) << "the list opens";
        for (quint32 k : c.keys)
            screen.Key(k);
        // OK is clicked once the list has closed on the choice, as a user sees it close before
        // moving to OK: the combo takes the choice only as its list goes, and a click sent straight
        // after the keys reached OK first and closed the dialog on the old value.
        img = WaitScreen(screen, [&](const QImage& s) { return s.copy(below) == closed; });
        ASSERT_EQ(closed, img.copy(below)) << "the list closes on the choice";
        screen.Click(layout.controls.at(IDOK).translated(origin).center());

        // The notice of the restart over the dialog; Enter closes it.
        img = WaitScreen(screen, [](const QImage& s) { return Captions(s).size() == 2; });
        bars = Captions(img);
        ASSERT_EQ(2u, bars.size());
        WriteShot(img, (shot + "_notice.png").c_str());
        // A click on the notice's caption makes it the window that takes the key.
        screen.Click(bars[1].topLeft() + QPoint(20, 10));
        screen.Key(XK_Return);

        // The old program ends by itself; another one reads the same settings file.
        ASSERT_TRUE(old.WaitEnd(60000));
        EXPECT_EQ(0, old.ExitCode());
        EXPECT_EQ(std::wstring(c.value), IniKey(c.section, c.key));
        const QString ini = QString::fromStdString(Ini());
        std::optional<StartedWith> next;
        ASSERT_TRUE(PumpUntil([&] { return (next = OtherStart(ini, old.Pid(), old.Started())).has_value(); }, 60000));
        EXPECT_NE(old.Pid(), next->pid);
        EXPECT_EQ(QString::fromUtf8(c.language), next->language);
        EXPECT_EQ(c.mapType, next->mapType);
        EXPECT_EQ(newTitle, next->title);
        EXPECT_FALSE(WaitMainWindow(next->pid, old.Started()).isEmpty());
        EXPECT_TRUE(PumpUntil(
            [&] { return LogHas(QStringLiteral("Map (%1): type %2").arg(next->pid).arg(c.mapType), old.Started()); },
            60000));
        // The same folder, its days and recordings, as before the restart.
        QString newSearch;
        EXPECT_TRUE(PumpUntil([&] { return !(newSearch = searched(next->pid)).isEmpty(); }, 60000));
        EXPECT_EQ(oldSearch, newSearch);
        // It runs, as a program of this test (the old one's child, handed to the test when it ended).
        EXPECT_EQ(1u, AdoptedPrograms::Find().count(static_cast<pid_t>(next->pid)));
        // Its screen shows the main window's title bar.
        quint16 newPort = 0;
        ASSERT_TRUE(PumpUntil([&] { return (newPort = ListeningPort(next->pid)) != 0; }, 60000))
            << "the new program's screen";
        ScreenClient after;
        ASSERT_TRUE(after.Connect(newPort));
        const QImage restarted = WaitScreen(after, [](const QImage& s) { return qGray(s.pixel(kWidth / 2, 3)) > 150; });
        EXPECT_GT(qGray(restarted.pixel(kWidth / 2, 3)), 150);
        WriteShot(restarted, (std::string("restart_") + c.what + "_after.png").c_str());
    }
}

// A close refused while a conversion runs takes back the restart the settings asked for: the main
// window stays, and the new setting is in the file for the next start.
TEST(RestartRefused, ARefusedCloseWhileConvertingTakesBackTheRestart)
{
    searchtest::ScopedHome home;
    CSetting* s = CSetting::GetInstance();
    // No path to open, wherever the test runs.
    s->LoadSettingsFor(L"", winbase::Utf8ToWide(Program().toStdString()).c_str());
    UseLanguage("english");
    ASSERT_EQ(1, s->GetLang());
    maintest::CExportingGrid exporting;
    CKorvaneDlg dlg;
    maintest::CMainApp app(&dlg);
    searchtest::BoxRecorder boxes;
    boxes.Script({IDOK, IDCANCEL});  // the restart notice, then the conversion question
    ASSERT_TRUE(dlg.Create(CKorvaneDlg::IDD, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(dlg.GetFilePageHwnd()) == TRUE; }));
    MainViews views;
    views.pVideo = &exporting;
    dlg.SetViews(views);

    DialogScript script;
    script.On<CConfigDlg>("settings", [](CConfigDlg* d) {
        KeyOn(d->m_cmbLang.GetWidget(), Qt::Key_Down);
        ASSERT_EQ(1, d->m_cmbLang.GetCurSel());
        ClickItem(d, IDOK);
    });
    script.Start();
    ::SendMessage(dlg.GetTopBarHwnd(), WM_COMMAND, CDlgTop::ID_CONFIG, 0);
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    // The close the dialog asked for comes through the event loop.
    ASSERT_TRUE(PumpUntil([&] { return boxes.m_texts.size() >= 2; }));
    EXPECT_EQ((std::vector<CString>{LangString(10606), LangString(11083)}), boxes.m_texts);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(0, s->m_bRestart.load());
    EXPECT_EQ(2, GetPrivateProfileIntW(L"LANGUAGE", L"LANG", -1, CSetting::GetIniPath()));
    dlg.DestroyWindow();
}

}  // namespace
