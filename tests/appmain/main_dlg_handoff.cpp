// A folder only the older player plays (the engine names the "reczelv.so" plug-in for it): the
// older player is started with the folder in its hand-off file and the window closes without the
// closing question; when it cannot be started the user is told and the window stays.
#include "KorvaneDlg.h"

#include <vexor/AvPlayApi.h>

#include <gtest/gtest.h>

#include <fstream>

#include "Language.h"
#include "Utils.h"
#include "search_support.h"
#include "win/profile.h"
#include "win/text.h"

using namespace searchtest;

namespace {

// The scripted plug-ins of the plug-in host's tests, built beside the test programs.
class FakeEngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string folder = std::string(GetAppPathA()) + "../tests/pluginhost/fakeplugins";
        ASSERT_TRUE(std::filesystem::exists(folder + "/reczelv.so")) << "build the fakeplugins target";
        ASSERT_EQ(VEXOR_SetPluginFolder(folder.c_str()), 0);
        ASSERT_EQ(AVPLAY_Initialize(), 0);
    }
    void TearDown() override { AVPLAY_UnInitialize(); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new FakeEngineEnvironment());

}  // namespace

TEST(MainDlgHandOff, OlderPlayerStartedOrTheUserTold)
{
    ScopedHome home;
    CSetting::GetInstance()->LoadSettings(L"korvane");
    BoxRecorder boxes(IDOK);
    TempFolder tmp;
    const std::string recorder = tmp.Sub("recorder");
    std::filesystem::create_directories(recorder);
    std::ofstream(recorder + "/reczelv.mark") << "x";
    const std::string oldplay = tmp.Sub("oldplay") + "/";
    std::filesystem::create_directories(oldplay);
    CKorvaneDlg::SetOldPlayerFolder(Utf8ToCString(oldplay.c_str()));

    // No program in the folder: told, and the window stays.
    {
        CKorvaneDlg dlg;
        ASSERT_TRUE(dlg.Create(CKorvaneDlg::IDD, nullptr));
        ASSERT_TRUE(dlg.StartSearch(Utf8ToCString(recorder.c_str()), TRUE));
        ASSERT_TRUE(PumpUntil([&] { return !boxes.m_texts.empty(); }, 30000));
        CString expected;
        expected.Format(LangString(12013), Utf8ToCString(recorder.c_str()).GetString());
        EXPECT_EQ(boxes.m_texts[0], expected);
        EXPECT_EQ(CSetting::GetInstance()->m_bHandOff.load(), 0);
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_FALSE(dlg.IsLoadingVisible());
        dlg.DestroyWindow();
    }

    // A program there: it gets the folder and runs; the window closes without a question.
    const std::string program = oldplay + "Qarnet";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\necho started > \"$PWD/ran.txt\"\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    boxes.m_texts.clear();
    {
        CKorvaneDlg dlg;
        ASSERT_TRUE(dlg.Create(CKorvaneDlg::IDD, nullptr));
        ASSERT_TRUE(dlg.StartSearch(Utf8ToCString(recorder.c_str()), TRUE));
        ASSERT_TRUE(PumpUntil([&] { return !dlg.IsWindowVisible(); }, 30000));
        EXPECT_TRUE(boxes.m_texts.empty());  // no closing question
        EXPECT_EQ(CSetting::GetInstance()->m_bHandOff.load(), 1);
        wchar_t dir[1024] = {};
        ::GetPrivateProfileStringW(L"DIROPEN", L"DIR", L"", dir, 1024,
                                   Utf8ToCString((oldplay + "TEMP_DIR.INI").c_str()));
        EXPECT_EQ(CString(dir), Utf8ToCString(recorder.c_str()));
        EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(oldplay + "ran.txt"); }, 30000));
        if (dlg.GetSafeHwnd() != nullptr) dlg.DestroyWindow();
    }
    CSetting::GetInstance()->m_bHandOff = 0;
    CKorvaneDlg::SetOldPlayerFolder(CString());
}
