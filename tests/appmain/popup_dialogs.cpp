// The message popup, the loading popup and the password prompt as a user meets them: sizes, keys,
// buttons, the texts shown and what reaches the settings.

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>

#include "AppMainSupport.h"
#include "DlgLoading.h"
#include "DlgMsgTip.h"
#include "DlgPassword.h"
#include "win/ui/QtBridge.h"

namespace {

// Drives the message popup, the loading popup and the password prompt, reading sizes, pixels,
// button texts and settings while they are shown. PopupTest loads the English language before each
// test and destroys the language instance after it; PrivateHome gives each fixture its own home
// folder, whose config/player/Player.ini the password tests read. RunMsgTip and
// PopupPasswordTest::Run set up a script that fires once the dialog appears and then block in
// DoModal until the script's action ends it. Each then checks that the script finished, or reports
// where it stuck.
class PopupTest : public ::testing::Test {
protected:
    void SetUp() override { UseLanguage("english"); }
    void TearDown() override { CLanguage::DestroyInstance(); }
    PrivateHome home;
};

// Runs a message popup; act runs once it is shown. Returns DoModal's result.
int RunMsgTip(UINT type, const wchar_t* text, const std::function<void(CDlgMsgTip*)>& act)
{
    // The popup has no parent window.
    CDlgMsgTip dlg(type, nullptr);
    dlg.SetMsgText(text, L"");
    DialogScript& script = NewScript();
    // act has to close the popup, by EndDialog, a key or a button, or DoModal never returns.
    script.On<CDlgMsgTip>("message popup", [&](CDlgMsgTip* p) { act(p); });
    script.Start();
    const int result = static_cast<int>(dlg.DoModal());
    EXPECT_TRUE(script.Finished()) << script.Stuck();
    return result;
}

SIZE WindowSize(CWnd* p)
{
    CRect rc;
    p->GetWindowRect(&rc);
    return SIZE{rc.Width(), rc.Height()};
}

TEST_F(PopupTest, MessageSizeFollowsLongestLineAndLineCount)
{
    std::wstring sixty;
    for (int i = 0; i < 60; ++i)
        sixty += L"line\n";
    // Drops the trailing newline, so the text is sixty lines with no empty last line.
    sixty.pop_back();
    struct Case {
        const char* what;
        std::wstring text;
        int longest;
        int lines;
        SIZE size;
    } cases[] = {
        {"ten characters", L"0123456789", 30, 3, {300, 174}},
        {"a 250-byte line counts three lines", std::wstring(250, L'x'), 100, 3, {720, 174}},
        {"sixty lines are cut to fifty", sixty, 30, 50, {300, 785}},
        {"two Chinese characters are four units", L"\u6587\u4EF6", 30, 3, {300, 174}},
        {"carriage return not counted", std::wstring(40, L'y') + L"\r\n" + std::wstring(35, L'z'), 40, 3, {360, 174}},
        {"a wide character counts two", std::wstring(40, L'\u5F55'), 80, 3, {600, 174}},
        {"wide line past 100 units", std::wstring(60, L'\u5F55'), 100, 3, {720, 174}},
    };
    for (const Case& c : cases) {
        CDlgMsgTip dlg(MB_OK, nullptr);
        dlg.SetMsgText(c.text.c_str(), L"");
        EXPECT_EQ(dlg.GetLongestLine(), c.longest) << c.what;
        EXPECT_EQ(dlg.GetLineCount(), c.lines) << c.what;
        EXPECT_EQ(dlg.GetPopupSize().cx, c.size.cx) << c.what;
        EXPECT_EQ(dlg.GetPopupSize().cy, c.size.cy) << c.what;
    }
    // The shown window has that size.
    SIZE shown{};
    // The shown window takes the size GetPopupSize reports.
    RunMsgTip(MB_OK, L"0123456789", [&](CDlgMsgTip* p) {
        shown = WindowSize(p);
        p->EndDialog(IDOK);
    });
    EXPECT_EQ(shown.cx, 300);
    EXPECT_EQ(shown.cy, 174);
}

// Rows of the popup that hold dark text pixels, in client coordinates.
std::vector<int> TextRows(const QImage& img, int left, int right)
{
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = left; x < right && x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() < 140 && c.green() < 140 && c.blue() < 140) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST_F(PopupTest, LongChineseTextIsFullyVisible)
{
    UseLanguage("chinese");
    std::wstring text;
    const wchar_t* phrase = L"\u5F55\u50CF\u6587\u4EF6\u5DF2\u635F\u574F\uFF0C\u65E0\u6CD5\u64AD\u653E\u3002";
    // The phrase is appended until the text holds at least 300 characters.
    while (text.size() < 300)
        text += phrase;
    SIZE size{};
    std::vector<int> rows;
    RunMsgTip(MB_OKCANCEL, text.c_str(), [&](CDlgMsgTip* p) {
        PumpUiEvents();
        size = WindowSize(p);
        CRect button;
        p->m_btnOK.GetWindowRect(&button);
        p->ScreenToClient(&button);
        // The message's rows, above the buttons' strip.
        const QImage img = p->GetWidget()->grab().toImage().copy(0, 0, size.cx, button.top);
        rows = TextRows(img, 100, img.width() - 20);
        WriteShot(p->GetWidget(), "msgtip-long-chinese.png");
        p->EndDialog(IDCANCEL);
    });
    // 300 wide characters: 600 units, six counted lines; the font wraps them into more, so it grew.
    EXPECT_EQ(size.cx, 720);
    EXPECT_GT(size.cy, 6 * 13 + 135);
    // At least 8 pixel rows for each of six lines, so the message was not clipped to fewer lines.
    ASSERT_GT(rows.size(), 6u * 8u) << "fewer text rows than six lines hold";
    ASSERT_FALSE(rows.empty());
    // Every text row lies between the title area and the buttons' strip.
    EXPECT_GE(rows.front(), 75);
    EXPECT_LE(rows.back(), size.cy - 60);
}

TEST_F(PopupTest, KeysAndButtonsAnswerPerType)
{
    struct Case {
        UINT type;
        const char* how;
        int expected;
    } cases[] = {
        {MB_OK, "enter", IDOK},
        {MB_OK, "space", IDOK},
        {MB_OK, "esc", IDOK},
        {MB_OK, "close", IDOK},
        {MB_OKCANCEL, "enter", IDOK},
        {MB_OKCANCEL, "space", IDOK},
        {MB_OKCANCEL, "esc", IDCANCEL},
        {MB_OKCANCEL, "close", IDCANCEL},
        {MB_OKCANCEL, "cancel", IDCANCEL},
        {MB_YESNO, "enter", IDYES},
        {MB_YESNO, "no", IDNO},
        {MB_YESNO, "esc", IDNO},
        {MB_YESNO, "close", IDNO},
        {MB_YESNOCANCEL, "enter", IDYES},
        {MB_YESNOCANCEL, "no", IDNO},
        {MB_YESNOCANCEL, "esc", IDCANCEL},
        {MB_YESNOCANCEL, "close", IDCANCEL},
    };
    // Enter and space go to the focused widget (or the popup when none has focus). Space also
    // carries a " " text, as a real key press would.
    for (const Case& c : cases) {
        const std::string how = c.how;
        const int result = RunMsgTip(c.type, L"Continue?", [&](CDlgMsgTip* p) {
            // For MB_OK every way of closing gives IDOK. Escape and the close button give IDCANCEL
            // when the type has a cancel button, and IDNO for yes/no.
            if (how == "enter") PressKeyOn(FocusOr(p), Qt::Key_Return);
            if (how == "space") PressKeyOn(FocusOr(p), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            if (how == "esc") PressKeyOn(FocusOr(p), Qt::Key_Escape);
            if (how == "close") ClickWidget(p->GetTitleBar()->m_btnClose.GetWidget());
            if (how == "cancel") ClickWidget(p->m_btnCancel.GetWidget());
            if (how == "no") ClickWidget(p->m_btnNo.GetWidget());
        });
        EXPECT_EQ(result, c.expected) << "type " << c.type << " " << c.how;
    }
}

TEST_F(PopupTest, ButtonsShownPerTypeWithTheirTexts)
{
    // For the yes types m_btnOK is the yes button and shows text 11117, while m_btnNo shows 11118.
    RunMsgTip(MB_YESNOCANCEL, L"Save the changes?", [&](CDlgMsgTip* p) {
        EXPECT_TRUE(p->m_btnOK.IsWindowVisible());
        EXPECT_TRUE(p->m_btnNo.IsWindowVisible());
        EXPECT_TRUE(p->m_btnCancel.IsWindowVisible());
        EXPECT_EQ(p->m_btnOK.GetText(), LangString(11117));
        EXPECT_EQ(p->m_btnNo.GetText(), LangString(11118));
        EXPECT_EQ(p->m_btnCancel.GetText(), LangString(10003));
        p->EndDialog(IDCANCEL);
    });
    RunMsgTip(MB_YESNO, L"Open this folder?", [&](CDlgMsgTip* p) {
        EXPECT_TRUE(p->m_btnOK.IsWindowVisible());
        EXPECT_TRUE(p->m_btnNo.IsWindowVisible());
        EXPECT_FALSE(p->m_btnCancel.IsWindowVisible());
        EXPECT_EQ(p->m_btnOK.GetText(), LangString(11117));
        EXPECT_EQ(p->m_btnNo.GetText(), LangString(11118));
        p->EndDialog(IDNO);
    });
    RunMsgTip(MB_OK, L"The recording could not be opened.", [&](CDlgMsgTip* p) {
        // Pumping first lets the popup finish its layout before button positions are read.
        PumpUiEvents();
        EXPECT_TRUE(p->m_btnOK.IsWindowVisible());
        EXPECT_FALSE(p->m_btnCancel.IsWindowVisible());
        EXPECT_FALSE(p->m_btnNo.IsWindowVisible());
        // The single button sits in the middle.
        CRect client, button;
        p->GetClientRect(&client);
        p->m_btnOK.GetWindowRect(&button);
        p->ScreenToClient(&button);
        // The lone OK button is centred to within a pixel and sits 12 pixels above the client
        // bottom.
        EXPECT_NEAR(button.CenterPoint().x, client.Width() / 2, 1);
        EXPECT_EQ(button.bottom, client.bottom - 12);
        WriteShot(p->GetWidget(), "msgtip-ok.png");
        p->EndDialog(IDOK);
    });
}

// ---- loading popup ----

struct HostWindow {
    CWnd wnd;
    HostWindow()
    {
        // A visible 800 x 600 window at 100,100, pumped so it is on screen before the loading
        // popup is created over it.
        EXPECT_TRUE(wnd.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 100, 100, 800, 600, nullptr, 0));
        PumpUiEvents();
    }
    ~HostWindow() { wnd.DestroyWindow(); }
};

POINT Centre(CWnd* p)
{
    CRect rc;
    p->GetWindowRect(&rc);
    return rc.CenterPoint();
}

TEST_F(PopupTest, LoadingShowsAnimationOnceAndRecentresWhenHidden)
{
    // The program folder's theme (build/bin/Theme) holds the generated loading.gif.
    CSetting::GetInstance()->LoadSettings(L"");
    UseLanguage("english");
    HostWindow host;
    CDlgLoading loading;
    ASSERT_TRUE(loading.Create(&host.wnd));
    EXPECT_FALSE(loading.IsLoadingVisible());
    // Created but hidden, the popup already holds language string 11119 followed by "...".
    EXPECT_EQ(loading.GetText(), LangString(11119) + L"...");
    EXPECT_TRUE(loading.m_picAnimation.IsAnimatedGIF());
    EXPECT_GT(loading.m_picAnimation.GetFrameCount(), 1);

    // Showing twice must leave one visible, animating popup.
    loading.ShowLoading();
    loading.ShowLoading();
    PumpUiEvents();
    EXPECT_TRUE(loading.IsLoadingVisible());
    EXPECT_TRUE(loading.IsAnimating());
    // The spinner's dots (dark blue on the popup's grey) show in the picture control.
    QWidget* pic = loading.m_picAnimation.GetWidget();
    // Waits until the animation has painted a pixel whose blue channel exceeds its red by more
    // than 60.
    EXPECT_TRUE(PumpUntil([&] {
        const QImage img = pic->grab().toImage();
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.blue() > c.red() + 60) return true;
            }
        }
        return false;
    }));
    WriteShot(loading.GetWidget(), "loading.png");

    // Enter, Esc and F1 leave it as it is.
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_F1})
        PressKeyOn(loading.GetWidget(), key);
    PumpUiEvents();
    EXPECT_TRUE(loading.IsLoadingVisible());

    // The main window moves while it shows; after hiding it is centred over it again.
    host.wnd.MoveWindow(300, 200, 800, 600);
    loading.HideLoading();
    EXPECT_FALSE(loading.IsLoadingVisible());
    EXPECT_FALSE(loading.IsAnimating());
    const POINT a = Centre(&loading);
    const POINT b = Centre(&host.wnd);
    EXPECT_NEAR(a.x, b.x, 1);
    EXPECT_NEAR(a.y, b.y, 1);
    loading.DestroyWindow();
}

