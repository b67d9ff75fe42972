// The program started on recordings under folders whose names are not UTF-8 (written by a system in
// GBK or Latin-1): a file name on Linux is bytes, so a recording named on the command line, and one
// a second start hands over, is found and its day and group are shown, as under any other name.
#include "KorvaneDlg.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <memory>

#include "Utils.h"
#include "main_dlg_support.h"
#include "program_run.h"
#include "search_support.h"
#include "win/text.h"
#include "win/ui/Shell.h"

using namespace searchtest;
using maintest::RunSecondProcess;
using maintest::Settled;

namespace {

// The recording of channel 2 of the 12:00 group of a day written by WriteStandardTree.
std::string NoonRecording(const std::string& day)
{
    for (const auto& e : std::filesystem::directory_iterator(day)) {
        const std::string name = e.path().filename().string();
        if (name.find("-120000-") != std::string::npos && name[5] == '2') return e.path().string();
    }
    return {};
}

}  // namespace

TEST(ByteNamesStartup, RecordingUnderANameInAnotherEncodingOpensFromTheCommandLine)
{
    ScopedHome home;
    TempFolder top;
    const std::string gbk = top.Sub("\xD6\xD0\xCE\xC4");                        // a Chinese name in GBK
    const std::string latin1 = top.Sub("Fahrzeug \xFC\x62\x65r Stra\xDF\x65");  // a German one in Latin-1
    ASSERT_TRUE(WriteStandardTree(gbk));
    ASSERT_TRUE(WriteStandardTree(latin1));
    const std::string file = NoonRecording(gbk + "/2026-12-12");
    ASSERT_FALSE(file.empty());
    const std::string other = NoonRecording(latin1 + "/2026-12-12");
    ASSERT_FALSE(other.empty());

    const int code = maintest::RunProgramWithoutBoxes({file}, [&](CKorvaneDlg* dlg) {
        ASSERT_TRUE(Settled(dlg));
        ASSERT_TRUE(PumpUntil([&] { return dlg->IsVideoPageVisible(); }));
        EXPECT_EQ(maintest::DaysOf(*dlg), (std::vector<std::string>{"2026-12-12"}));
        EXPECT_EQ(maintest::RowsOf(*dlg).size(), 2u);
        EXPECT_EQ(dlg->GetVideoGrid()->GetCurGroup(), 1);
        EXPECT_EQ(winbase::WideToUtf8(dlg->GetSearchPath().GetString()).rfind(gbk, 0), 0u)
            << "the search path keeps the folder's bytes";

        // A second start with a recording under the Latin-1 name hands it over.
        EXPECT_EQ(RunSecondProcess(other), 0);
        ASSERT_TRUE(PumpUntil(
            [&] { return winbase::WideToUtf8(dlg->GetSearchPath().GetString()).rfind(latin1, 0) == 0; }, 30000));
        ASSERT_TRUE(Settled(dlg));
        EXPECT_EQ(maintest::DaysOf(*dlg), (std::vector<std::string>{"2026-12-12"}));
        EXPECT_EQ(maintest::RowsOf(*dlg).size(), 2u);
    });
    EXPECT_EQ(code, 0);
}
