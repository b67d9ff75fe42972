// Which glyph the title bar's maximise button shows.
#pragma once

#include <QImage>
#include <QWidget>

#include "win/ui/Wnd.h"

// The maximise button as drawn: the restore glyph's front square crosses the middle of the button,
// which the maximise glyph's single square leaves empty.
inline bool ShowsRestoreGlyph(CWnd& button)
{
    const QImage img = button.GetWidget()->grab().toImage();
    if (img.width() < 14 || img.height() < 14) return false;
    const int background = qGray(img.pixel(7, 1));
    return qGray(img.pixel(6, 5)) < background - 60 && qGray(img.pixel(8, 8)) < background - 60;
}
