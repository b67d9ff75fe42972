#pragma once
// Clicks on the rows of the curve tree as a user makes them, for the curve tests and the main
// window's tests.

#include <AppTestEnv.h>

#include "WndTree.h"
#include "win/ui/QtBridge.h"

// Clicks the row of an item, first clicking its group's header when the group is closed. FALSE
// when the tree has no row for the id.
inline bool ClickTreeItem(CWndTree& tree, int id)
{
    for (int pass = 0; pass < 2; ++pass) {
        PumpUiEvents();
        tree.GetWidget()->grab();  // lays the rows out
        for (const auto& group : tree.GetGroups()) {
            for (const auto& item : group) {
                if (item.id != id) continue;
                if (item.rect.bottom > item.rect.top) {
                    apptest::Click(tree, QPoint(item.rect.left + 40, (item.rect.top + item.rect.bottom) / 2));
                    return true;
                }
                const auto& header = group[0];
                apptest::Click(tree, QPoint(header.rect.left + 40, (header.rect.top + header.rect.bottom) / 2));
            }
        }
    }
    return false;
}
