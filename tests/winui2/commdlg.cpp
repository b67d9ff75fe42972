// The save dialog's default extension and overwrite rules, the folder browser's result, and printing
// two pages to a PDF file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <win/ui/CommDlg.h>

#include "FileSizeLimit.h"
#include "Support.h"

namespace {

// Replaces the file chooser for one test and records what it was asked.
struct ChooserScript {
    // One answer per chooser call, in order. A call past the last answer, or one that finds an
    // empty answer, cancels the dialog.
    std::vector<std::wstring> answers;  // an empty answer cancels
    std::vector<FileDialogRequest> requests;
    FileDialogChooser previous;
    // Installs itself as the chooser when built and restores the previous chooser when destroyed,
    // so it must outlive the dialog it scripts. The lambda captures this, so the object must stay
    // where it was built.
    ChooserScript()
    {
        previous = AfxSetFileDialogChooser([this](const FileDialogRequest& r, std::wstring& chosen) {
            requests.push_back(r);
            // After push_back, requests.size() is the 1-based number of the call. With answers
            // {"a", ""}, call 1 picks "a", call 2 cancels on "", and call 3 cancels because no
            // answer is left.
            if (requests.size() > answers.size() || answers[requests.size() - 1].empty()) return false;
            chosen = answers[requests.size() - 1];
            return true;
        });
    }
    ~ChooserScript() { AfxSetFileDialogChooser(previous); }
};

// Replaces the message-box handler for one scope. It records each text, with a null text kept as
// empty, and answers every box with answer, IDNO unless the test sets it.
struct BoxScript {
    std::vector<std::wstring> texts;
    int answer = IDNO;
    AfxMessageBoxHandler previous;
    BoxScript()
    {
        previous = AfxSetMessageBoxHandler([this](HWND, LPCTSTR text, LPCTSTR, UINT) {
            texts.emplace_back(text != nullptr ? text : L"");
            return answer;
        });
    }
    ~BoxScript() { AfxSetMessageBoxHandler(previous); }
};

std::wstring W(const QString& s) { return s.toStdWString(); }

TEST(Winui2FileDialog, DefaultExtensionIsAppendedOnlyToNamesWithoutOne)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* expected;
    };
    // An extension is appended only when the last path component has none. A trailing dot counts
    // as none ("shot." becomes "shot.jpg"). A dot in a folder name does not count, a leading dot
    // as in ".hidden" is not an extension, and an empty default adds nothing.
    const Case cases[] = {
        {L"/tmp/shot", L"jpg", L"/tmp/shot.jpg"},
        {L"/tmp/shot.png", L"jpg", L"/tmp/shot.png"},
        {L"/tmp/shot.", L"jpg", L"/tmp/shot.jpg"},
        {L"/tmp/dir.v2/shot", L"jpg", L"/tmp/dir.v2/shot.jpg"},
        {L"/tmp/.hidden", L"jpg", L"/tmp/.hidden.jpg"},
        {L"/tmp/2024-01-02 10-11-12_1", L"jpg", L"/tmp/2024-01-02 10-11-12_1.jpg"},
        {L"/tmp/shot", L"", L"/tmp/shot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyDefaultExtension(c.path, c.ext), c.expected) << std::wstring(c.path).size();
    }
}

TEST(Winui2FileDialog, SaveDialogAsksTheChooserAndAppendsTheExtension)
{
    QTemporaryDir dir;
    ChooserScript script;
    script.answers = {W(dir.filePath("shot"))};
    // The default extension is passed as "*.jpg" but the request shows "jpg". The initial name
    // reaches the chooser as proposedName, and the "|"-separated filter string, ended by "||",
    // becomes (description, pattern) pairs.
    CFileDialog dlg(FALSE, L"*.jpg", L"2024-01-02 10-11-12_1", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                    L"JPG File(*.jpg)|*.jpg||");
    dlg.m_ofn.lpstrTitle = L"Save picture";
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The chooser answered the bare "shot", so the dialog appended jpg. Name, extension and title
    // are all taken from that final path.
    EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), W(dir.filePath("shot.jpg")));
    EXPECT_STREQ(dlg.GetFileName().GetString(), L"shot.jpg");
    EXPECT_STREQ(dlg.GetFileExt().GetString(), L"jpg");
    EXPECT_STREQ(dlg.GetFileTitle().GetString(), L"shot");
    ASSERT_EQ(script.requests.size(), 1u);
    const FileDialogRequest& r = script.requests[0];
    EXPECT_FALSE(r.bOpen);
    EXPECT_EQ(r.title, L"Save picture");
    EXPECT_EQ(r.defaultExt, L"jpg");
    EXPECT_EQ(r.proposedName, L"2024-01-02 10-11-12_1");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].first, L"JPG File(*.jpg)");
    EXPECT_EQ(r.filters[0].second, L"*.jpg");

    // Built while script still exists; destruction in reverse order restores the choosers in the
    // right sequence. Its only answer is empty, so the dialog returns IDCANCEL and leaves no path.
    ChooserScript cancel;
    cancel.answers = {L""};
    CFileDialog none(FALSE, nullptr, L"x", OFN_OVERWRITEPROMPT, L"All|*.*||");
    EXPECT_EQ(none.DoModal(), IDCANCEL);
    EXPECT_TRUE(none.GetPathName().IsEmpty());
}