TEST_F(PopupTest, LoadingWithoutPictureStillShowsItsText)
{
    // A program folder whose Theme folder has no loading.gif.
    const std::string prog = home.Path() + "/prog";
    // A Theme folder with no loading.gif, plus the English language file copied over so the texts
    // still load.
    QDir().mkpath(QString::fromStdString(prog + "/Theme"));
    QDir().mkpath(QString::fromStdString(prog + "/language"));
    QFile::copy(QString::fromStdString(ProgramFolder() + "language/english"),
                QString::fromStdString(prog + "/language/english"));
    // Settings point at this folder as the program location, so the loading picture is looked for
    // here.
    CSetting::GetInstance()->LoadSettingsFor(L"", Utf8ToCString((prog + "/korvane").c_str()));
    UseLanguage("english");
    HostWindow host;
    CDlgLoading loading;
    ASSERT_TRUE(loading.Create(&host.wnd));
    // No picture loads, yet showing the popup still puts its text in the text control and paints
    // dark text pixels.
    EXPECT_EQ(loading.m_picAnimation.GetFrameCount(), 0);
    loading.ShowLoading();
    PumpUiEvents();
    CString shown;
    loading.m_stcText.GetWindowText(shown);
    EXPECT_EQ(shown, LangString(11119) + L"...");
    const QImage img = loading.GetWidget()->grab().toImage();
    EXPECT_FALSE(TextRows(img, 0, img.width()).empty()) << "no text pixels";
    loading.DestroyWindow();
}

