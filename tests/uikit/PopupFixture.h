/*
 * Supplies the popup tests with a registered dialog template, a CDlgPopupBase subclass that counts
 * cancels and content draws, and a temporary theme folder with chosen colours.
 * RegisterPopupTemplate has to run before a CSamplePopup is made, since the popup is built from
 * IDD_UIKIT_POPUP. DDX_Control ties the template's OK and Cancel buttons to the popup's two text
 * buttons, and OnInitDialog then sets the caption, clears their images and lays them out along the
 * bottom. ThemeFolder puts the shipped Default theme's JPEG images next to a color_config.ini
 * built from the caller's lines, and holds a CPathManager on that folder while it lives.
 */
#pragma once
// A sample popup on CDlgPopupBase (caption, a label, an edit box, OK and Cancel with the theme's
// button skin) and a theme folder of its own with chosen colours, for the popup tests.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "DialogBase.h"
#include "DrawFuncs.h"
#include "PathManager.h"
#include "UikitTestUtil.h"

inline constexpr UINT IDD_UIKIT_POPUP = 9300;
inline constexpr int IDC_POPUP_LABEL = 1301;
inline constexpr int IDC_POPUP_EDIT = 1302;

inline void RegisterPopupTemplate()
{
    // The static flag makes every later call return at once, so the template is registered once
    // per test program.
    static bool done = false;
    if (done) return;
    done = true;
    DLGTEMPLATEDEF t;
    t.nID = IDD_UIKIT_POPUP;
    t.dwStyle = WS_POPUP | DS_SETFONT;
    t.x = 40;
    t.y = 40;
    t.cx = 210;
    t.cy = 150;
    t.lpszCaption = L"";
    t.controls = {
        {L"STATIC", IDC_POPUP_LABEL, L"Channel name:", 10, 30, 60, 10, SS_LEFT},
        {L"EDIT", IDC_POPUP_EDIT, L"Front camera", 74, 28, 120, 13, WS_TABSTOP | WS_BORDER},
        {L"BUTTON", IDOK, L"OK", 40, 120, 50, 16, WS_TABSTOP | BS_DEFPUSHBUTTON},
        {L"BUTTON", IDCANCEL, L"Cancel", 110, 120, 50, 16, WS_TABSTOP},
    };
    RegisterDialogTemplate(t);
}

class CSamplePopup : public CDlgPopupBase {
public:
    explicit CSamplePopup(const wchar_t* caption = L"Export settings")
        : CDlgPopupBase(IDD_UIKIT_POPUP, nullptr), m_strCaption(caption)
    {
    }
    CCxTextButton m_btnOK;
    CCxTextButton m_btnCancel;
    CString m_strCaption;
    int m_nCancels = 0;
    int m_nContentDraws = 0;
    // Lets a test see which window the base class's shadow is attached to.
    HWND ShadowParent() const { return m_shadow.GetParentHwnd(); }

    BOOL OnInitDialog() override
    {
        CDlgPopupBase::OnInitDialog();
        SetTitle(m_strCaption);
        // Null paths: for CCxButton, a null normal image means the theme's default button images,
        // as the SetImages table in buttons.cpp checks.
        m_btnOK.SetImages(nullptr, nullptr);
        m_btnCancel.SetImages(nullptr, nullptr);
        ArrangeBottomButtons(this, 2, &m_btnOK, &m_btnCancel);
        return TRUE;
    }
    // The base OnCancel is not called, so a cancel is only counted and the test decides what
    // happens next.
    void OnCancel() override { ++m_nCancels; }
    void OnDrawContent(HDC hDC) override
    {
        ++m_nContentDraws;
        CDlgPopupBase::OnDrawContent(hDC);
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDlgPopupBase::DoDataExchange(pDX);
        DDX_Control(pDX, IDOK, m_btnOK);
        DDX_Control(pDX, IDCANCEL, m_btnCancel);
    }
};

// A program folder of its own: the shipped Default theme's images with colours the test chooses.
class ThemeFolder {
public:
    explicit ThemeFolder(const QString& colours)
    {
        const QString style = m_dir.filePath(QStringLiteral("Theme/Default"));
        QDir().mkpath(style);
        // ProgramDir ends in a slash, so this is the Theme/Default folder that the build lays out
        // next to the test binary.
        const QDir shipped(ProgramDir() + QStringLiteral("Theme/Default"));
        for (const QString& name : shipped.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            QFile::copy(shipped.filePath(name), QDir(style).filePath(name));
        }
        QFile ini(QDir(style).filePath(QStringLiteral("color_config.ini")));
        if (ini.open(QIODevice::WriteOnly)) {
            // The caller's text follows the section header directly, so it must be key=value
            // lines, each ending in a newline.
            ini.write(QStringLiteral("[COLOR]\n").toUtf8() + colours.toUtf8());
            ini.close();
        }
        // Made last, once the images and the ini are in place.
        m_store = std::make_unique<CPathManager>(W(m_dir.path()).c_str());
    }
    CPathManager& Store() { return *m_store; }

private:
    // Declared before m_store, so m_store is destroyed first and the path manager is gone before
    // the temporary folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<CPathManager> m_store;  // current while the folder lives
};