TEST(Winui2FileDialog, OverwritePromptAsksAboutTheNameWithItsExtension)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath("exists.jpg"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    {
        // "No" goes back to the dialog; the next name is taken.
        ChooserScript script;
        // The first answer hits the existing file. After "No" the chooser is shown again,
        // proposing the rejected name with its extension, and the second answer becomes fresh.jpg.
        script.answers = {W(dir.filePath("exists")), W(dir.filePath("fresh"))};
        BoxScript box;
        box.answer = IDNO;
        CFileDialog dlg(FALSE, L"jpg", nullptr, OFN_OVERWRITEPROMPT, L"JPG|*.jpg||");
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), W(dir.filePath("fresh.jpg")));
        ASSERT_EQ(box.texts.size(), 1u);
        // The question names the file with the appended extension, not the bare "exists" that was
        // chosen.
        EXPECT_NE(box.texts[0].find(L"exists.jpg"), std::wstring::npos);
        ASSERT_EQ(script.requests.size(), 2u);
        EXPECT_EQ(script.requests[1].proposedName, W(dir.filePath("exists.jpg")));
    }
    {
        ChooserScript script;
        script.answers = {W(dir.filePath("exists"))};
        BoxScript box;
        box.answer = IDYES;
        CFileDialog dlg(FALSE, L"jpg", nullptr, OFN_OVERWRITEPROMPT, L"JPG|*.jpg||");
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), W(dir.filePath("exists.jpg")));
        // Answering "Yes" keeps the existing file after exactly one question.
        EXPECT_EQ(box.texts.size(), 1u);
    }
    {
        // Without the flag nobody is asked; a new name is not asked about either.
        ChooserScript script;
        script.answers = {W(dir.filePath("exists.jpg"))};
        BoxScript box;
        CFileDialog dlg(FALSE, L"jpg", nullptr, OFN_HIDEREADONLY, L"JPG|*.jpg||");
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(box.texts.empty());
        // Cancel at the second showing cancels the dialog.
        ChooserScript again;
        // "exists" becomes exists.jpg, which exists, so the question is asked. The answer is IDNO,
        // the chooser is shown again, and the empty second answer cancels the whole dialog.
        again.answers = {W(dir.filePath("exists")), L""};
        box.answer = IDNO;
        CFileDialog dlg2(FALSE, L"jpg", nullptr, OFN_OVERWRITEPROMPT, L"JPG|*.jpg||");
        EXPECT_EQ(dlg2.DoModal(), IDCANCEL);
    }
}

