// Date/time pickers, progress bars and the rich-edit text box.

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "gdi/GdiInternal.h"
#include "commctrl/ControlSupport.h"
#include <win/ui/CommCtrl.h>

#include <algorithm>

namespace win::ui {
namespace {

// ---- date and time pickers ----

// The text of a picker is a row of fields. A click chooses the field under the pointer; digits typed
// into a field replace it as a whole (two digits, four for a year, three for milliseconds; one more
// starts it again), and are shown as typed. They are checked against the field's range, and the
// picker's, only when the field is left (another field chosen, any other key, the focus gone, the
// value read), so a value is never corrected halfway through its digits.
class PickerEdit : public QDateTimeEdit {
public:
    // The filter on the line edit routes mouse presses and releases through eventFilter, which
    // chooses whole fields.
    explicit PickerEdit(QWidget* parent) : QDateTimeEdit(parent) { lineEdit()->installEventFilter(this); }

    // Puts the digits typed into the field into the value, corrected into the ranges.
    void CommitTyped()
    {
        // With nothing typed, it only leaves the field.
        if (m_typed.isEmpty()) {
            m_typedSection = NoSection;
            return;
        }
        // The typed state is cleared before setDateTime, because that emits dateTimeChanged. Its
        // Notify reads the value through Get, which calls back in here and must then find nothing
        // left to commit.
        const int v = m_typed.toInt();
        const Section s = m_typedSection;
        m_typed.clear();
        m_typedSection = NoSection;
        QDate d = dateTime().date();
        QTime t = dateTime().time();
        // A day the month does not have becomes its last one.
        const auto dateOf = [](int y, int m, int day) {
            // Example: day 31 in April becomes 30, and day 29 in February of a common year becomes
            // 28.
            return QDate(y, m, std::min(day, QDate(y, m, 1).daysInMonth()));
        };
        switch (s) {
        case YearSection:
            // The year is clamped to the picker's own range of years, not to a fixed span.
            d = dateOf(std::clamp(v, minimumDate().year(), maximumDate().year()), d.month(), d.day());
            break;
        case MonthSection:
            d = dateOf(d.year(), std::clamp(v, 1, 12), d.day());
            break;
        case DaySection:
            // Example: typing 45 into the day field of a June date gives 30.
            d = dateOf(d.year(), d.month(), std::clamp(v, 1, d.daysInMonth()));
            break;
        case HourSection: {
            int h = std::clamp(v, 0, 23);
            // A twelve-hour field keeps the half of the day shown.
            if (TwelveHours()) h = std::clamp(v, 1, 12) % 12 + (t.hour() >= 12 ? 12 : 0);
            t.setHMS(h, t.minute(), t.second(), t.msec());
            break;
        }
        case MinuteSection:
            t.setHMS(t.hour(), std::clamp(v, 0, 59), t.second(), t.msec());
            break;
        case SecondSection:
            t.setHMS(t.hour(), t.minute(), std::clamp(v, 0, 59), t.msec());
            break;
        case MSecSection:
            t.setHMS(t.hour(), t.minute(), t.second(), std::clamp(v, 0, 999));
            break;
        default:
            return;
        }
        // The whole date and time is clamped again, because each field on its own may still fall
        // outside the minimum or maximum.
        setDateTime(std::clamp(QDateTime(d, t), minimumDateTime(), maximumDateTime()));
        // The value's own text even when it did not change.
        lineEdit()->setText(textFromDateTime(dateTime()));
        // The field stays chosen after the commit, so further typing starts it again.
        setSelectedSection(s);
    }

    // Forgets typed digits (the value is set from outside).
    void DropTyped()
    {
        // Discards the digits without putting them into the value, so a later commit cannot
        // overwrite a value set from code.
        m_typed.clear();
        m_typedSection = NoSection;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // A consumed digit never reaches QDateTimeEdit, so the spin box does not apply it on
            // its own.
            if (TypeDigit(k)) return true;
            // Any other key commits first, so arrows and the like act on the finished value.
            CommitTyped();
            // After a key the last clicked field is no longer restored when the focus comes back.
            m_clickedSection = NoSection;
        } else if (e->type() == QEvent::FocusOut || e->type() == QEvent::Wheel || e->type() == QEvent::Hide) {
            // Wheel steps and hiding also end the typing, so the digits are not lost.
            CommitTyped();
        }
        return QDateTimeEdit::event(e);
    }

