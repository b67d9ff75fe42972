// Fonts and text: resolving LOGFONTs against installed fonts, drawing, wrapping and measuring text.

#include "gdi/GdiInternal.h"
#include "window/WindowCore.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>

namespace win::ui {

// The family comes from the application font when a QGuiApplication exists, and otherwise from
// SystemFaceName. Size, weight and italic are always forced, whatever the application font has.
QFont DefaultGuiFont()
{
    // The system's UI face at the size of the icon-title font (9 pt at 96 dpi).
    QFont f = QGuiApplication::instance() != nullptr ? QGuiApplication::font() : QFont(SystemFaceName());
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    return f;
}

QString SystemFaceName()
{
    // Without an application object, a fixed family name is used.
    if (QGuiApplication::instance() == nullptr) {
        return QStringLiteral("DejaVu Sans");
    }
    QFont f = QGuiApplication::font();
    // QFontInfo reports the family actually matched, not the one requested.
    return QFontInfo(f).family();
}

// The QFont is resolved on first use and cached on the GdiObj. Until a QGuiApplication exists, the
// stored font is returned unresolved and resolution is tried again on the next call. fontObj must
// not be null.
const QFont& QFontOf(GdiObj* fontObj)
{
    if (!fontObj->fontResolved && QGuiApplication::instance() != nullptr) {
        fontObj->font = QFontFromLogFont(fontObj->lf);
        fontObj->fontResolved = true;
    }
    return fontObj->font;
}

QFont FontOfDc(Dc* dc)
{
    // A null DC or a DC with no selected font uses the default GUI font.
    if (dc != nullptr && dc->font != nullptr) {
        return QFontOf(dc->font);
    }
    return DefaultGuiFont();
}

QFont QFontFromLogFont(const LOGFONT& lf)
{
    // Reads the face name up to LF_FACESIZE characters, stopping at a terminator if one comes
    // first. An empty or uninstalled face keeps the default family, and every other attribute
    // starts from DefaultGuiFont.
    QString face = QString::fromWCharArray(lf.lfFaceName, static_cast<int>(wcsnlen(lf.lfFaceName, LF_FACESIZE)));
    QFont f = DefaultGuiFont();
    if (!face.isEmpty() && QFontDatabase().hasFamily(face)) {
        f.setFamily(face);
    }
    // Weight 0 means FW_NORMAL. For example, 400 maps to 50, 700 to 87 and 100 to 12, while 900
    // computes to 111 and is clamped to 99.
    const int weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    // Windows weights 100..900 map onto Qt's 0..99 scale.
    f.setWeight(std::clamp(weight <= 400 ? weight * 50 / 400 : 50 + (weight - 400) * 37 / 300, 0, 99));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    // A negative height is the em size in pixels. A height of 0 keeps the default pixel size.
    if (lf.lfHeight < 0) {
        f.setPixelSize(-lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height (ascent + descent): scale the em size to fit it.
        f.setPixelSize(lf.lfHeight);
        // The size only shrinks. For example, lfHeight 16 with a measured cell of 19 becomes 16 *
        // 16 / 19 = 13 pixels. A cell already within the height is kept.
        const int cell = QFontMetrics(f).height();
        if (cell > lf.lfHeight) {
            f.setPixelSize(std::max(1, lf.lfHeight * lf.lfHeight / cell));
        }
    }
    // Other quality values leave Qt's default style strategy.
    if (lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY) {
        f.setStyleStrategy(QFont::PreferAntialias);
    }
    return f;
}

}  // namespace win::ui

using namespace win::ui;

// ---- text ----
namespace {

// A negative count means a null-terminated string. A null pointer gives an empty string.
QString TextOf(LPCWSTR s, int c)
{
    if (s == nullptr) return QString();
    if (c < 0) return QString::fromWCharArray(s);
    return QString::fromWCharArray(s, c);
}

// top is the top of the line box. drawText places text by its baseline, so the ascent is added. In
// OPAQUE mode, the advance-by-height box is filled with the background colour first.
void DrawTextLine(Dc* dc, QPainter* p, const QFont& font, int x, int top, const QString& line)
{
    QFontMetrics fm(font);
    if (dc->bkMode == OPAQUE) {
        p->fillRect(QRect(x, top, fm.horizontalAdvance(line), fm.height()), ToQColor(dc->bk));
    }
    p->setFont(font);
    p->setPen(ToQColor(dc->text));
    p->drawText(QPoint(x, top + fm.ascent()), line);
}

}  // namespace

// textAlign is masked into its horizontal and vertical fields. TA_LEFT and TA_TOP leave x and y
// unchanged. For example, TA_CENTER with a 40-pixel-wide text moves x left by 20, and TA_BASELINE
// moves y up by the ascent so that y becomes the line's top.
BOOL TextOut(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    const QString text = TextOf(lpString, c);
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    const UINT horz = dc->textAlign & 6;
    const UINT vert = dc->textAlign & 24;
    if (horz == TA_CENTER)
        x -= w / 2;
    else if (horz == TA_RIGHT)
        x -= w;
    if (vert == TA_BASELINE)
        y -= fm.ascent();
    else if (vert == TA_BOTTOM)
        y -= fm.height();
    DrawTextLine(dc, p, font, x, y, text);
    return TRUE;
}

// With ETO_OPAQUE, the normalized rectangle (right and bottom exclusive) is filled with the
// background colour before any text check. A call with no string therefore still fills it.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT*)
{
    Dc* dc = LookupDc(hdc);
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return FALSE;
    if (lprect != nullptr && (options & ETO_OPAQUE)) {
        QRect r(QPoint(std::min(lprect->left, lprect->right), std::min(lprect->top, lprect->bottom)),
                QPoint(std::max(lprect->left, lprect->right) - 1, std::max(lprect->top, lprect->bottom) - 1));
        if (r.isValid()) p->fillRect(r, ToQColor(dc->bk));
    }
    if (lpString == nullptr || c == 0) return TRUE;
    // ETO_CLIPPED intersects the painter's existing clip with the rectangle.
    if (lprect != nullptr && (options & ETO_CLIPPED)) {
        p->setClipRect(QRect(lprect->left, lprect->top, lprect->right - lprect->left, lprect->bottom - lprect->top),
                       Qt::IntersectClip);
    }
    // The background mode is switched to TRANSPARENT only while drawing, so DrawTextLine does not
    // paint a second box. It is restored afterwards.
    const int savedMode = dc->bkMode;
    if (options & ETO_OPAQUE) dc->bkMode = TRANSPARENT;  // the rectangle already holds the background
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    const QString text = TextOf(lpString, static_cast<int>(c));
    const UINT horz = dc->textAlign & 6;
    const UINT vert = dc->textAlign & 24;
    if (horz == TA_CENTER)
        x -= fm.horizontalAdvance(text) / 2;
    else if (horz == TA_RIGHT)
        x -= fm.horizontalAdvance(text);
    if (vert == TA_BASELINE)
        y -= fm.ascent();
    else if (vert == TA_BOTTOM)
        y -= fm.height();
    DrawTextLine(dc, p, font, x, y, text);
    dc->bkMode = savedMode;
    return TRUE;
}

namespace {

// Splits a paragraph into lines no wider than width, breaking at spaces; a word wider than the
// line is broken only for edit-control layout: after a path separator where one fits, else between
// characters.
QStringList WrapParagraph(const QString& para, const QFontMetrics& fm, int width, bool breakWords)
{
    // An empty paragraph still yields one empty line, so blank lines keep their height in
    // DrawText.
    QStringList lines;
    if (para.isEmpty()) {
        lines << QString();
        return lines;
    }
    QString line;
    int i = 0;
    const int n = para.size();
    // Each pass takes one word (i..j) and the spaces after it (j..k). The spaces stay part of the
    // line and count toward the width of the next word's candidate.
    while (i < n) {
        int j = i;
        while (j < n && para[j] != QLatin1Char(' '))
            ++j;
        int k = j;
        while (k < n && para[k] == QLatin1Char(' '))
            ++k;
        const QString word = para.mid(i, j - i);
        const QString spaces = para.mid(j, k - j);
        const QString candidate = line + word;
        // When the word does not fit after existing text, the line is flushed and the same word is
        // retried with i unchanged, now on an empty line.
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line.clear();
            continue;  // place the word on the new line
        }
        // An overlong word on an empty line is chopped only when breakWords is set. Otherwise it
        // takes the else branch and is placed whole, wider than width.
        if (line.isEmpty() && fm.horizontalAdvance(word) > width && breakWords) {
            QString rest = word;
            while (rest.size() > 1 && fm.horizontalAdvance(rest) > width) {
                // fits is the longest prefix within width, but at least one character even when
                // that character alone is wider.
                int fits = 1;
                while (fits < rest.size() && fm.horizontalAdvance(rest.left(fits + 1)) <= width)
                    ++fits;
                // A path breaks after one of its separators, so no folder name is split.
                int cut = fits;
                // k stops above 1, so a separator in the first position never produces an empty
                // cut. For example, if "C:\dir\fi" fits, the cut falls after the second backslash,
                // leaving "C:\dir\".
                for (int k = fits; k > 1; --k) {
                    if (rest[k - 1] == QLatin1Char('/') || rest[k - 1] == QLatin1Char('\\')) {
                        cut = k;
                        break;
                    }
                }
                lines << rest.left(cut);
                rest = rest.mid(cut);
            }
            // The final piece, which fits or is a single character, starts the current line
            // together with its spaces.
            line = rest + spaces;
        } else {
            line = candidate + spaces;
        }
        i = k;
    }
    if (!line.isEmpty()) {
        // Trailing spaces do not count toward the line.
        while (line.size() > 1 && line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines << line;
    }
    for (QString& l : lines) {
        while (l.size() > 1 && l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    }
    return lines;
}

// Each '&' is dropped and the next character is kept as it is. "&&" gives "&", "&File" gives
// "File", and a trailing lone '&' disappears.
QString StripPrefix(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size()) {
                out += s[++i];
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

QString ExpandTabs(const QString& s)
{
    QString out;
    for (QChar ch : s) {
        if (ch == QLatin1Char('\t')) {
            // Tab stops fall every 8 characters of output produced so far. For example, "ab\t"
            // adds 6 spaces to reach 8.
            const int spaces = 8 - (out.size() % 8);
            out += QString(spaces, QLatin1Char(' '));
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    Dc* dc = LookupDc(hdc);
    if (dc == nullptr || lprc == nullptr) return 0;
    // Prefix stripping runs before tab expansion, so an '&' before a tab removes the tab.
    QString text = TextOf(lpchText, cchText);
    if (!(format & DT_NOPREFIX)) text = StripPrefix(text);
    if (format & DT_EXPANDTABS) text = ExpandTabs(text);
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    const int width = lprc->right - lprc->left;
    QStringList lines;
    // In single-line mode, CRs are removed and each LF becomes a space.
    if (format & DT_SINGLELINE) {
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << text;
    } else {
        // CRLF and lone CR both become LF before splitting, and each paragraph is wrapped on its
        // own. The width passed to WrapParagraph is at least 1.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList paras = text.split(QLatin1Char('\n'));
        for (const QString& para : paras) {
            if (format & DT_WORDBREAK) {
                lines << WrapParagraph(para, fm, std::max(width, 1), (format & DT_EDITCONTROL) != 0);
            } else {
                lines << para;
            }
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        // A path keeps its start and its file name, other texts their start.
        const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        for (QString& l : lines)
            l = fm.elidedText(l, mode, std::max(width, 0));
    }
    // The text height is the line count times fm.height(), with no extra leading between lines.
    const int lineHeight = fm.height();
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    int maxWidth = 0;
    for (const QString& l : lines)
        maxWidth = std::max(maxWidth, fm.horizontalAdvance(l));

    // Only right and bottom are changed; left and top stay. No painter is needed on this path.
    if (format & DT_CALCRECT) {
        // The rectangle grows or shrinks to the text; nothing is drawn.
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || maxWidth > width) {
            lprc->right = lprc->left + maxWidth;
        } else {
            lprc->right = lprc->left + maxWidth;
        }
        lprc->bottom = lprc->top + textHeight;
        return textHeight;
    }
    QPainter* p = PreparePainter(dc);
    if (p == nullptr) return 0;
    int y = lprc->top;
    // Vertical placement applies only to single-line text. Multi-line text always starts at the
    // top.
    if (format & DT_SINGLELINE) {
        const int h = lprc->bottom - lprc->top;
        if (format & DT_VCENTER)
            y = lprc->top + (h - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = lprc->bottom - lineHeight;
    }
    if (!(format & DT_NOCLIP)) {
        p->setClipRect(QRect(lprc->left, lprc->top, width, lprc->bottom - lprc->top), Qt::IntersectClip);
    }
    const int firstTop = y;
    for (const QString& l : lines) {
        const int lw = fm.horizontalAdvance(l);
        int x = lprc->left;
        // The offset is computed per line and goes negative when a line is wider than the
        // rectangle.
        if (format & DT_CENTER)
            x = lprc->left + (width - lw) / 2;
        else if (format & DT_RIGHT)
            x = lprc->right - lw;
        DrawTextLine(dc, p, font, x, y, l);
        y += lineHeight;
    }
    // Returns the bottom of the text relative to top. For example, top 0, bottom 30, line height
    // 14 and DT_VCENTER place y at 8 and return 22.
    if (format & (DT_VCENTER | DT_BOTTOM)) {
        return firstTop - lprc->top + textHeight;
    }
    return textHeight;
}

// Measures the text as one line from font metrics alone, with no painter. A null or unknown DC
// measures with the default font.
BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl)
{
    if (psizl == nullptr) return FALSE;
    Dc* dc = LookupDc(hdc);
    QFontMetrics fm(FontOfDc(dc));
    const QString text = TextOf(lpString, c);
    psizl->cx = fm.horizontalAdvance(text);
    psizl->cy = fm.height();
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* lptm)
{
    if (lptm == nullptr) return FALSE;
    Dc* dc = LookupDc(hdc);
    const QFont font = FontOfDc(dc);
    QFontMetrics fm(font);
    lptm->tmHeight = fm.height();
    lptm->tmAscent = fm.ascent();
    lptm->tmDescent = fm.descent();
    // Internal leading is the cell height minus the em pixel size, never below 0.
    lptm->tmInternalLeading = std::max(0, fm.height() - font.pixelSize());
    lptm->tmExternalLeading = fm.leading();
    lptm->tmAveCharWidth = fm.averageCharWidth();
    lptm->tmMaxCharWidth = fm.maxWidth();
    // Only FW_BOLD or FW_NORMAL is reported, following QFont::bold(). TEXTMETRIC fields not set
    // here are left as they are.
    lptm->tmWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    return TRUE;
}
