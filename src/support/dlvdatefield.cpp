#include "dlvdatefield.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace dlv {

namespace {

// Lets a whole date be typed into a date field from its start: the first
// digit typed over the whole text, or at its start, goes into the year; a
// separator ("-", "/" or ".") ends the part being typed and moves on to the
// next, and is swallowed right after a part that filled itself (the field
// moves on by itself then), so "2016-03-15", "20160315" and "2016-3-5" all
// give their date. Owned by its field.
class TDateTyping : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (pEvent->type() != QEvent::KeyPress)
            return false;
        auto *pField = qobject_cast<QDateEdit *>(pWatched);
        QLineEdit *pEdit = pField ? pField->findChild<QLineEdit *>() : nullptr;
        const auto *pKey = static_cast<QKeyEvent *>(pEvent);
        if (!pEdit || pKey->text().size() != 1
            || (pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QChar c = pKey->text().front();
        const QString sText = pEdit->text();
        const int nPos
            = pEdit->hasSelectedText() ? pEdit->selectionStart() : pEdit->cursorPosition();
        if (c.isDigit()) {
            if (nPos == 0 || pEdit->selectedText() == sText) {
                pField->setCurrentSectionIndex(0);
                pField->setSelectedSection(pField->sectionAt(0));
            }
            return false;
        }
        if (c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('.')) {
            const bool bPartStart = nPos > 0 && nPos <= sText.size() && !sText[nPos - 1].isDigit();
            const int iNext = pField->currentSectionIndex() + 1;
            if (!bPartStart && iNext < pField->sectionCount()) {
                pField->setCurrentSectionIndex(iNext);
                pField->setSelectedSection(pField->sectionAt(iNext));
            }
            return true;
        }
        return false;
    }
};

} // namespace

void SetupDateField(QDateEdit *p)
{
    p->setDisplayFormat(QLatin1String(kDateFieldFormat));
    p->setCalendarPopup(true);
    p->installEventFilter(new TDateTyping(p));
}

} // namespace dlv