    bool focusNextPrevChild(bool next) override
    {
        // Tab and Shift+Tab commit before the focus moves on.
        CommitTyped();
        return QDateTimeEdit::focusNextPrevChild(next);
    }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == lineEdit() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
            // A press commits before the line edit moves its cursor into the new field.
            if (e->type() == QEvent::MouseButtonPress) CommitTyped();
            // The event is handed to the line edit by hand. Returning true below keeps
            // QDateTimeEdit's own handling of the press or release from running.
            lineEdit()->event(e);
            // A click chooses the whole field under the pointer, as typing replaces it; a drag
            // chooses no more than that field either.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                // currentSection now reflects where the press put the cursor.
                if (e->type() == QEvent::MouseButtonPress) m_clickedSection = currentSection();
                // On release the field is chosen again, so a drag never selects across fields.
                if (m_clickedSection != NoSection) setSelectedSection(m_clickedSection);
            }
            return true;
        }
        return QDateTimeEdit::eventFilter(o, e);
    }

    void focusInEvent(QFocusEvent* e) override
    {
        QDateTimeEdit::focusInEvent(e);
        // The focus can come after the click that chose a field (the dialog activated later, its
        // control focused again): the clicked field stays chosen. Tab chooses as the spin box does.
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) {
            m_clickedSection = NoSection;
        } else if (m_clickedSection != NoSection) {
            setSelectedSection(m_clickedSection);
        }
    }

private:
    // A format containing ap or AP counts as twelve-hour. SetFormat maps the Windows tt to AP.
    bool TwelveHours() const { return displayFormat().contains(QLatin1String("ap"), Qt::CaseInsensitive); }

    bool TypeDigit(QKeyEvent* k)
    {
        // Only single digits without Ctrl, Alt or Meta are taken. Everything else goes to
        // QDateTimeEdit.
        const QString text = k->text();
        if (text.size() != 1 || text[0] < QLatin1Char('0') || text[0] > QLatin1Char('9') ||
            (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const Section s = currentSection();
        // Fields of names (months, week days) and the half of the day take no digits.
        const QString shown = sectionText(s);
        // Fields shown as names, such as MMMM or dddd, are not all digits and take no typing.
        if (s == NoSection || s == AmPmSection || shown.isEmpty() ||
            !std::all_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); }))
            return false;
        // The width is how many digits fill the field before one more starts it again.
        const int width = s == YearSection ? 4 : s == MSecSection ? 3 : 2;
        QLineEdit* le = lineEdit();
        // Typing into a new field commits the previous one and records where this field sits in
        // the text.
        if (s != m_typedSection) {
            CommitTyped();
            // The field's place in the value's text, where the typed digits are shown.
            setSelectedSection(s);
            m_typedSection = s;
            m_typedStart = le->selectionStart();
            m_typedLength = le->selectedText().size();
        }
        // Example: typing 1, 2 and then 3 in a day field shows 12 and then 3.
        if (m_typed.size() >= width) m_typed.clear();
        m_typed += text;
        const QString base = textFromDateTime(dateTime());
        // The typed digits are padded to the field's shown length. Example: 5 in a day field shows
        // 05, and 20 in a year field shows 0020.
        const QString digits = m_typed.rightJustified(m_typedLength, QLatin1Char('0'));
        // Shown as typed, not yet a value: neither the spin box nor its validator reads it (the
        // validator would put a day the month lacks right at once).
        const QSignalBlocker block(le);
        // The validator is lifted while the text is set, so it neither rejects nor fixes digits
        // that are not yet a value.
        const QValidator* validator = le->validator();
        le->setValidator(nullptr);
        le->setText(base.left(m_typedStart) + digits + base.mid(m_typedStart + m_typedLength));
        le->setValidator(validator);
        // Selecting the typed digits keeps the field marked as the one being typed.
        le->setSelection(m_typedStart, static_cast<int>(digits.size()));
        k->accept();
        return true;
    }

    QString m_typed;
    Section m_typedSection = NoSection;
    Section m_clickedSection = NoSection;  // the field the last click chose
    int m_typedStart = 0;
    int m_typedLength = 0;
};