TEST(Winui2FileDialog, ChosenFilterIsReportedAndNamesWithoutAnExtensionTakeIts)
{
    QTemporaryDir dir;
    const wchar_t* filter = L"JPG File (*.jpg)|*.jpg|BMP File(*.bmp)|*.bmp;*.dib|All|*.*||";
    struct Case {
        DWORD shown;  // the filter asked to be shown first
        int picked;   // the filter the user picks; 0 leaves the shown one
        const wchar_t* defExt;
        const char* name;
        int askedWith;  // the filter the chooser was shown
        const char* expected;
        DWORD reported;
    };
    // shown is the 1-based filter to show first; 0 or out of range shows filter 1. Picking filter
    // 2 ("*.bmp;*.dib") appends bmp, the first of its patterns, and nFilterIndex then reports 2. A
    // pick outside the three filters leaves the shown one in place.
    const Case cases[] = {
        {0, 0, L"*.jpg", "shot", 1, "shot.jpg", 1},     {0, 2, L"*.jpg", "shot", 1, "shot.bmp", 2},
        {2, 0, L"*.jpg", "shot", 2, "shot.bmp", 2},     {2, 1, L"*.jpg", "shot", 2, "shot.jpg", 1},
        {0, 3, L"*.jpg", "shot", 1, "shot.jpg", 3},      // "*.*" names no extension: the default one
        {0, 2, L"*.jpg", "shot.png", 1, "shot.png", 2},  // a name's own extension stays
        {9, 0, L"*.jpg", "shot", 1, "shot.jpg", 1},      // out of range: the first
        {0, 7, L"*.jpg", "shot", 1, "shot.jpg", 1},      // a chooser's bad report keeps the shown one
        {0, 2, nullptr, "shot", 1, "shot", 2},           // no default extension: nothing appended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " picked " + std::to_string(c.picked) + " shown " + std::to_string(c.shown));
        int askedWith = -1;
        // Unlike ChooserScript, this chooser takes the request by non-const reference and writes
        // r.nFilterIndex to report the user's pick. askedWith keeps the filter the dialog offered.
        FileDialogChooser previous = AfxSetFileDialogChooser([&](FileDialogRequest& r, std::wstring& chosen) {
            askedWith = r.nFilterIndex;
            if (c.picked != 0) r.nFilterIndex = c.picked;
            chosen = W(dir.filePath(c.name));
            return true;
        });
        CFileDialog dlg(FALSE, c.defExt, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filter);
        dlg.GetOFN().nFilterIndex = c.shown;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        AfxSetFileDialogChooser(previous);
        EXPECT_EQ(askedWith, c.askedWith);
        EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), W(dir.filePath(c.expected)));
        EXPECT_EQ(dlg.GetOFN().nFilterIndex, c.reported);
    }
    struct Ext {
        const wchar_t* patterns;
        const wchar_t* ext;
    };
    // An extension is taken only from a first pattern of the plain form "*.ext". Wildcards inside
    // the extension, "*.*", "*", a full file name or an empty pattern give none.
    for (const Ext& e : {Ext{L"*.jpg", L"jpg"}, Ext{L"*.bmp;*.dib", L"bmp"}, Ext{L"*.*", L""}, Ext{L"*", L""},
                         Ext{L"*.jp?", L""}, Ext{L"shot.jpg", L""}, Ext{L"", L""}}) {
        EXPECT_EQ(FilterExtension(e.patterns), e.ext) << QString::fromWCharArray(e.patterns).toStdString();
    }
}

TEST(Winui2FileDialog, QtDialogShowsTheAskedFilterAndReportsTheOneTheUserPicks)
{
    QTemporaryDir dir;
    // An empty chooser leaves the real Qt file dialog in use. The timer-driven lambda below plays
    // the user.
    FileDialogChooser previous = AfxSetFileDialogChooser({});
    QString shownFilter;
    QObject context;
    QElapsedTimer waited;
    waited.start();
    // The user switches the type box to the JPG entry, types a bare name and presses Enter.
    std::function<void()> drive = [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr) {
            if (waited.elapsed() < 20000) QTimer::singleShot(10, &context, drive);
            return;
        }
        auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (types == nullptr || name == nullptr) {
            dlg->reject();
            return;
        }
        shownFilter = types->currentText();
        // Entry 0 is the JPG filter, so the result reports nFilterIndex 1 and the typed "picture"
        // gets .jpg appended.
        types->setCurrentIndex(0);
        QTest::keyClicks(name, QStringLiteral("picture"));
        QTest::keyClick(name, Qt::Key_Return);
    };
    QTimer::singleShot(0, &context, drive);
    CFileDialog dlg(FALSE, L"*.jpg", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                    L"JPG File (*.jpg)|*.jpg|BMP File(*.bmp)|*.bmp||");
    dlg.GetOFN().nFilterIndex = 2;
    const std::wstring initial = W(dir.path());
    dlg.GetOFN().lpstrInitialDir = initial.c_str();
    const INT_PTR result = dlg.DoModal();
    AfxSetFileDialogChooser(previous);
    ASSERT_EQ(result, IDOK);
    // Qt appends the patterns in parentheses after each description, so the BMP entry's own
    // "(*.bmp)" appears twice. nFilterIndex 2 selected that entry.
    EXPECT_EQ(shownFilter, QStringLiteral("BMP File(*.bmp) (*.bmp)"));
    EXPECT_EQ(dlg.GetOFN().nFilterIndex, 1u);
    EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), W(dir.filePath("picture.jpg")));
}