// ---- password prompt ----

class PopupPasswordTest : public PopupTest {
protected:
    // Runs the prompt; steps act on it while it is shown.
    int Run(const std::function<void(CDlgPassword*)>& act, CDlgPassword* pDlg = nullptr)
    {
        // The prompt lives on this stack frame unless the caller passes its own, as the length
        // test does to read the entry after DoModal has returned.
        CDlgPassword local(nullptr);
        CDlgPassword& dlg = pDlg != nullptr ? *pDlg : local;
        DialogScript& script = NewScript();
        script.On<CDlgPassword>("password prompt", [&](CDlgPassword* p) { act(p); });
        script.Start();
        const int r = static_cast<int>(dlg.DoModal());
        EXPECT_TRUE(script.Finished()) << script.Stuck();
        return r;
    }
    std::string IniText() const { return ReadText(home.Path("config") + "/player/Player.ini"); }
    static std::string ReadText(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        // Returns an empty string when the file cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
};

TEST_F(PopupPasswordTest, EmptyPasswordAsksAndStaysOpen)
{
    BoxCatcher boxes;
    bool stillOpen = false;
    const int r = Run([&](CDlgPassword* p) {
        // OK with an empty box shows message 10655 and keeps the prompt open, so the script has to
        // cancel it.
        ClickWidget(p->m_btnOK.GetWidget());
        stillOpen = p->IsWindowVisible();
        p->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], std::wstring(LangString(10655)));
}

TEST_F(PopupPasswordTest, PasswordsUpToThirtySixBytesAreKeptWhole)
{
    // Counted in the Chinese narrow code page: a double-byte character takes two bytes ("\xC3\xDC"
    // for U+5BC6), so the 32 characters the box takes fit whole unless they need more than 36 bytes.
    auto repeat = [](const char* bytes, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += bytes;
        return s;
    };
    struct Case {
        const char* what;
        QString typed;
        bool accepted;
        std::string stored;
    } cases[] = {
        {"32 ASCII characters", QString(32, QLatin1Char('k')), true, std::string(32, 'k')},
        {"12 Chinese characters", QString(12, QChar(0x5BC6)), true, repeat("\xC3\xDC", 12)},
        {"16 Chinese characters", QString(16, QChar(0x5BC6)), true, repeat("\xC3\xDC", 16)},
        {"18 Chinese characters", QString(18, QChar(0x5BC6)), true, repeat("\xC3\xDC", 18)},
        {"19 Chinese characters", QString(19, QChar(0x5BC6)), false, ""},
        {"4 ASCII and 16 Chinese characters", QString("pass") + QString(16, QChar(0x5BC6)), true,
         "pass" + repeat("\xC3\xDC", 16)},
    };
    for (const Case& c : cases) {
        BoxCatcher boxes;
        CDlgPassword dlg(nullptr);
        const int r = Run(
            [&](CDlgPassword* p) {
                TypeInto(p, CDlgPassword::IDC_EDIT_PASSWORD, c.typed);
                ClickWidget(p->m_btnOK.GetWidget());
                // When the click did not end the prompt (its modal result still -1), the script
                // cancels it so DoModal returns.
                if (p->GetModalResult() == -1) p->EndDialog(IDCANCEL);
            },
            &dlg);
        if (c.accepted) {
            EXPECT_EQ(r, IDOK) << c.what;
            EXPECT_TRUE(boxes.texts.empty()) << c.what;
            EXPECT_EQ(std::string(dlg.GetEntry().data()), c.stored) << c.what;
            // At least four zero bytes close the entry.
            for (size_t i = c.stored.size(); i < dlg.GetEntry().size(); ++i)
                EXPECT_EQ(dlg.GetEntry()[i], 0) << c.what;
        } else {
            EXPECT_EQ(r, IDCANCEL) << c.what;
            ASSERT_EQ(boxes.texts.size(), 1u) << c.what;
            EXPECT_EQ(boxes.texts[0], std::wstring(LangString(12004))) << c.what;
        }
    }
}

TEST_F(PopupPasswordTest, CheckBoxStartsFromTheSettingAndIsWrittenBack)
{
    // SAVE=0 means the box starts unchecked; one click checks it, and OK stores 1.
    home.WritePlayerIni("[PASSWORD]\nSAVE=0\n");
    bool checked = true;
    const int r = Run([&](CDlgPassword* p) {
        checked = p->IsDlgButtonChecked(CDlgPassword::IDC_CHECK_SAVE) != 0;
        TypeInto(p, CDlgPassword::IDC_EDIT_PASSWORD, QStringLiteral("pass"));
        ClickItem(p, CDlgPassword::IDC_CHECK_SAVE);
        ClickWidget(p->m_btnOK.GetWidget());
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_FALSE(checked);
    EXPECT_EQ(CSetting::GetInstance()->GetSavePassword(), 1);
    // Unchanged, the state is still written.
    Run([&](CDlgPassword* p) {
        TypeInto(p, CDlgPassword::IDC_EDIT_PASSWORD, QStringLiteral("pass"));
        ClickWidget(p->m_btnOK.GetWidget());
    });
    EXPECT_NE(IniText().find("SAVE=1"), std::string::npos) << IniText();
    // The prompt never writes a password anywhere: that is the engine wrapper's decision.
    EXPECT_FALSE(CSetting::GetInstance()->HasPassword());
}

TEST_F(PopupPasswordTest, CancelChangesNothing)
{
    home.WritePlayerIni("[PASSWORD]\nSAVE=0\n");
    const std::string before = IniText();
    const int r = Run([&](CDlgPassword* p) {
        TypeInto(p, CDlgPassword::IDC_EDIT_PASSWORD, QStringLiteral("secret"));
        ClickItem(p, CDlgPassword::IDC_CHECK_SAVE);
        ClickWidget(p->m_btnCancel.GetWidget());
    });
    EXPECT_EQ(r, IDCANCEL);
    // Cancel leaves the ini byte for byte as it was, even with a typed password and a toggled box.
    EXPECT_EQ(IniText(), before);
    EXPECT_FALSE(CSetting::GetInstance()->HasPassword());
}

TEST_F(PopupPasswordTest, ChinesePromptShot)
{
    UseLanguage("chinese");
    Run([&](CDlgPassword* p) {
        TypeInto(p, CDlgPassword::IDC_EDIT_PASSWORD, QStringLiteral("abc"));
        PumpUiEvents();
        CString label;
        p->GetDlgItemText(CDlgPassword::IDC_STATIC_LABEL, label);
        // The label comes from the Chinese language file loaded above.
        EXPECT_EQ(label, CString(L"密码："));  // the shipped Chinese file's text
        WriteShot(p->GetWidget(), "password-chinese.png");
        p->EndDialog(IDCANCEL);
    });
    // The message popup uses the same language and shows the Chinese OK text.
    RunMsgTip(MB_OKCANCEL, LangString(10806), [&](CDlgMsgTip* p) {
        PumpUiEvents();
        EXPECT_EQ(p->m_btnOK.GetText(), CString(L"确定"));
        WriteShot(p->GetWidget(), "msgtip-chinese.png");
        p->EndDialog(IDCANCEL);
    });
}

}  // namespace
