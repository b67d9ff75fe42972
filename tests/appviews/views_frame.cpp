// The frame window and the folder browser.

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BrowseFolder.h"
#include "Language.h"
#include "QtTestSupport.h"
#include "Shots.h"
#include "WndFrame.h"
#include "win/afxwin.h"
#include "win/text.h"
#include "win/ui/QtBridge.h"

namespace {

// A visible 400 by 300 popup that serves as the parent of the frame under test; its destructor
// destroys the window so no top-level window outlives the test.
struct Host {
    CWnd wnd;
    Host() { EXPECT_TRUE(wnd.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0)); }
    ~Host() { wnd.DestroyWindow(); }
};

// Reads one pixel of a grabbed image, so the colour checks below stay short.
QColor Pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Worked numbers: the frame is 300 by 200 (10..310, 10..210), so the inner window at (1, 1) is 300
// - 1 - 3 = 296 wide and 200 - 1 - 3 = 196 high.
TEST(ViewsFrame, InnerWindowSitsOnePixelInAndThreeShortOfTheRightAndBottom)
{
    CWndFrame frame;
    // Before Create there is no inner window, so the getter gives null.
    EXPECT_EQ(frame.GetInnerHwnd(), nullptr);
    Host host;
    ASSERT_TRUE(frame.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 210), &host.wnd, 403));
    // Lets queued UI events run so the inner window is placed before its rectangle is read.
    PumpUiEvents();
    HWND inner = frame.GetInnerHwnd();
    ASSERT_NE(inner, nullptr);
    // The inner window carries control ID 401, not the 403 given to the frame itself.
    EXPECT_EQ(::GetDlgCtrlID(inner), 401);
    CRect rc;
    ::GetWindowRect(inner, &rc);
    // GetWindowRect gives screen coordinates; converting them to the frame's client coordinates
    // turns left and top into the offset inside the frame.
    frame.ScreenToClient(&rc);
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.top, 1);
    EXPECT_EQ(rc.Width(), 296);
    EXPECT_EQ(rc.Height(), 196);

    // The frame's face: light grey, the grey frame line at the left edge (below the rounded corner)
    // and one pixel in from the right edge; the inner window hides the rest.
    ::ShowWindow(inner, SW_HIDE);
    PumpUiEvents();
    // The grab happens after the inner window is hidden, so the frame's own painting is what gets
    // checked; WriteShot keeps the picture.
    const QImage img = frame.GetWidget()->grab().toImage();
    WriteShot(img, "views-frame.png");
    EXPECT_EQ(Pixel(img, 150, 100), QColor(242, 242, 242));
    // x = 0 is the left edge, x = 298 is one pixel in from the right (the last column is 299), and
    // y = 198 is one row above the last row, 199.
    EXPECT_EQ(Pixel(img, 0, 100), QColor(127, 127, 127));
    EXPECT_EQ(Pixel(img, 298, 100), QColor(127, 127, 127));
    EXPECT_EQ(Pixel(img, 150, 198), QColor(127, 127, 127));
    frame.DestroyWindow();
    // Destroying the frame clears the inner handle again.
    EXPECT_EQ(frame.GetInnerHwnd(), nullptr);
}

// Loads the English language file from the application's folder so LangString yields text.
// TearDown removes the folder chooser hook and destroys the language singleton, so the next test
// starts without either.
class ViewsFrameBrowseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLanguage::GetInstance()->SetFile(
            Utf8ToCString((QCoreApplication::applicationDirPath().toStdString() + "/language/english").c_str()));
    }
    void TearDown() override
    {
        AfxSetFolderChooser(nullptr);
        CLanguage::DestroyInstance();
    }
};

// The chooser returns false, as a cancelled dialog would: Browse gives an empty path, m_strPath
// stays empty, and the dialog's title is language string 10101.
TEST_F(ViewsFrameBrowseTest, CancelGivesAnEmptyPathAndKeepsIt)
{
    std::wstring title;
    AfxSetFolderChooser([&](HWND, const std::wstring& t, const std::wstring&, std::wstring&) {
        title = t;
        return false;
    });
    CBrowseFolder browse;
    EXPECT_TRUE(browse.Browse(L"/").IsEmpty());
    EXPECT_TRUE(browse.m_strPath.IsEmpty());
    EXPECT_EQ(title, std::wstring(LangString(10101)));
}

// The chooser records each start folder it is given and always answers with the temporary folder
// plus a trailing slash.
TEST_F(ViewsFrameBrowseTest, StartsOnAnExistingFolderOnlyAndReturnsTheChoice)
{
    QTemporaryDir dir;
    const std::wstring existing = dir.path().toStdWString();
    std::vector<std::wstring> starts;
    AfxSetFolderChooser([&](HWND, const std::wstring&, const std::wstring& start, std::wstring& chosen) {
        starts.push_back(start);
        chosen = existing + L"/";
        return true;
    });
    CBrowseFolder browse;
    // The choice comes back without the trailing slash, both as the return value and in m_strPath.
    EXPECT_EQ(std::wstring(browse.Browse(existing.c_str()).GetString()), existing);
    EXPECT_EQ(std::wstring(browse.m_strPath.GetString()), existing);
    // A start folder that does not exist opens the dialog at its default place.
    browse.Browse((existing + L"/gone").c_str());
    // The first call started at the existing folder as given; the second, with a missing folder,
    // passed an empty start.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], existing);
    EXPECT_TRUE(starts[1].empty());
}

}  // namespace