TEST(Winui2FolderBrowser, ResultHasNoTrailingSeparatorAndCancelIsEmpty)
{
    QTemporaryDir dir;
    std::wstring answer;
    std::wstring startSeen;
    FolderChooser previous =
        AfxSetFolderChooser([&](HWND, const std::wstring&, const std::wstring& start, std::wstring& chosen) {
            startSeen = start;
            if (answer.empty()) return false;
            chosen = answer;
            return true;
        });
    // A trailing separator in the chooser's answer is dropped from the result.
    answer = W(dir.path()) + L"/";
    EXPECT_EQ(std::wstring(AfxBrowseForFolder(nullptr, L"Pick", W(dir.path()).c_str()).GetString()), W(dir.path()));
    EXPECT_EQ(startSeen, W(dir.path()));
    answer = L"/";
    // The root "/" keeps its only separator. A start folder that does not exist reaches the
    // chooser as an empty string.
    EXPECT_STREQ(AfxBrowseForFolder(nullptr, L"Pick", L"/does/not/exist").GetString(), L"/");
    EXPECT_TRUE(startSeen.empty());
    answer.clear();
    // An empty answer makes the chooser return false, which gives an empty result.
    EXPECT_TRUE(AfxBrowseForFolder(nullptr, L"Pick", nullptr).IsEmpty());
    AfxSetFolderChooser(previous);
}

// Calls look with the Qt file dialog once one is up, then cancels it; seen says whether one came up.
struct QtDialogWatch {
    explicit QtDialogWatch(std::function<void(QFileDialog*)> f) : look(std::move(f))
    {
        drive = [this] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dlg == nullptr) {
                QTimer::singleShot(10, &context, drive);
                return;
            }
            seen = true;
            look(dlg);
            dlg->reject();
        };
        QTimer::singleShot(0, &context, drive);
    }
    QObject context;
    bool seen = false;
    std::function<void(QFileDialog*)> look;
    std::function<void()> drive;
};

