// The print dialog and printer device contexts on QPrinter: a chosen printer, or a PDF file when no
// printer is installed. Drawing on a printer DC goes through the same GDI layer as the screen.

#include <QBuffer>
#include <QByteArray>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>
#include <mutex>
#include <string_view>

#include "gdi/GdiInternal.h"
#include "commctrl/ControlSupport.h"
#include <win/cstring.h>
#include <win/files.h>
#include <win/ui/CommDlg.h>

using namespace win::ui;

namespace {

// Turns print-dialog choices into a printer device context and runs print jobs on it.
// CPrintDialog::DoModal asks the installed handler, or DefaultPrintDialog when none is set, for a
// PrintJobSetup. CreatePrinterDC then wraps a PrinterDevice in a Dc whose deviceCaps answers
// metric queries from the printer's page layout. Calls must come in the order StartDoc,
// StartPage/EndPage pairs, then EndDoc or AbortDoc, and the started and pageOpen flags reject
// calls out of that order. When an output file is set, drawing goes to an in-memory QPdfWriter
// instead of the QPrinter.
std::mutex g_printMutex;
PrintDialogHandler g_printHandler;

// The started flag is true from a successful StartDoc until EndDoc or AbortDoc, and pageOpen is
// true from StartPage until EndPage. The pages field lets StartPage tell the first page, which
// needs no newPage, from later ones.
struct PrinterDevice {
    QPrinter printer{QPrinter::HighResolution};
    bool started = false;
    bool pageOpen = false;
    int pages = 0;
    // A PDF file is drawn in memory, on the printer's page layout, and saved whole by EndDoc: a
    // failed or aborted job leaves an older file of that name as it was.
    QString outputFile;
    QByteArray pdfBytes;
    std::unique_ptr<QBuffer> pdfBuffer;
    std::unique_ptr<QPdfWriter> pdf;

    // The painter begins on this device and newPage goes to it as well, so within one job both
    // always reach the PDF writer or both reach the printer.
    QPagedPaintDevice& Target() { return pdf ? static_cast<QPagedPaintDevice&>(*pdf) : printer; }
    // The writer goes first because it writes into pdfBuffer, which in turn writes into pdfBytes.
    void DropPdf()
    {
        pdf.reset();
        pdfBuffer.reset();
        pdfBytes.clear();
    }
};

// A Dc counts as a printer DC only when deviceCaps is set, as CreatePrinterDC does. Any other DC
// gives null, so the job calls fail rather than cast a foreign device.
PrinterDevice* DeviceOf(Dc* dc)
{
    return dc != nullptr && dc->deviceCaps ? static_cast<PrinterDevice*>(dc->device.get()) : nullptr;
}

bool DefaultPrintDialog(HWND hOwner, PrintJobSetup& setup)
{
    // With at least one installed printer the system dialog is shown, with the print-to-file,
    // selection and page-range options turned off. bToFile still follows the printer's output
    // format.
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dlg(&printer, WidgetFromHwnd(hOwner));
        dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
        if (dlg.exec() != QDialog::Accepted) return false;
        setup.bToFile = printer.outputFormat() == QPrinter::PdfFormat;
        setup.printerName = printer.printerName().toStdWString();
        setup.outputFile = printer.outputFileName().toStdWString();
        setup.nCopies = printer.copyCount();
        return true;
    }
    // No printer: the job becomes a PDF file the user names.
    CFileDialog save(FALSE, L"pdf", L"Print.pdf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"PDF (*.pdf)|*.pdf||",
                     CWnd::FromHandle(hOwner));
    // On cancel the function returns false and setup keeps its default fields.
    if (save.DoModal() != IDOK) return false;
    setup.bToFile = true;
    setup.outputFile = save.GetPathName().GetString();
    return true;
}

}  // namespace

// Swaps the handler under the lock and returns the previous one. An empty handler makes DoModal
// fall back to DefaultPrintDialog.
PrintDialogHandler AfxSetPrintDialogHandler(PrintDialogHandler handler)
{
    std::lock_guard lock(g_printMutex);
    return std::exchange(g_printHandler, std::move(handler));
}

HDC CreatePrinterDC(const PrintJobSetup& setup)
{
    // dc->device keeps the PrinterDevice alive. The deviceCaps lambda captures only the raw
    // pointer, which stays valid as long as the Dc holds the device.
    auto device = std::make_shared<PrinterDevice>();
    QPrinter& printer = device->printer;
    if (setup.bToFile) {
        if (setup.outputFile.empty()) return nullptr;
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A resolution of zero or below becomes 600 dpi.
        printer.setResolution(setup.nResolution > 0 ? setup.nResolution : 600);
        device->outputFile = QString::fromStdWString(setup.outputFile);
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdWString(setup.printerName));
        // An unknown printer name returns null before any Dc is made.
        if (info.isNull()) return nullptr;
        printer.setPrinterName(info.printerName());
    }
    // The copy count is clamped to at least one, so 0 or a negative value prints one copy.
    printer.setCopyCount(std::max(1, setup.nCopies));
    printer.setFullPage(false);
    Dc* dc = NewDc();
    dc->kind = Dc::Kind::Paint;
    // With setFullPage(false) the paint rect excludes the margins, and the rect is moved to origin
    // 0,0 so drawing coordinates start at the printable corner.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    dc->paintRect = QRect(0, 0, page.width(), page.height());
    PrinterDevice* raw = device.get();
    dc->device = device;
    // The rect and size are recomputed on every query, so later layout or resolution changes show
    // up. Millimetre sizes are truncated, and any unlisted index returns 0.
    dc->deviceCaps = [raw](int index) -> int {
        const QRect r = raw->printer.pageLayout().paintRectPixels(raw->printer.resolution());
        const QSizeF mm = raw->printer.pageLayout().paintRect(QPageLayout::Millimeter).size();
        switch (index) {
        case HORZRES:
            return r.width();
        case VERTRES:
            return r.height();
        case LOGPIXELSX:
        case LOGPIXELSY:
            return raw->printer.resolution();
        case HORZSIZE:
            return static_cast<int>(mm.width());
        case VERTSIZE:
            return static_cast<int>(mm.height());
        case BITSPIXEL:
            return 24;
        case PLANES:
            return 1;
        default:
            return 0;
        }
    };
    return reinterpret_cast<HDC>(dc);
}

