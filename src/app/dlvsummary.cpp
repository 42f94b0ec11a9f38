#include "dlvsummary.h"

#include "dlvcfg.h"
#include "dlvfilesys630.h"
#include "dlvmessages.h"
#include "dlvutils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace dlv {

TformSummary::TformSummary(TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent)
    : QDialog(pParent)
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_fnMeter(std::move(fnMeter))
{
    setObjectName(QStringLiteral("formSummary"));
    setWindowTitle(QStringLiteral("Summary"));
    resize(900, 600);

    auto *pLayout = new QVBoxLayout(this);
    auto *pTop = new QHBoxLayout;
    dateFrom = new QDateEdit(this);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new QDateEdit(this);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    for (QDateEdit *p : { dateFrom, dateTo }) {
        p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        p->setCalendarPopup(true);
        p->setDate(QDate::currentDate());
    }
    comboExclude = new QComboBox(this);
    comboExclude->setObjectName(QStringLiteral("comboExclude"));
    comboExclude->addItem(QStringLiteral("All seconds"), int(TStatsExclusion::None));
    comboExclude->addItem(QStringLiteral("Without events"), int(TStatsExclusion::Events));
    comboExclude->addItem(
        QStringLiteral("Without reported events"), int(TStatsExclusion::Reported));
    btnSummarise = new QPushButton(QStringLiteral("&Summarise"), this);
    btnSummarise->setObjectName(QStringLiteral("btnSummarise"));
    btnSummarise->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSaveCsv = new QPushButton(QStringLiteral("Save as CSV"), this);
    btnSaveCsv->setObjectName(QStringLiteral("btnSaveCsv"));
    pTop->addWidget(new QLabel(QStringLiteral("From"), this));
    pTop->addWidget(dateFrom);
    pTop->addWidget(new QLabel(QStringLiteral("To"), this));
    pTop->addWidget(dateTo);
    pTop->addWidget(comboExclude);
    pTop->addWidget(btnSummarise);
    pTop->addWidget(btnCancel);
    pTop->addStretch(1);
    pTop->addWidget(btnSaveCsv);
    pLayout->addLayout(pTop);

    auto *pProgress = new QHBoxLayout;
    progressSummary = new QProgressBar(this);
    progressSummary->setObjectName(QStringLiteral("progressSummary"));
    progressSummary->setRange(0, 1);
    progressSummary->setValue(0);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    pProgress->addWidget(progressSummary, 1);
    pProgress->addWidget(lblStatus, 2);
    pLayout->addLayout(pProgress);

    gridSummary = new QTableWidget(this);
    gridSummary->setObjectName(QStringLiteral("gridSummary"));
    gridSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSummary->verticalHeader()->hide();
    const QStringList slHead = SummaryHeaderLine().split(QLatin1Char(','));
    gridSummary->setColumnCount(int(slHead.size()));
    gridSummary->setHorizontalHeaderLabels(slHead);
    gridSummary->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    pLayout->addWidget(gridSummary, 1);

    chartSummary = new QCustomPlot(this);
    chartSummary->setObjectName(QStringLiteral("chartSummary"));
    chartSummary->setMinimumHeight(200);
    chartSummary->yAxis->setLabel(QStringLiteral("dB(A)"));
    chartSummary->legend->setVisible(true);
    auto *pGroup = new QCPBarsGroup(chartSummary);
    const struct
    {
        const char *pName;
        QColor clr;
    } aBars[2] = { { "LAeq", QColor(68, 102, 163) }, { "Lden", QColor(214, 118, 40) } };
    for (const auto &b : aBars) {
        auto *pBars = new QCPBars(chartSummary->xAxis, chartSummary->yAxis);
        pBars->setName(QLatin1String(b.pName));
        pBars->setBrush(b.clr);
        pBars->setPen(QPen(b.clr.darker(130)));
        pBars->setWidth(0.4);
        pBars->setBarsGroup(pGroup);
    }
    pLayout->addWidget(chartSummary, 1);

    connect(btnSummarise, &QPushButton::clicked, this, &TformSummary::Start);
    connect(btnCancel, &QPushButton::clicked, this, &TformSummary::Cancel);
    connect(btnSaveCsv, &QPushButton::clicked, this, &TformSummary::btnSaveCsvClick);
    UpdateButtons();
}