TEST(Winui2FolderBrowser, QtChooserStartsInTheGivenFolderElseInTheUsersHome)
{
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QTemporaryDir given;
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    // HOME and the current directory point at different temporary folders, so a start in the home
    // folder can be told from a start in the current one. Both are restored at the end.
    qputenv("HOME", home.path().toLocal8Bit());
    QDir::setCurrent(elsewhere.path());
    const FolderChooser previous = AfxSetFolderChooser({});
    struct Case {
        const char* what;
        std::wstring start;
        QString expected;
    };
    const Case cases[] = {
        {"no folder used before", L"", home.path()},
        {"a folder that is gone", L"/does/not/exist", home.path()},
        {"a folder given", W(given.path()), given.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        QtDialogWatch watch([&](QFileDialog* dlg) { shown = dlg->directory().absolutePath(); });
        // The watch always cancels, so the result is empty each time. What is checked is the
        // folder the dialog first showed.
        EXPECT_TRUE(AfxBrowseForFolder(nullptr, L"Pick", c.start.empty() ? nullptr : c.start.c_str()).IsEmpty());
        EXPECT_TRUE(watch.seen);
        EXPECT_EQ(shown, QDir(c.expected).absolutePath());
    }
    AfxSetFolderChooser(previous);
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
}

TEST(Winui2UiLanguage, StandardDialogsAndTheirQuestionSpeakTheChosenLanguage)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath("clip.avi"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Qt's own texts as its Chinese translation has them.
    struct Case {
        const wchar_t* locale;
        QString lookIn, save, cancel, exists;
    };
    const Case cases[] = {
        {L"zh_CN", QStringLiteral("查找范围："), QStringLiteral("保存(&S)"), QStringLiteral("取消"),
         QStringLiteral("clip.avi 已存在。")},
        {L"en", QStringLiteral("Look in:"), QStringLiteral("&Save"), QStringLiteral("Cancel"),
         QStringLiteral("clip.avi already exists.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.locale).toStdString());
        // The loop ends on English, so later dialogs are not left in Chinese.
        ASSERT_TRUE(AfxSetUiLanguage(c.locale));
        QString lookIn, save, cancel;
        {
            const FileDialogChooser previous = AfxSetFileDialogChooser({});
            QtDialogWatch watch([&](QFileDialog* dlg) {
                // These object names belong to Qt's own file dialog widgets. If they are not
                // found, the strings stay empty and the comparisons below fail.
                if (auto* label = dlg->findChild<QLabel*>(QStringLiteral("lookInLabel"))) lookIn = label->text();
                if (auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
                    if (QPushButton* b = box->button(QDialogButtonBox::Save)) save = b->text();
                    if (QPushButton* b = box->button(QDialogButtonBox::Cancel)) cancel = b->text();
                }
            });
            CFileDialog dlg(FALSE, L"avi", L"clip.avi", OFN_OVERWRITEPROMPT, L"AVI (*.avi)|*.avi||");
            EXPECT_EQ(dlg.DoModal(), IDCANCEL);
            AfxSetFileDialogChooser(previous);
            EXPECT_TRUE(watch.seen);
        }
        EXPECT_EQ(lookIn, c.lookIn);
        EXPECT_EQ(save, c.save);
        EXPECT_EQ(cancel, c.cancel);
        // The question about replacing a file is the dialog's own too.
        ChooserScript chooser;
        // The existing clip.avi triggers the replace question once, and the empty second answer
        // then cancels.
        chooser.answers = {W(existing.fileName()), L""};
        BoxScript boxes;
        CFileDialog dlg(FALSE, L"avi", nullptr, OFN_OVERWRITEPROMPT, L"AVI (*.avi)|*.avi||");
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_EQ(boxes.texts.size(), 1u);
        // Only the start of the text is compared, since the question goes on after the sentence
        // naming the file.
        EXPECT_TRUE(QString::fromStdWString(boxes.texts[0]).startsWith(c.exists)) << boxes.texts[0];
    }
}

// Runs the external pdfinfo tool and reads its "Pages: N" line. Returns -1 if the tool does not
// finish within 30 s or prints no such line.
int PdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    if (!p.waitForFinished(30000)) return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(Winui2Print, TwoPagesToAPdfFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("out.pdf");
    // Plays a user who picks printing to a PDF file at 600 dpi and presses OK by returning true.
    PrintDialogHandler previous = AfxSetPrintDialogHandler([&](HWND, PrintJobSetup& setup) {
        setup.bToFile = true;
        setup.outputFile = W(pdf);
        setup.nResolution = 600;
        return true;
    });
    CPrintDialog dlg(FALSE);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    HDC hdc = dlg.GetPrinterDC();
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 600);
    // A printable page is several inches wide at 600 dpi.
    EXPECT_GT(GetDeviceCaps(hdc, HORZRES), 6 * 600);
    // Portrait: the printable height exceeds the width.
    EXPECT_GT(GetDeviceCaps(hdc, VERTRES), GetDeviceCaps(hdc, HORZRES));

    DOCINFO di;
    di.lpszDocName = L"Print";
    ASSERT_GT(StartDoc(hdc, &di), 0);
    // A second StartDoc on a DC whose document is already open fails with SP_ERROR.
    EXPECT_EQ(StartDoc(hdc, &di), SP_ERROR);
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(StartPage(hdc), 0);
        RECT rc{487, 487, 3000, 1500};
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
        FillRect(hdc, &rc, brush);
        DeleteObject(brush);
        const std::wstring text = L"Page " + std::to_wstring(page);
        TextOut(hdc, 500, 2000, text.c_str(), static_cast<int>(text.size()));
        ASSERT_GT(EndPage(hdc), 0);
    }
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 2);

    // An aborted job leaves no file behind; a cancelled dialog makes no DC.
    const QString aborted = dir.filePath("aborted.pdf");
    PrintJobSetup setup;
    setup.bToFile = true;
    setup.outputFile = W(aborted);
    // CreatePrinterDC makes a printer DC straight from a setup, with no dialog involved.
    HDC h2 = CreatePrinterDC(setup);
    ASSERT_NE(h2, nullptr);
    ASSERT_GT(StartDoc(h2, &di), 0);
    ASSERT_GT(StartPage(h2), 0);
    EXPECT_GT(AbortDoc(h2), 0);
    DeleteDC(h2);
    EXPECT_FALSE(QFileInfo::exists(aborted));

    // A handler that returns false stands for the user cancelling; DoModal then gives IDCANCEL and
    // no DC.
    AfxSetPrintDialogHandler([](HWND, PrintJobSetup&) { return false; });
    CPrintDialog cancelled(FALSE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPrinterDC(), nullptr);
    AfxSetPrintDialogHandler(previous);
}

