// The File page's list view: the two tab buttons' faces, Theme/btn_file_list_normal.jpg and
// Theme/btn_file_list_over.jpg. The button writes its text on them, white on the normal face and
// blue on the active one, so the normal face is dark, in the lists' grey.

#include <QColor>
#include <QString>

#include "ThemeGen.h"

namespace {

using namespace themegen;

bool DrawFileListImages(const QString& themeDir, const Colors&)
{
    const QColor back(255, 255, 255);
    const QColor accent(22, 111, 167);
    const QString th = themeDir + "/";
    bool ok = true;
    ok &= Save(GradientFace(104, 24, back, QColor(104, 104, 104), QColor(70, 70, 70), QColor(50, 50, 50), 0),
               th + "btn_file_list_normal.jpg", "JPG");
    ok &= Save(GradientFace(104, 24, back, QColor(232, 242, 250), QColor(190, 216, 236), accent, 0),
               th + "btn_file_list_over.jpg", "JPG");
    return ok;
}

}  // namespace

THEMEGEN_IMAGES("FileList", DrawFileListImages);