class DateTimeWidget : public WndWidget<QWidget> {
public:
    // The wrapper takes no focus itself. The focus goes to the inner PickerEdit through the focus
    // proxy.
    DateTimeWidget(QWidget* parent, DWORD style) : WndWidget<QWidget>(parent), m_edit(new PickerEdit(this))
    {
        Core()->m_bPlain = false;
        Core()->m_dwStyle = style;
        setFocusPolicy(Qt::NoFocus);
        setFocusProxy(m_edit);
        // Time format is chosen only when every bit of DTS_TIMEFORMAT is set in the style.
        const bool time = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        m_edit->setDisplayFormat(
            time ? QStringLiteral("HH:mm:ss")
                 : ((style & DTS_LONGDATEFORMAT) ? QStringLiteral("dddd, d MMMM yyyy") : QStringLiteral("yyyy-MM-dd")));
        // The calendar drop-down is offered only for dates, and only without DTS_UPDOWN.
        m_edit->setCalendarPopup(!(style & DTS_UPDOWN) && !time);
        m_edit->setAlignment((style & DTS_RIGHTALIGN) ? Qt::AlignRight : Qt::AlignLeft);
        // Set rejects years before 1601, matching the lower end of this range.
        m_edit->setDateTimeRange(QDateTime(QDate(1601, 1, 1), QTime(0, 0)),
                                 QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
        m_edit->setDateTime(QDateTime::currentDateTime());
        // DTS_SHOWNONE adds a check box, which starts checked. Unchecking it disables the edit and
        // makes Get return GDT_NONE.
        if (style & DTS_SHOWNONE) {
            m_check = new QCheckBox(this);
            m_check->setChecked(true);
            connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
                m_edit->setEnabled(on);
                Notify();
            });
        }
        connect(m_edit, &QDateTimeEdit::dateTimeChanged, this, [this]() { Notify(); });
    }

    // Without the check box the value is always valid.
    bool Valid() const { return m_check == nullptr || m_check->isChecked(); }

    DWORD Get(SYSTEMTIME* st) const
    {
        if (st == nullptr) return GDT_ERROR;
        if (!Valid()) return GDT_NONE;
        // Pending digits are committed first, so the value read matches the text shown.
        m_edit->CommitTyped();
        const QDateTime dt = m_edit->dateTime();
        st->wYear = static_cast<WORD>(dt.date().year());
        st->wMonth = static_cast<WORD>(dt.date().month());
        // Qt counts Monday 1 to Sunday 7, so the remainder maps Sunday to 0 and leaves the other
        // days as they are.
        st->wDayOfWeek = static_cast<WORD>(dt.date().dayOfWeek() % 7);  // Sunday is 0
        st->wDay = static_cast<WORD>(dt.date().day());
        st->wHour = static_cast<WORD>(dt.time().hour());
        st->wMinute = static_cast<WORD>(dt.time().minute());
        st->wSecond = static_cast<WORD>(dt.time().second());
        st->wMilliseconds = static_cast<WORD>(dt.time().msec());
        return GDT_VALID;
    }

    bool Set(const SYSTEMTIME* st)
    {
        // Digits still pending would otherwise overwrite the new value at the next commit.
        m_edit->DropTyped();
        // Setting the value from code sends no DTN_DATETIMECHANGE.
        const QSignalBlocker b1(m_edit);
        if (st == nullptr) {
            // Clearing is possible only with the check box. A picker without DTS_SHOWNONE fails on
            // null.
            if (m_check == nullptr) return false;
            const QSignalBlocker b2(m_check);
            m_check->setChecked(false);
            m_edit->setEnabled(false);
            return true;
        }
        const QDate d(st->wYear, st->wMonth, st->wDay);
        const QTime t(st->wHour, st->wMinute, st->wSecond, st->wMilliseconds);
        // QDate and QTime reject impossible values such as 30 February or hour 24, and then
        // nothing is changed.
        if (!d.isValid() || !t.isValid() || st->wYear < 1601) return false;
        m_edit->setDateTime(QDateTime(d, t));
        if (m_check != nullptr) {
            const QSignalBlocker b2(m_check);
            m_check->setChecked(true);
            m_edit->setEnabled(true);
        }
        return true;
    }

    void SetFormat(const QString& windowsFormat)
    {
        QString f = windowsFormat;
        // Only tt is translated. The other Windows format letters are passed to Qt as they are.
        f.replace(QStringLiteral("tt"), QStringLiteral("AP"));
        m_edit->DropTyped();
        m_edit->setDisplayFormat(f);
    }

    PickerEdit* m_edit;
    QCheckBox* m_check = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        WndWidget<QWidget>::resizeEvent(e);
        int x = 0;
        if (m_check != nullptr) {
            // The check box takes an 18-pixel strip at the left, and the edit fills the rest.
            m_check->setGeometry(2, 0, 18, height());
            x = 20;
        }
        m_edit->setGeometry(x, 0, width() - x, height());
    }