// A job printed to a file that already exists: the old file stays whole until the new one is
// complete, keeps its permissions when replaced, and is never removed by a job that fails.
TEST(Winui2Print, APdfOverAnOlderFileReplacesItWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("page.pdf");
    const QByteArray old("an older printout");
    auto contents = [&] {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Hidden files are listed too, so any leftover beside page.pdf, hidden or not, fails the
    // check.
    auto leftInFolder = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    enum class Ends { Aborted, DiskFull, Done };
    const struct Case {
        const char* what;
        Ends ends;
    } cases[] = {{"aborted", Ends::Aborted}, {"disk full", Ends::DiskFull}, {"done", Ends::Done}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
        }
        // The mode is set to 0640 before each job so the case can check that replacing keeps it.
        ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0640), 0);
        PrintJobSetup setup;
        setup.bToFile = true;
        setup.outputFile = W(pdf);
        HDC hdc = CreatePrinterDC(setup);
        ASSERT_NE(hdc, nullptr);
        DOCINFO di;
        di.lpszDocName = L"Print";
        ASSERT_GT(StartDoc(hdc, &di), 0);
        ASSERT_GT(StartPage(hdc), 0);
        TextOut(hdc, 100, 100, L"new page", 8);
        ASSERT_GT(EndPage(hdc), 0);
        // While the job runs the older file is untouched.
        EXPECT_EQ(contents(), old);
        if (c.ends == Ends::Aborted) {
            EXPECT_GT(AbortDoc(hdc), 0);
        } else if (c.ends == Ends::DiskFull) {
            // Limits written file size to the old contents' byte count while full exists, which is
            // only around EndDoc. The new PDF then cannot be written and EndDoc returns 0. Armed
            // must hold, or the case would not test a full disk.
            FileSizeLimit full(static_cast<rlim_t>(old.size()));
            ASSERT_TRUE(full.Armed());
            EXPECT_EQ(EndDoc(hdc), 0);
        } else {
            EXPECT_GT(EndDoc(hdc), 0);
        }
        DeleteDC(hdc);
        // Whatever the outcome, page.pdf is the only file left in the folder.
        EXPECT_EQ(leftInFolder(), QStringList{"page.pdf"});
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // A finished job replaces the file with a one-page PDF. An aborted or failed job leaves
        // the old bytes exactly as they were.
        if (c.ends == Ends::Done) {
            EXPECT_EQ(PdfPages(pdf), 1);
        } else {
            EXPECT_EQ(contents(), old);
        }
    }
}

TEST(Winui2Print, WithoutAPrinterTheJobAsksForAPdfFile)
{
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        GTEST_SKIP() << "a printer is installed here";
    }
    QTemporaryDir dir;
    ChooserScript script;
    // With no printer, the print dialog asks the file chooser for a name to save under, with
    // default extension pdf. "notes" becomes notes.pdf.
    script.answers = {W(dir.filePath("notes"))};
    CPrintDialog dlg(FALSE);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_FALSE(script.requests[0].bOpen);
    EXPECT_EQ(script.requests[0].defaultExt, L"pdf");
    EXPECT_TRUE(dlg.GetSetup().bToFile);
    EXPECT_EQ(dlg.GetSetup().outputFile, W(dir.filePath("notes.pdf")));
    HDC hdc = dlg.GetPrinterDC();
    ASSERT_NE(hdc, nullptr);
    DOCINFO di;
    ASSERT_GT(StartDoc(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    TextOut(hdc, 100, 100, L"x", 1);
    ASSERT_GT(EndPage(hdc), 0);
    ASSERT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    EXPECT_EQ(PdfPages(dir.filePath("notes.pdf")), 1);

    // Cancelling the file choice cancels the print dialog.
    ChooserScript cancel;
    // An empty answer cancels the file choice, so DoModal returns IDCANCEL and no DC is made.
    cancel.answers = {L""};
    CPrintDialog again(FALSE);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(again.GetPrinterDC(), nullptr);
}

}  // namespace