TformSummary::~TformSummary()
{
    if (m_pThread) {
        m_pbCancel->store(true);
        m_pThread->wait();
        delete m_pThread;
    }
}

void TformSummary::PrepareRange()
{
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    if (sMeter == m_sRangeMeter)
        return;
    m_sRangeMeter = sMeter;
    const QString sBase = m_fnBaseDir ? m_fnBaseDir() : QString();
    TDLVFileSys tree([sBase] { return sBase; });
    const QStringList slDays
        = DaysInRange(tree.GetMonths(sMeter), QDate(1, 1, 1), QDate(9999, 12, 31));
    if (slDays.isEmpty())
        return;
    auto date = [](const QString &s) { return QDate::fromString(s, QStringLiteral("yyyyMMdd")); };
    SetRange(date(slDays.first()), date(slDays.last()));
}

void TformSummary::SetRange(const QDate &dFrom, const QDate &dTo)
{
    dateFrom->setDate(dFrom);
    dateTo->setDate(dTo);
}

void TformSummary::SetExclusion(TStatsExclusion ex)
{
    comboExclude->setCurrentIndex(comboExclude->findData(int(ex)));
}

TStatsExclusion TformSummary::Exclusion() const
{
    return TStatsExclusion(comboExclude->currentData().toInt());
}

void TformSummary::Start()
{
    if (m_pThread)
        return;
    const QString sBase = m_fnBaseDir ? m_fnBaseDir() : QString();
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    if (!TDLVFileSys::IsSerNumDir(sMeter)) {
        lblStatus->setText(QStringLiteral("No meter is shown in the main window."));
        return;
    }
    TDLVFileSys tree([sBase] { return sBase; });
    const QStringList slDates
        = DaysInRange(tree.GetMonths(sMeter), dateFrom->date(), dateTo->date());
    TSummaryOptions opt;
    opt.exclusion = Exclusion();
    m_sMeter = sMeter;
    m_pbCancel = std::make_shared<std::atomic<bool>>(false);
    progressSummary->setRange(0, std::max(1, int(slDates.size())));
    progressSummary->setValue(0);
    lblStatus->setText(QStringLiteral("Summarising %1 days...").arg(slDates.size()));
    auto pbCancel = m_pbCancel;
    m_pThread = QThread::create([this, sBase, sMeter, slDates, opt, pbCancel] {
        // Each run has a day measurement of its own, on this thread only.
        auto pDay = std::make_unique<TFileSys630>([sBase] { return sBase; });
        // Progress goes to the window's widgets on the main thread; Cancel
        // is read before each day.
        auto fnProgress = [this, pbCancel](int nDone, int nCount, const QString &sDate) {
            QMetaObject::invokeMethod(
                this, [this, nDone, nCount, sDate] { DayProgress(nDone, nCount, sDate); },
                Qt::QueuedConnection);
            return !pbCancel->load();
        };
        TSummary summary = SummariseDays(*pDay, sMeter, slDates, opt, fnProgress);
        QMetaObject::invokeMethod(
            this, [this, summary] { RunFinished(summary); }, Qt::QueuedConnection);
    });
    m_pThread->setObjectName(QStringLiteral("summary"));
    m_pThread->start();
    UpdateButtons();
}

void TformSummary::Cancel()
{
    if (m_pbCancel)
        m_pbCancel->store(true);
}

void TformSummary::DayProgress(int nDone, int nCount, const QString &sDate)
{
    if (!m_pThread)
        return;
    progressSummary->setRange(0, std::max(1, nCount));
    progressSummary->setValue(nDone);
    lblStatus->setText(QStringLiteral("Day %1 of %2: %3")
                           .arg(nDone + 1)
                           .arg(nCount)
                           .arg(IsoDateStr(DirNameToDate(sDate))));
}