private:
    void Notify()
    {
        NMDATETIMECHANGE nm{};
        // dwFlags carries Get's result, so an unchecked picker reports GDT_NONE.
        nm.dwFlags = Get(&nm.st);
        NotifyToParent(Core(), &nm.nmhdr, DTN_DATETIMECHANGE);
    }
};

// ---- progress bars ----
class ProgressWidget : public WndWidget<QWidget> {
public:
    explicit ProgressWidget(QWidget* parent) : WndWidget<QWidget>(parent)
    {
        Core()->m_bPlain = false;
        setFocusPolicy(Qt::NoFocus);
        // PBM_ messages reach OnMessage through this hook. The other messages get false from it.
        Core()->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
    }

    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    int m_step = 10;
    COLORREF m_bar = CLR_DEFAULT;

    int SetPos(int pos)
    {
        const int old = m_pos;
        // The range may be reversed, so the position is clamped between the smaller and the larger
        // bound.
        m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
        if (m_pos != old) update();
        return old;
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        HDC hdc = BeginPaintDc(this, e->rect());
        Dc* dc = LookupDc(hdc);
        if (QPainter* p = PreparePainter(dc)) {
            p->fillRect(rect(), ToQColor(GetSysColor(COLOR_BTNFACE)));
            p->setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
            p->drawRect(rect().adjusted(0, 0, -1, -1));
            const long span = static_cast<long>(m_upper) - m_lower;
            // An empty or reversed range draws no bar.
            if (span > 0) {
                // Example: range 0–200, position 50 and width 102 give (50 × 100) / 200, so 25
                // pixels. The product is formed in long long.
                const int w = static_cast<int>((static_cast<long long>(m_pos - m_lower) * (width() - 2)) / span);
                const QColor bar = m_bar == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_HIGHLIGHT)) : ToQColor(m_bar);
                p->fillRect(QRect(1, 1, w, height() - 2), bar);
            }
        }
        FreeDc(dc);
    }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        switch (message) {
        case PBM_SETRANGE:
            *pResult = MAKELPARAM(static_cast<WORD>(m_lower), static_cast<WORD>(m_upper));
            // The casts to short sign-extend the 16-bit halves, so a lower bound of 0xFFFF becomes
            // -1.
            m_lower = static_cast<short>(LOWORD(lParam));
            m_upper = static_cast<short>(HIWORD(lParam));
            // Re-clamps the current position into the new range.
            SetPos(m_pos);
            update();
            return true;
        case PBM_SETRANGE32:
            *pResult = MAKELPARAM(static_cast<WORD>(m_lower), static_cast<WORD>(m_upper));
            // PBM_SETRANGE32 takes both bounds at full width.
            m_lower = static_cast<int>(wParam);
            m_upper = static_cast<int>(lParam);
            SetPos(m_pos);
            update();
            return true;
        case PBM_SETPOS:
            *pResult = SetPos(static_cast<int>(wParam));
            return true;
        case PBM_DELTAPOS:
            *pResult = SetPos(m_pos + static_cast<int>(wParam));
            return true;
        case PBM_SETSTEP:
            *pResult = std::exchange(m_step, static_cast<int>(wParam));
            return true;
        case PBM_STEPIT: {
            // Stepping past the end wraps to the start, as the system's bar does.
            int next = m_pos + m_step;
            // Example: range 0–100, position 95 and step 10 give 105, which wraps to 5.
            if (next > m_upper) next = m_lower + (next - m_upper);
            *pResult = SetPos(next);
            return true;
        }
        case PBM_GETPOS:
            *pResult = m_pos;
            return true;
        case PBM_SETBARCOLOR:
            *pResult = static_cast<LRESULT>(std::exchange(m_bar, static_cast<COLORREF>(lParam)));
            update();
            return true;
        default:
            return false;
        }
    }
};

