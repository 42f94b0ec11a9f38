// The survey windows of the main window: the Periods view and the BS 4142
// Assessment window, opened from the View menu or from the Summary window.
#include "dlvmain.h"

#include "dlvassesswin.h"
#include "dlvcfg.h"
#include "dlvdayload.h"
#include "dlvmessages.h"
#include "dlvperiods.h"

#include <QComboBox>

namespace dlv {

namespace {

// The first and last day of the meter, as the Summary window starts.
std::pair<QDate, QDate> MeterRange(const QString &sMeter)
{
    const QString sBase = Cfg ? Cfg->BaseDir() : QString();
    TDLVFileSys tree([sBase] { return sBase; });
    const QStringList slDays
        = DaysInRange(tree.GetMonths(sMeter), QDate(1, 1, 1), QDate(9999, 12, 31));
    if (slDays.isEmpty())
        return { QDate::currentDate(), QDate::currentDate() };
    auto date = [](const QString &s) { return QDate::fromString(s, QStringLiteral("yyyyMMdd")); };
    return { date(slDays.first()), date(slDays.last()) };
}

} // namespace

void TformMain::menuPeriodsClick()
{
    const auto [dFrom, dTo] = MeterRange(comboMeters->currentText());
    ShowPeriods(dFrom, dTo);
}

void TformMain::menuAssessmentClick()
{
    const auto [dFrom, dTo] = MeterRange(comboMeters->currentText());
    ShowAssessment(dFrom, dTo);
}

void TformMain::ShowPeriods(const QDate &dFrom, const QDate &dTo)
{
    if (!formPeriods) {
        formPeriods = new TformPeriods(
            [] { return Cfg->BaseDir(); }, [this] { return comboMeters->currentText(); }, this);
        formPeriods->setWindowFlags(Qt::Window | kDialogFrame);
        connect(formPeriods, &TformPeriods::assessRequested, this, &TformMain::ShowAssessment);
    }
    formPeriods->SetRange(dFrom, dTo);
    formPeriods->show();
    formPeriods->raise();
    formPeriods->activateWindow();
}

void TformMain::ShowAssessment(const QDate &dFrom, const QDate &dTo)
{
    if (!formAssess) {
        formAssess = new TformAssess(
            [] { return Cfg->BaseDir(); }, [this] { return comboMeters->currentText(); }, this);
        formAssess->setWindowFlags(Qt::Window | kDialogFrame);
    }
    formAssess->SuggestRange(dFrom, dTo);
    formAssess->show();
    formAssess->raise();
    formAssess->activateWindow();
}

} // namespace dlv
