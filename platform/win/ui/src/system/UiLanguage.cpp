// Qt's own texts (the file and folder dialogs, the print dialog) in the program's language, from the
// translations Qt installs with itself.

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <win/ui/App.h>

namespace {

QTranslator* g_qtTexts = nullptr;  // UI thread only

}  // namespace

BOOL AfxSetUiLanguage(LPCTSTR lpszLocale)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !AfxIsUiThread()) return FALSE;
    if (g_qtTexts != nullptr) {
        QCoreApplication::removeTranslator(g_qtTexts);
        delete g_qtTexts;
        g_qtTexts = nullptr;
    }
    const QLocale locale(QString::fromWCharArray(lpszLocale != nullptr ? lpszLocale : L""));
    // Qt's texts are English without a translation.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return TRUE;
    auto* texts = new QTranslator(app);
    if (!texts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return FALSE;
    }
    QCoreApplication::installTranslator(texts);
    g_qtTexts = texts;
    return TRUE;
}