int StartDoc(HDC hdc, const DOCINFO* lpdi)
{
    Dc* dc = LookupDc(hdc);
    PrinterDevice* dev = DeviceOf(dc);
    if (dev == nullptr || dev->started) return SP_ERROR;
    if (lpdi != nullptr && lpdi->lpszDocName != nullptr)
        dev->printer.setDocName(QString::fromWCharArray(lpdi->lpszDocName));
    // A non-empty lpszOutput switches even a printer chosen in the dialog to a PDF file of that
    // name.
    if (lpdi != nullptr && lpdi->lpszOutput != nullptr && *lpdi->lpszOutput != L'\0') {
        dev->printer.setOutputFormat(QPrinter::PdfFormat);
        dev->outputFile = QString::fromWCharArray(lpdi->lpszOutput);
    }
    if (!dev->outputFile.isEmpty()) {
        // Any buffer left from an earlier job is dropped first. The writer copies the printer's
        // layout and resolution so that pixel sizes from deviceCaps match the PDF pages.
        dev->DropPdf();
        dev->pdfBuffer = std::make_unique<QBuffer>(&dev->pdfBytes);
        dev->pdfBuffer->open(QIODevice::WriteOnly);
        dev->pdf = std::make_unique<QPdfWriter>(dev->pdfBuffer.get());
        dev->pdf->setPageLayout(dev->printer.pageLayout());
        dev->pdf->setResolution(dev->printer.resolution());
        dev->pdf->setTitle(dev->printer.docName());
        dev->pdf->setCreator(dev->printer.creator());
    }
    dc->painter = std::make_unique<QPainter>();
    // When begin fails, started stays false, so StartDoc can be called again.
    if (!dc->painter->begin(&dev->Target())) {
        dc->painter.reset();
        dev->DropPdf();
        return SP_ERROR;
    }
    dev->started = true;
    dev->pages = 0;
    return 1;
}

int StartPage(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    PrinterDevice* dev = DeviceOf(dc);
    if (dev == nullptr || !dev->started || dev->pageOpen) return 0;
    // QPrinter starts on its first page; every later page is a new one.
    if (dev->pages > 0 && !dev->Target().newPage()) return 0;
    // When newPage fails, the function returns before this point, so pageOpen stays false and the
    // page is not counted.
    dev->pageOpen = true;
    ++dev->pages;
    return 1;
}

// Only the flag changes here. The page break itself happens in the next StartPage's newPage.
int EndPage(HDC hdc)
{
    PrinterDevice* dev = DeviceOf(LookupDc(hdc));
    if (dev == nullptr || !dev->pageOpen) return 0;
    dev->pageOpen = false;
    return 1;
}

int EndDoc(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    PrinterDevice* dev = DeviceOf(dc);
    if (dev == nullptr || !dev->started) return 0;
    // The flags are cleared before ending, so even a failed end leaves the DC ready for another
    // StartDoc.
    dev->pageOpen = false;
    dev->started = false;
    bool ok = dc->painter && dc->painter->end();
    dc->painter.reset();
    // The writer is reset before saving so that it finishes writing the PDF into pdfBytes. The
    // file is written only when the painter ended successfully.
    if (dev->pdf) {
        dev->pdf.reset();
        ok = ok && winbase::SaveDocument(
                       winbase::WideToUtf8(dev->outputFile.toStdWString()),
                       std::string_view(dev->pdfBytes.constData(), static_cast<size_t>(dev->pdfBytes.size())));
        dev->DropPdf();
    }
    return ok ? 1 : 0;
}

int AbortDoc(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    PrinterDevice* dev = DeviceOf(dc);
    if (dev == nullptr) return 0;
    if (dev->started) {
        // Only a printer job is aborted on the QPrinter. A PDF job just discards its buffer.
        if (!dev->pdf) dev->printer.abort();
        if (dc->painter && dc->painter->isActive()) dc->painter->end();
        dc->painter.reset();
        dev->started = false;
        dev->pageOpen = false;
    }
    // Nothing of the PDF reached the disk: an older file of its name stays.
    dev->DropPdf();
    return 1;
}

CPrintDialog::CPrintDialog(BOOL, DWORD dwFlags, CWnd* pParentWnd) : m_dwFlags(dwFlags), m_pParentWnd(pParentWnd) {}

// The handler is copied under the lock and called outside it, so a handler may call
// AfxSetPrintDialogHandler without deadlocking. If the handler accepts but CreatePrinterDC fails,
// the result is still IDCANCEL.
INT_PTR CPrintDialog::DoModal()
{
    PrintDialogHandler handler;
    {
        std::lock_guard lock(g_printMutex);
        handler = g_printHandler;
    }
    if (!handler) handler = &DefaultPrintDialog;
    PrintJobSetup setup;
    if (!handler(m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr, setup)) return IDCANCEL;
    m_setup = setup;
    m_hDC = CreatePrinterDC(m_setup);
    return m_hDC != nullptr ? IDOK : IDCANCEL;
}

CString CPrintDialog::GetDeviceName() const { return CString(m_setup.bToFile ? L"PDF" : m_setup.printerName.c_str()); }
