// Provenance in the main window: File > Verify Recordings, and the meter
// details' line on whether the loaded day's files are their archived
// originals.
#include "dlvmain.h"

#include "dlvcfg.h"
#include "dlvfilesys630.h"
#include "dlvjob.h"
#include "dlvmeter.h"
#include "dlvprovenance.h"
#include "dlvsummary.h"
#include "dlvutils.h"
#include "dlvverify.h"

#include <QListWidget>

namespace dlv {

namespace {

QString DataDir()
{
    return WithoutTrailingSep(Cfg->BaseDir());
}

constexpr char kOriginalsLabel[] = "Originals\t";

// The originals check of one day, as its job delivers it.
struct TDayOriginals
{
    QString sMeter, sDate;
    TVerifyResult result;
};

} // namespace

void TformMain::menuVerifyClick()
{
    if (!formVerify)
        formVerify = new TformVerify(this);
    formVerify->Run(DataDir(), DefaultArchiveHome());
}

void TformMain::CheckDayOriginals()
{
    StopDayOriginalsCheck();
    listMeterDetails->addItem(QString::fromLatin1(kOriginalsLabel) + QStringLiteral("checking..."));
    const QString sMeter = fs630->Meter();
    const QString sDate = fs630->Date();
    const QString sDataDir = DataDir();
    if (!m_pOriginalsJob) {
        m_pOriginalsJob = new TJob(this);
        connect(m_pOriginalsJob, &TJob::Finished, this, [this](const QVariant &v) {
            const auto day = v.value<TDayOriginals>();
            ShowDayOriginals(day.sMeter, day.sDate, day.result);
        });
    }
    // The job is the window's: it is cancelled and waited for before the
    // window goes (StopDayOriginalsCheck), and a cancelled check reports
    // nothing.
    m_pOriginalsJob->Start([sDataDir, sMeter, sDate](TJobRun &run) {
        TDayOriginals day { sMeter, sDate,
            VerifyRecordings(sDataDir, DefaultArchiveHome(), sMeter, sDate, &run) };
        return QVariant::fromValue(day);
    });
}

void TformMain::ShowDayOriginals(
    const QString &sMeter, const QString &sDate, const TVerifyResult &result)
{
    // A result for a day no longer shown is dropped.
    if (!fs630 || fs630->Meter() != sMeter || fs630->Date() != sDate)
        return;
    const int nFindings = int(result.aFindings.size());
    QString sText;
    // A manifest that cannot be read leaves the day unchecked, not in order.
    if (!result.sError.isEmpty() || !result.slErrors.isEmpty())
        sText = QStringLiteral("cannot be checked");
    else if (result.nChecked == 0)
        sText = QStringLiteral("no files to check");
    else if (nFindings == 0)
        sText = QStringLiteral("all %1 files match their archived originals").arg(result.nChecked);
    else if (result.Count(TVerifyStatus::Unarchived) == result.nChecked)
        sText = QStringLiteral("no archived originals");
    else
        sText = (nFindings == 1 ? QStringLiteral("1 problem found")
                                : QStringLiteral("%1 problems found").arg(nFindings))
            + QStringLiteral(" (File \u25B8 Verify Recordings)");
    const QList<QListWidgetItem *> aItems
        = listMeterDetails->findItems(QString::fromLatin1(kOriginalsLabel), Qt::MatchStartsWith);
    if (!aItems.isEmpty())
        aItems.constLast()->setText(QString::fromLatin1(kOriginalsLabel) + sText);
}

void TformMain::StopDayOriginalsCheck()
{
    if (m_pOriginalsJob)
        m_pOriginalsJob->Cancel();
}

void TformMain::StopJobs()
{
    StopDayOriginalsCheck();
    if (formSummary)
        formSummary->StopRun();
    if (formVerify)
        formVerify->StopWorker();
}

} // namespace dlv
