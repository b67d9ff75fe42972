// Alarm-type popup: the rows the language file names, the mask shown and the mask returned.

#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <map>

#include "DlgAlarmType.h"
#include "Language.h"
#include "Shots.h"
#include "filetype_env.h"

using filepage::Env;

namespace {

// Runs the popup modally with the mask; inside its loop `act` works on it, then OK is clicked (or,
// with bCancel, the window closed). Returns the result and the mask.
std::pair<INT_PTR, int> RunPopup(int mask, const std::function<void(CDlgAlarmType&)>& act, bool bCancel = false)
{
    CDlgAlarmType dlg;
    dlg.SetMask(mask);
    QTimer::singleShot(0, [&] {
        act(dlg);
        if (bCancel) {
            dlg.SendMessage(WM_CLOSE);
            return;
        }
        CWnd* ok = dlg.GetDlgItem(IDOK);
        CRect rc;
        ok->GetClientRect(&rc);
        filepage::Click(*ok, QPoint(rc.Width() / 2, rc.Height() / 2));
    });
    const INT_PTR result = dlg.DoModal();
    return {result, dlg.GetMask()};
}

std::map<DWORD_PTR, HTREEITEM> Rows(CDlgAlarmType& dlg)
{
    std::map<DWORD_PTR, HTREEITEM> rows;
    CDGTreeCtrl& tree = dlg.GetTree();
    HTREEITEM root = tree.GetRootItem();
    for (HTREEITEM h = tree.GetChildItem(root); h != nullptr; h = tree.GetNextSiblingItem(h))
        rows[tree.GetItemData(h)] = h;
    return rows;
}

int NamedTypes()
{
    int mask = 0;
    for (int i = 1; i <= 31; ++i) {
        if (!LangString(40000 + i).IsEmpty()) mask |= 1 << i;
    }
    return mask;
}

}  // namespace

TEST(AlarmTypePopup, RowsAndResults)
{
    Env env;
    // Every type is named in the program's files; one left out here gets no row.
    std::ifstream in(KORVANE_SOURCE_DIR "/res/language/english", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t gap = text.find("\n40020=");
    ASSERT_NE(gap, std::string::npos);
    text.erase(gap + 1, text.find('\n', gap + 1) - gap);
    const QString lang = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")) + "/english-gap";
    std::ofstream(lang.toStdString(), std::ios::binary) << text;
    ASSERT_TRUE(CLanguage::GetInstance()->SetFile(CString(lang.toStdWString().c_str())));
    const int named = NamedTypes();
    ASSERT_EQ(named, static_cast<int>(0xFFFFFFFEu & ~(1u << 20)));

    // Opened with -1: every named type checked, the generic row without a box; OK gives -1.
    auto r = RunPopup(-1, [&](CDlgAlarmType& dlg) {
        CDGTreeCtrl& tree = dlg.GetTree();
        const auto rows = Rows(dlg);
        EXPECT_EQ(rows.size(), 1u + static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(named))));
        EXPECT_EQ(tree.GetStateImage(rows.at(1)), 0u);
        EXPECT_EQ(tree.GetItemText(rows.at(1)), LangString(40000));
        for (const auto& [data, h] : rows) {
            if (data != 1) {
                EXPECT_EQ(tree.GetStateImage(h), 3u) << data;
            }
        }
        EXPECT_EQ(tree.GetStateImage(tree.GetRootItem()), 3u);
        CString title;
        dlg.GetWindowText(title);
        EXPECT_EQ(title, LangString(10018));
        WriteShot(dlg.GetWidget(), "filetype_alarm_type_popup.png");
    });
    EXPECT_EQ(r.first, IDOK);
    EXPECT_EQ(r.second, -1);

    // One type unchecked: bit 0 and every other named type.
    r = RunPopup(-1, [&](CDlgAlarmType& dlg) {
        dlg.GetTree().SetCheckState(Rows(dlg).at(1u << 5), INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
        EXPECT_EQ(dlg.GetTree().GetStateImage(dlg.GetTree().GetRootItem()), 2u);
    });
    EXPECT_EQ(r.second, 1 | (named & ~(1 << 5)));

    // Opened with a mask: its types checked; the root unchecked unchecks them all; OK gives 1.
    r = RunPopup(1 | (1 << 2) | (1 << 3), [&](CDlgAlarmType& dlg) {
        const auto rows = Rows(dlg);
        EXPECT_EQ(dlg.GetTree().GetStateImage(rows.at(1u << 2)), 3u);
        EXPECT_EQ(dlg.GetTree().GetStateImage(rows.at(1u << 4)), 1u);
        dlg.GetTree().SetCheckState(dlg.GetTree().GetRootItem(), INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK);
    });
    EXPECT_EQ(r.second, 1);

    // Closed without OK: not IDOK, the caller keeps its mask.
    r = RunPopup(
        6, [](CDlgAlarmType&) {}, true);
    EXPECT_NE(r.first, IDOK);
}