// ---- rich edit ----
class RichEditWidget : public WndWidget<QPlainTextEdit> {
public:
    RichEditWidget(QWidget* parent, DWORD style) : WndWidget<QPlainTextEdit>(parent)
    {
        WindowCore* core = Core();
        core->m_bPlain = false;
        core->m_dwStyle = style;
        setFocusPolicy(Qt::StrongFocus);
        setReadOnly((style & ES_READONLY) != 0);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Text set from outside has its CRLF and lone CR turned into Qt's single \n.
        core->m_setText = [this](const QString& t) {
            QString plain = t;
            plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            setPlainText(plain);
        };
        // Text read back has each line end turned into CRLF.
        core->m_getText = [this]() { return toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")); };
        core->m_controlDefault = [this](UINT m, WPARAM w, LPARAM l, LRESULT* r) { return OnMessage(m, w, l, r); };
        connect(this, &QPlainTextEdit::textChanged, this, [this]() {
            // characterCount includes the final paragraph separator, hence the -1. Text past the
            // limit is cut from the end. Example: with a limit of 5, "abcdefg" keeps "abcde". The
            // removal changes the text again, so this slot runs once more and finds the text
            // within the limit. A limit of 0 means none.
            if (m_limit > 0 && document()->characterCount() - 1 > m_limit) {
                QTextCursor c = textCursor();
                c.movePosition(QTextCursor::End);
                c.setPosition(m_limit, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            }
            CommandToParent(Core(), EN_CHANGE);
        });
    }

    // Counts paragraphs, not wrapped screen lines.
    int LineCount() const { return document()->blockCount(); }
    QString Line(int i) const
    {
        const QTextBlock b = document()->findBlockByNumber(i);
        // An index past the last line gives an empty string.
        return b.isValid() ? b.text() : QString();
    }
    int m_limit = 0;

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
    {
        switch (message) {
        case EM_GETLINECOUNT:
            *pResult = LineCount();
            return true;
        case EM_GETLINE: {
            // The buffer's first word holds its size in characters; the line is not terminated.
            auto* buf = reinterpret_cast<wchar_t*>(lParam);
            if (buf == nullptr) {
                *pResult = 0;
                return true;
            }
            // The first word gives the capacity. The copy then overwrites it, and no terminator is
            // written.
            const int max = static_cast<int>(static_cast<WORD>(buf[0]));
            const std::wstring line = Line(static_cast<int>(wParam)).toStdWString();
            const int n = std::min(max, static_cast<int>(line.size()));
            std::copy_n(line.data(), n, buf);
            *pResult = n;
            return true;
        }
        case EM_LINELENGTH: {
            const int pos = static_cast<int>(wParam);
            // wParam is a character index. A negative one means the caret's line. The length
            // excludes the paragraph separator.
            const QTextBlock b = pos < 0 ? textCursor().block() : document()->findBlock(pos);
            *pResult = b.isValid() ? b.length() - 1 : 0;
            return true;
        }
        case EM_LINEINDEX: {
            const int line = static_cast<int>(wParam);
            const QTextBlock b = line < 0 ? textCursor().block() : document()->findBlockByNumber(line);
            *pResult = b.isValid() ? b.position() : -1;
            return true;
        }
        case EM_SETSEL: {
            QTextCursor c = textCursor();
            const int end = document()->characterCount() - 1;
            // A negative bound means the end of the text. Example: (0, -1) selects everything.
            const int from = static_cast<int>(wParam) < 0 ? end : std::clamp(static_cast<int>(wParam), 0, end);
            const int to = static_cast<int>(lParam) < 0 ? end : std::clamp(static_cast<int>(lParam), 0, end);
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            setTextCursor(c);
            *pResult = 0;
            return true;
        }
        case EM_REPLACESEL: {
            QString t = ToQ(reinterpret_cast<LPCTSTR>(lParam));
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // Replaces the selection. The textChanged that follows applies the limit and sends
            // EN_CHANGE.
            textCursor().insertText(t);
            *pResult = 0;
            return true;
        }
        case EM_SETREADONLY:
            setReadOnly(wParam != 0);
            *pResult = TRUE;
            return true;
        case EM_LIMITTEXT:
            // 0 removes the limit.
            m_limit = static_cast<int>(wParam);
            *pResult = 0;
            return true;
        default:
            return false;
        }
    }
};

QWidget* MakeDateTime(const CREATESTRUCT& cs, QWidget* parent)
{
    return new DateTimeWidget(parent, static_cast<DWORD>(cs.style));
}
QWidget* MakeProgress(const CREATESTRUCT&, QWidget* parent) { return new ProgressWidget(parent); }
QWidget* MakeRichEdit(const CREATESTRUCT& cs, QWidget* parent)
{
    return new RichEditWidget(parent, static_cast<DWORD>(cs.style));
}

}  // namespace

void RegisterSimpleControlFactories()
{
    // The window class names the factories are keyed by. Four rich-edit class names share one
    // factory.
    RegisterWidgetFactory(L"SysDateTimePick32", &MakeDateTime);
    RegisterWidgetFactory(L"msctls_progress32", &MakeProgress);
    for (const wchar_t* name : {L"RICHEDIT", L"RichEdit20W", L"RichEdit20A", L"RICHEDIT50W"}) {
        RegisterWidgetFactory(name, &MakeRichEdit);
    }
}

}  // namespace win::ui

