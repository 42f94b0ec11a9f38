// Provenance in the main window: File > Verify Recordings, and the meter
// details' line on whether the loaded day's files are their archived
// originals.
#include "dlvmain.h"

#include "dlvcfg.h"
#include "dlvfilesys630.h"
#include "dlvmeter.h"
#include "dlvprovenance.h"
#include "dlvverify.h"

#include <QListWidget>
#include <QThread>

namespace dlv {

namespace {

QString DataDir()
{
    QString s = Cfg->BaseDir();
    while (s.size() > 1 && (s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'))))
        s.chop(1);
    return s;
}

constexpr char kOriginalsLabel[] = "Originals\t";

class TCancelOnly : public IVerifyProgress
{
public:
    explicit TCancelOnly(std::shared_ptr<std::atomic<bool>> p)
        : m_pCancel(std::move(p))
    {
    }
    void VerifyProgress(int, int, const QString &) override { }
    bool Cancelled() const override { return m_pCancel->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> m_pCancel;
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
    m_pOriginalsCancel = std::make_shared<std::atomic<bool>>(false);
    auto pProgress = std::make_shared<TCancelOnly>(m_pOriginalsCancel);
    // The window waits for the thread before it goes (StopDayOriginalsCheck),
    // so the result is always posted to a live window.
    m_pOriginalsCheck.reset(QThread::create([this, pProgress, sDataDir, sMeter, sDate] {
        const TVerifyResult r
            = VerifyRecordings(sDataDir, DefaultArchiveHome(), sMeter, sDate, pProgress.get());
        if (r.bCancelled)
            return;
        QMetaObject::invokeMethod(
            this, [this, sMeter, sDate, r] { ShowDayOriginals(sMeter, sDate, r); },
            Qt::QueuedConnection);
    }));
    m_pOriginalsCheck->start(QThread::LowPriority);
}

void TformMain::ShowDayOriginals(
    const QString &sMeter, const QString &sDate, const TVerifyResult &result)
{
    // A result for a day no longer shown is dropped.
    if (!fs630 || fs630->Meter() != sMeter || fs630->Date() != sDate)
        return;
    if (m_pOriginalsCheck) {
        m_pOriginalsCheck->wait();
        m_pOriginalsCheck.reset();
    }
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
    if (!m_pOriginalsCheck)
        return;
    m_pOriginalsCancel->store(true, std::memory_order_release);
    m_pOriginalsCheck->wait();
    m_pOriginalsCheck.reset();
}

} // namespace dlv
