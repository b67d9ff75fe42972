// AfxWinMain makes the Qt application itself: before it, contexts are set to be shared (the map's
// web views need that), and the arguments reach the application object each quoted so that they
// split back unchanged.

#include <gtest/gtest.h>

#include <QApplication>

#include <win/afxwin.h>

namespace {

class CProbeApp : public CWinApp {
public:
    bool m_bHadApp = false;
    bool m_bShared = false;
    CString m_strSeen;
    BOOL InitInstance() override
    {
        m_bHadApp = QApplication::instance() != nullptr;
        m_bShared = QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
        m_strSeen = m_strCmdLine;
        return FALSE;
    }
    int ExitInstance() override { return 5; }
};

TEST(WinuiWinMain, SharesContextsAndKeepsArgumentsWhole)
{
    ASSERT_EQ(QApplication::instance(), nullptr);
    ASSERT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::vector<std::string> args = {
        "korvane", "/media/my disk/\xE5\xBD\x95\xE5\x83\x8F", "say \"hi\"", "C:\\trail\\", "", "plain"};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    CProbeApp app;
    EXPECT_EQ(AfxWinMain(static_cast<int>(args.size()), argv.data()), 5);
    EXPECT_TRUE(app.m_bHadApp);
    EXPECT_TRUE(app.m_bShared);
    const std::vector<std::wstring> back = SplitCommandLineArgs(app.m_strSeen.GetString());
    ASSERT_EQ(back.size(), args.size() - 1);
    for (size_t i = 1; i < args.size(); ++i) {
        EXPECT_EQ(back[i - 1], QString::fromStdString(args[i]).toStdWString()) << args[i];
    }
}

}  // namespace