void TformSummary::RunFinished(const TSummary &summary)
{
    if (m_pThread) {
        m_pThread->wait();
        delete m_pThread;
        m_pThread = nullptr;
    }
    m_summary = summary;
    m_bDone = true;
    progressSummary->setValue(progressSummary->maximum());
    QString sStatus = summary.bCancelled
        ? QStringLiteral("Cancelled after %1 days.").arg(summary.aDays.size())
        : QStringLiteral("%1 days summarised.").arg(summary.aDays.size());
    if (!summary.slLeftOut.isEmpty())
        sStatus += QStringLiteral(" Left out: ") + summary.slLeftOut.join(QStringLiteral("; "));
    lblStatus->setText(sStatus);
    ShowSummary();
    UpdateButtons();
    emit summaryFinished();
}

QString TformSummary::Csv() const
{
    return SummaryCsv(m_summary);
}

bool TformSummary::SaveCsv(const QString &sPath) const
{
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Csv().toUtf8());
    return f.commit();
}

void TformSummary::btnSaveCsvClick()
{
    // In the folder last used for a CSV file.
    const QString sPath = QFileDialog::getSaveFileName(this, QStringLiteral("Save as CSV"),
        StartFolder(Cfg->CsvDir()) + QStringLiteral("/summary-%1.csv").arg(m_sMeter),
        QStringLiteral("CSV files (*.csv)"));
    if (sPath.isEmpty())
        return;
    Cfg->SetCsvDir(QFileInfo(sPath).absolutePath());
    if (!SaveCsv(sPath))
        ShowError(QStringLiteral("Failed to save: ") + QDir::toNativeSeparators(sPath), this);
}

void TformSummary::ShowSummary()
{
    // The table holds the command's own lines, field by field.
    const QStringList slLines = Csv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    gridSummary->setRowCount(int(slLines.size()) - 1);
    for (int r = 1; r < slLines.size(); ++r) {
        const QStringList slFields = slLines[r].split(QLatin1Char(','));
        for (int c = 0; c < slFields.size() && c < gridSummary->columnCount(); ++c) {
            auto *pItem = new QTableWidgetItem(slFields[c]);
            if (c > 0)
                pItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gridSummary->setItem(r - 1, c, pItem);
        }
    }

    // Bars of the daily LAeq and Lden; a day without a level has no bar.
    QVector<double> aflX, aflLAeq, aflLden;
    QSharedPointer<QCPAxisTickerText> pTicker(new QCPAxisTickerText);
    double flTop = 0.0;
    for (size_t i = 0; i < m_summary.aDays.size(); ++i) {
        const TStatsFigures &fig = m_summary.aDays[i].fig;
        const double flX = double(i);
        aflX << flX;
        aflLAeq << (IsNoLevel(fig.flLAeq) ? qQNaN() : fig.flLAeq);
        aflLden << (IsNoLevel(fig.flLden) ? qQNaN() : fig.flLden);
        for (const double fl : { fig.flLAeq, fig.flLden }) {
            if (!IsNoLevel(fl))
                flTop = std::max(flTop, fl);
        }
        pTicker->addTick(flX, IsoDateStr(DirNameToDate(m_summary.aDays[i].sDate)));
    }
    auto *pLAeq = qobject_cast<QCPBars *>(chartSummary->plottable(0));
    auto *pLden = qobject_cast<QCPBars *>(chartSummary->plottable(1));
    pLAeq->setData(aflX, aflLAeq);
    pLden->setData(aflX, aflLden);
    chartSummary->xAxis->setTicker(pTicker);
    chartSummary->xAxis->setTickLabelRotation(aflX.size() > 10 ? 60 : 0);
    chartSummary->xAxis->setRange(-0.6, std::max(0.6, double(aflX.size()) - 0.4));
    chartSummary->yAxis->setRange(0.0, std::max(10.0, std::ceil((flTop + 5.0) / 10.0) * 10.0));
    chartSummary->replot();
}

void TformSummary::UpdateButtons()
{
    const bool bRunning = m_pThread != nullptr;
    btnSummarise->setEnabled(!bRunning);
    btnCancel->setEnabled(bRunning);
    btnSaveCsv->setEnabled(!bRunning && m_bDone);
    dateFrom->setEnabled(!bRunning);
    dateTo->setEnabled(!bRunning);
    comboExclude->setEnabled(!bRunning);
}

void TformSummary::closeEvent(QCloseEvent *pEvent)
{
    Cancel();
    QDialog::closeEvent(pEvent);
}

} // namespace dlv
