// AfxWinMain makes the Qt application itself, without an OpenGL context (one made at start loads a
// software GL driver of some 50 MB though nothing draws with it): a library's start-up routine that
// makes one while the application is made (the web engine's) gets no GL integration on X unless
// the user chose one, and child processes inherit the user's setting. The arguments reach the
// application object each quoted so that they split back unchanged.

#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
// The GL header's calling-convention macro; the layer defines its own.
#undef APIENTRY

#include <win/afxwin.h>

namespace {

// What a library's start-up routine sees while the application is being made.
QByteArray g_glDuringStart;
bool g_glSetDuringStart = false;
void RecordGlIntegration()
{
    g_glSetDuringStart = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    g_glDuringStart = qgetenv("QT_XCB_GL_INTEGRATION");
}
Q_COREAPP_STARTUP_FUNCTION(RecordGlIntegration)

class CProbeApp : public CWinApp {
public:
    bool m_bHadApp = false;
    bool m_bGlContext = true;
    CString m_strSeen;
    BOOL InitInstance() override
    {
        m_bHadApp = QApplication::instance() != nullptr;
        m_bGlContext = QOpenGLContext::globalShareContext() != nullptr;
        m_strSeen = m_strCmdLine;
        return FALSE;
    }
    int ExitInstance() override { return 5; }
};

TEST(WinuiWinMain, MakesNoOpenGLContextAndKeepsArgumentsWhole)
{
    ASSERT_EQ(QApplication::instance(), nullptr);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::vector<std::string> args = {
        "korvane", "/media/my disk/\xE5\xBD\x95\xE5\x83\x8F", "say \"hi\"", "C:\\trail\\", "", "plain"};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The user's own choice of integration (empty: none chosen), what start-up routines see.
    const struct {
        const char* chosen;
        const char* duringStart;
    } cases[] = {{"", "none"}, {"xcb_egl", "xcb_egl"}};
    for (const auto& c : cases) {
        if (*c.chosen)
            qputenv("QT_XCB_GL_INTEGRATION", c.chosen);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        CProbeApp app;
        EXPECT_EQ(AfxWinMain(static_cast<int>(args.size()), argv.data()), 5);
        EXPECT_TRUE(app.m_bHadApp);
        EXPECT_FALSE(app.m_bGlContext);
        EXPECT_TRUE(g_glSetDuringStart) << c.chosen;
        EXPECT_EQ(g_glDuringStart.toStdString(), c.duringStart);
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"), *c.chosen != 0) << c.chosen;
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION").toStdString(), c.chosen);
        const std::vector<std::wstring> back = SplitCommandLineArgs(app.m_strSeen.GetString());
        ASSERT_EQ(back.size(), args.size() - 1);
        for (size_t i = 1; i < args.size(); ++i) {
            EXPECT_EQ(back[i - 1], QString::fromStdString(args[i]).toStdWString()) << args[i];
        }
    }
    qunsetenv("QT_XCB_GL_INTEGRATION");
}

}  // namespace