using namespace win::ui;

IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

QWidget* CDateTimeCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return MakeDateTime(cs, pParent); }
QWidget* CProgressCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return MakeProgress(cs, pParent); }
QWidget* CRichEditCtrl::CreateWidget(const CREATESTRUCT& cs, QWidget* pParent) { return MakeRichEdit(cs, pParent); }

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Creating through the class name lets the registered factory build the widget.
    return CWnd::Create(L"SysDateTimePick32", nullptr, dwStyle, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME pTimeDest) const
{
    auto* w = WidgetOf<DateTimeWidget>(this);
    // GDT_ERROR is also returned when the window has no DateTimeWidget behind it.
    return w != nullptr ? w->Get(pTimeDest) : GDT_ERROR;
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* pTimeNew)
{
    auto* w = WidgetOf<DateTimeWidget>(this);
    return w != nullptr && w->Set(pTimeNew) ? TRUE : FALSE;
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR pstrFormat)
{
    auto* w = WidgetOf<DateTimeWidget>(this);
    // A null format fails and leaves the format as it was.
    if (w == nullptr || pstrFormat == nullptr) return FALSE;
    w->SetFormat(ToQ(pstrFormat));
    return TRUE;
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"msctls_progress32", nullptr, dwStyle, rect, pParentWnd, nID);
}
void CProgressCtrl::SetRange32(int nLower, int nUpper)
{
    // Sent as PBM_SETRANGE32, so both bounds keep their full 32 bits.
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    auto* w = WidgetOf<ProgressWidget>(this);
    // Reads the widget's fields directly. Both bounds are 0 when there is no widget.
    nLower = w != nullptr ? w->m_lower : 0;
    nUpper = w != nullptr ? w->m_upper : 0;
}
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
// Sent through ::SendMessage with m_hWnd, because this method is const.
int CProgressCtrl::GetPos() const { return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0)); }
int CProgressCtrl::OffsetPos(int nPos)
{
    return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos)));
}
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
COLORREF CProgressCtrl::SetBarColor(COLORREF clrBar)
{
    return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(clrBar)));
}

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Created under one of the rich-edit class names registered above.
    return CWnd::Create(L"RichEdit20W", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CRichEditCtrl::GetLineCount() const
{
    auto* w = WidgetOf<RichEditWidget>(this);
    return w != nullptr ? w->LineCount() : 0;
}

CString CRichEditCtrl::GetLineText(int nIndex) const
{
    auto* w = WidgetOf<RichEditWidget>(this);
    return w != nullptr ? CString(w->Line(nIndex).toStdWString().c_str()) : CString();
}

int CRichEditCtrl::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const
{
    auto* w = WidgetOf<RichEditWidget>(this);
    // Unlike EM_GETLINE, the buffer here is terminated and nMaxLength counts the terminator.
    // Example: nMaxLength 4 with the line "hello" writes "hel" and returns 3.
    if (w == nullptr || lpszBuffer == nullptr || nMaxLength <= 0) return 0;
    if (nIndex < 0 || nIndex >= w->LineCount()) {
        lpszBuffer[0] = L'\0';
        return 0;
    }
    const std::wstring line = w->Line(nIndex).toStdWString();
    const int n = std::min(nMaxLength - 1, static_cast<int>(line.size()));
    std::copy_n(line.data(), n, lpszBuffer);
    lpszBuffer[n] = L'\0';
    return n;
}

int CRichEditCtrl::LineLength(int nLine) const
{
    return static_cast<int>(::SendMessage(m_hWnd, EM_LINELENGTH, static_cast<WPARAM>(nLine), 0));
}
void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}
void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL)
{
    SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(lpszNewText));
}
BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly)
{
    // The handler always answers TRUE.
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
}
// 0 removes the limit. Text already past a new limit is cut at the next change.
void CRichEditCtrl::LimitText(long nChars) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
