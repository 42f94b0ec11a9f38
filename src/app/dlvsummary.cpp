#include "dlvsummary.h"

#include "dlvcfg.h"
#include "dlvdatefield.h"
#include "dlvdayload.h"
#include "dlvfilesys630.h"
#include "dlvjob.h"
#include "dlvmessages.h"
#include "dlvutils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace dlv {

TformSummary::TformSummary(TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent)
    : QDialog(pParent)
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_fnMeter(std::move(fnMeter))
{
    setObjectName(QStringLiteral("formSummary"));
    resize(900, 600);

    auto *pLayout = new QVBoxLayout(this);
    auto *pTop = new QHBoxLayout;
    dateFrom = new QDateEdit(this);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new QDateEdit(this);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    for (QDateEdit *p : { dateFrom, dateTo }) {
        SetupDateField(p);
        p->setDate(QDate::currentDate());
    }
    comboExclude = new QComboBox(this);
    comboExclude->setObjectName(QStringLiteral("comboExclude"));
    comboExclude->addItem(QStringLiteral("All seconds"), QStringLiteral("none"));
    comboExclude->addItem(QStringLiteral("Without events"), QStringLiteral("events"));
    comboExclude->addItem(QStringLiteral("Without reported events"), QStringLiteral("reported"));
    if (Cfg) {
        if (const auto ex = ParseExclusionList(Cfg->SummaryExclusion()))
            SetExclusion(*ex);
    }
    btnSummarise = new QPushButton(QStringLiteral("&Summarise"), this);
    btnSummarise->setObjectName(QStringLiteral("btnSummarise"));
    btnSummarise->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSaveCsv = new QPushButton(QStringLiteral("Save as CSV"), this);
    btnSaveCsv->setObjectName(QStringLiteral("btnSaveCsv"));

    // The hours at which day, evening and night begin, and which night a
    // date counts.
    auto *pPeriods = new QHBoxLayout;
    auto spin = [this](const char *pName, int nMin, int nMax) {
        auto *p = new QSpinBox(this);
        p->setObjectName(QLatin1String(pName));
        p->setRange(nMin, nMax);
        p->setSuffix(QStringLiteral(":00"));
        return p;
    };
    spinDay = spin("spinDay", 1, 21);
    spinEvening = spin("spinEvening", 2, 22);
    spinNight = spin("spinNight", 3, 23);
    comboNight = new QComboBox(this);
    comboNight->setObjectName(QStringLiteral("comboNight"));
    comboNight->addItem(QString(), int(TNightMode::SameDate));
    comboNight->addItem(QString(), int(TNightMode::Following));
    pPeriods->addWidget(new QLabel(QStringLiteral("Day from"), this));
    pPeriods->addWidget(spinDay);
    pPeriods->addWidget(new QLabel(QStringLiteral("Evening from"), this));
    pPeriods->addWidget(spinEvening);
    pPeriods->addWidget(new QLabel(QStringLiteral("Night from"), this));
    pPeriods->addWidget(spinNight);
    pPeriods->addWidget(comboNight);
    pPeriods->addStretch(1);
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
    pLayout->addLayout(pPeriods);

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

    lblHeading = new QLabel(this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    QFont fontHeading = lblHeading->font();
    fontHeading.setBold(true);
    lblHeading->setFont(fontHeading);
    lblHeading->setWordWrap(true);
    pLayout->addWidget(lblHeading);

    gridSummary = new QTableWidget(this);
    gridSummary->setObjectName(QStringLiteral("gridSummary"));
    gridSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSummary->verticalHeader()->hide();
    const QStringList slHead = SummaryColumnHeadings();
    gridSummary->setColumnCount(int(slHead.size()));
    gridSummary->setHorizontalHeaderLabels(slHead);
    gridSummary->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    pLayout->addWidget(gridSummary, 1);

    chartSummary = new QCustomPlot(this);
    chartSummary->setObjectName(QStringLiteral("chartSummary"));
    chartSummary->setMinimumHeight(200);
    chartSummary->yAxis->setLabel(QStringLiteral("dB(A)"));
    // The legend goes in a row of its own above the bars, so it covers none.
    chartSummary->legend->setVisible(true);
    chartSummary->axisRect()->insetLayout()->take(chartSummary->legend);
    chartSummary->plotLayout()->insertRow(0);
    chartSummary->plotLayout()->addElement(0, 0, chartSummary->legend);
    chartSummary->plotLayout()->setRowStretchFactor(0, 0.001);
    chartSummary->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    chartSummary->legend->setBorderPen(Qt::NoPen);
    chartSummary->legend->setMargins(QMargins(0, 0, 0, 0));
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

    m_pJob = new TJob(this);
    connect(m_pJob, &TJob::Progress, this, &TformSummary::DayProgress);
    connect(m_pJob, &TJob::Finished, this, &TformSummary::RunFinished);
    connect(m_pJob, &TJob::Stopped, this, &TformSummary::RunFinished);
    connect(btnSummarise, &QPushButton::clicked, this, &TformSummary::Start);
    connect(btnCancel, &QPushButton::clicked, this, &TformSummary::Cancel);
    connect(btnSaveCsv, &QPushButton::clicked, this, &TformSummary::btnSaveCsvClick);
    for (QSpinBox *p : { spinDay, spinEvening, spinNight })
        connect(p, &QSpinBox::valueChanged, this, &TformSummary::PeriodsChange);
    // The hours and the night last chosen.
    TStatsPeriods periods;
    TNightMode night = TNightMode::SameDate;
    if (Cfg) {
        periods = ParsePeriods(Cfg->SummaryPeriods()).value_or(TStatsPeriods());
        night = ParseNightMode(Cfg->SummaryNight()).value_or(TNightMode::SameDate);
    }
    SetPeriods(periods);
    SetNightMode(night);
    UpdateButtons();
    UpdateTitle();
    FitDefaultSize();
}

void TformSummary::FitDefaultSize()
{
    // At its first size the window shows every column of the table, L90
    // last, and a week's rows with the "all" row below them, unscrolled.
    QHeaderView *pHead = gridSummary->horizontalHeader();
    const QFontMetrics fm(gridSummary->font());
    int nWidth = 0;
    for (int c = 0; c < gridSummary->columnCount(); ++c) {
        int n = pHead->sectionSizeHint(c);
        if (c == 0)
            n = std::max(n, fm.horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
        nWidth += n;
    }
    const int nFrame = 2 * gridSummary->frameWidth();
    const int nScroll = gridSummary->verticalScrollBar()->sizeHint().width();
    gridSummary->setMinimumWidth(nWidth + nFrame + nScroll);
    constexpr int kRowsShown = 8; // seven days and "all"
    gridSummary->setMinimumHeight(pHead->sizeHint().height()
        + kRowsShown * gridSummary->verticalHeader()->defaultSectionSize() + nFrame);
    const QSize sz = minimumSizeHint();
    resize(std::max(900, sz.width()), std::max(600, sz.height()));
}

TformSummary::~TformSummary()
{
    // Before the widgets go: the run reports to none of them afterwards.
    StopRun();
}

bool TformSummary::IsRunning() const
{
    return m_pJob->IsRunning();
}

void TformSummary::PrepareRange()
{
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    if (sMeter == m_sRangeMeter)
        return;
    m_sRangeMeter = sMeter;
    UpdateTitle();
    const QString sBase = m_fnBaseDir ? m_fnBaseDir() : QString();
    TDLVFileSys tree([sBase] { return sBase; });
    const QStringList slDays
        = DaysInRange(tree.GetMonths(sMeter), QDate(1, 1, 1), QDate(9999, 12, 31));
    if (slDays.isEmpty())
        return;
    auto date = [](const QString &s) { return QDate::fromString(s, QStringLiteral("yyyyMMdd")); };
    SetRange(date(slDays.first()), date(slDays.last()));
}

void TformSummary::MeterShown()
{
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    if (sMeter == m_sRangeMeter)
        return;
    if (IsRunning() || (m_bDone && sMeter != m_sMeter)) {
        // A run under way stops after its day; its figures are not shown.
        if (IsRunning()) {
            m_pJob->Cancel();
            RunFinished();
        }
        ClearSummary();
        lblStatus->setText(QStringLiteral("The main window shows meter %1 now.").arg(sMeter));
    }
    PrepareRange();
    UpdateTitle();
}

void TformSummary::SetRange(const QDate &dFrom, const QDate &dTo)
{
    dateFrom->setDate(dFrom);
    dateTo->setDate(dTo);
}

void TformSummary::SetExclusion(const TExclusionChoice &choice)
{
    m_choice = choice;
    const QString s = ExclusionListText(choice);
    int i = comboExclude->findData(s);
    if (i < 0) {
        comboExclude->addItem(ExclusionChoiceText(choice), s);
        i = comboExclude->count() - 1;
    }
    comboExclude->setCurrentIndex(i);
}

TExclusionChoice TformSummary::Exclusion() const
{
    return ParseExclusionList(comboExclude->currentData().toString(), m_choice).value_or(m_choice);
}

void TformSummary::SetPeriods(const TStatsPeriods &periods)
{
    const TStatsPeriods p = periods.IsValid() ? periods : TStatsPeriods();
    const QSignalBlocker b1(spinDay), b2(spinEvening), b3(spinNight);
    spinDay->setValue(p.nDay);
    spinEvening->setValue(p.nEvening);
    spinNight->setValue(p.nNight);
    PeriodsChange();
}

TStatsPeriods TformSummary::Periods() const
{
    return { spinDay->value(), spinEvening->value(), spinNight->value() };
}

void TformSummary::SetNightMode(TNightMode night)
{
    comboNight->setCurrentIndex(comboNight->findData(int(night)));
}

TNightMode TformSummary::NightMode() const
{
    return TNightMode(comboNight->currentData().toInt());
}

void TformSummary::PeriodsChange()
{
    // The night choices name the hours they stand for.
    const TStatsPeriods p = Periods();
    auto hour = [](int n) { return QStringLiteral("%1:00").arg(n, 2, 10, QLatin1Char('0')); };
    comboNight->setItemText(0,
        QStringLiteral("Night of the same date (00:00-%1 and %2-24:00)")
            .arg(hour(p.nDay), hour(p.nNight)));
    comboNight->setItemText(1,
        QStringLiteral("Night that follows the date (%1 to %2 next day)")
            .arg(hour(p.nNight), hour(p.nDay)));
    if (!IsRunning() && !p.IsValid())
        lblStatus->setText(
            QStringLiteral("The day must begin before the evening, and the evening before the "
                           "night."));
    else if (!IsRunning() && lblStatus->text().startsWith(QLatin1String("The day must")))
        lblStatus->clear();
    UpdateButtons();
}

QString TformSummary::TitleText(const QString &sMeter, const QDate &dFrom, const QDate &dTo)
{
    QString s = QStringLiteral("Summary");
    if (sMeter.isEmpty())
        return s;
    s += QStringLiteral(" - meter ") + sMeter;
    if (dFrom.isValid() && dTo.isValid())
        s += QStringLiteral(", %1 to %2")
                 .arg(dFrom.toString(QLatin1String(kDateFieldFormat)),
                     dTo.toString(QLatin1String(kDateFieldFormat)));
    return s;
}

QString TformSummary::HeadingText(const QString &sMeter, const QDate &dFrom, const QDate &dTo,
    const TStatsPeriods &periods, TNightMode night)
{
    auto hour = [](int n) { return QStringLiteral("%1:00").arg(n, 2, 10, QLatin1Char('0')); };
    const QString sNight = night == TNightMode::Following
        ? QStringLiteral("night %1 to %2 of the next date")
              .arg(hour(periods.nNight), hour(periods.nDay))
        : QStringLiteral("night 00:00-%1 and %2-24:00 of the same date")
              .arg(hour(periods.nDay), hour(periods.nNight));
    return QStringLiteral("Meter %1, %2 to %3: day from %4, evening from %5, %6")
        .arg(sMeter, dFrom.toString(QLatin1String(kDateFieldFormat)),
            dTo.toString(QLatin1String(kDateFieldFormat)), hour(periods.nDay),
            hour(periods.nEvening), sNight);
}

void TformSummary::UpdateTitle()
{
    if (m_bDone && m_sMeter == m_sRangeMeter) {
        setWindowTitle(TitleText(m_sMeter, m_dFrom, m_dTo));
        lblHeading->setText(HeadingText(m_sMeter, m_dFrom, m_dTo, m_opt.periods, m_opt.night));
    } else {
        setWindowTitle(TitleText(m_sRangeMeter, QDate(), QDate()));
        lblHeading->setText(m_sRangeMeter.isEmpty()
                ? QString()
                : QStringLiteral("Meter %1: no summary yet").arg(m_sRangeMeter));
    }
}

void TformSummary::Start()
{
    if (IsRunning())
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
    opt.periods = Periods();
    opt.night = NightMode();
    if (!opt.periods.IsValid())
        return;
    if (Cfg) {
        Cfg->SetSummaryPeriods(PeriodsText(opt.periods));
        Cfg->SetSummaryNight(NightModeName(opt.night));
        // The export's workbook counts as the last summary did.
        Cfg->SetSummaryExclusion(ExclusionListText(opt.exclusion));
    }
    m_sMeter = sMeter;
    m_opt = opt;
    m_dFrom = dateFrom->date();
    m_dTo = dateTo->date();
    progressSummary->setRange(0, std::max(1, int(slDates.size())));
    progressSummary->setValue(0);
    lblStatus->setText(QStringLiteral("Summarising %1 days...").arg(slDates.size()));
    auto pOut = std::make_shared<TSummary>();
    pOut->bCancelled = true; // until the run has summarised
    m_pRunSummary = pOut;
    m_pJob->Start([sBase, sMeter, slDates, opt, pOut, fnHook = m_fnRunHook](TJobRun &run) {
        if (fnHook)
            fnHook(run);
        // Each run has a day measurement of its own, on this thread only.
        auto pDay = std::make_unique<TFileSys630>([sBase] { return sBase; });
        *pOut = SummariseDays(*pDay, sMeter, slDates, opt, &run);
        return QVariant();
    });
    UpdateButtons();
}

void TformSummary::Cancel()
{
    RequestStop();
}

bool TformSummary::RequestStop()
{
    if (m_pJob->IsStopping())
        return true;
    if (!IsRunning())
        return false;
    if (!m_pJob->Stop()) {
        RunFinished(); // it had just ended
        return false;
    }
    btnCancel->setEnabled(false);
    lblStatus->setText(QStringLiteral("Stopping after the day under way..."));
    return true;
}

void TformSummary::StopRun()
{
    m_pJob->Cancel();
    m_pRunSummary.reset();
}

void TformSummary::DayProgress(int nDone, int nCount, const QString &sDate)
{
    progressSummary->setRange(0, std::max(1, nCount));
    progressSummary->setValue(nDone);
    lblStatus->setText(QStringLiteral("Day %1 of %2: %3")
                           .arg(nDone + 1)
                           .arg(nCount)
                           .arg(IsoDateStr(DirNameToDate(sDate))));
}

void TformSummary::RunFinished()
{
    if (!m_pRunSummary)
        return;
    // The run has ended (delivered or cancelled): what it left is whole.
    const TSummary summary = std::move(*m_pRunSummary);
    m_pRunSummary.reset();
    if (m_sMeter != (m_fnMeter ? m_fnMeter() : QString())) {
        // The main window went on to another meter meanwhile: these figures
        // are not of the meter the window is about now.
        ClearSummary();
        UpdateButtons();
        UpdateTitle();
        emit summaryFinished();
        return;
    }
    m_summary = summary;
    m_bDone = true;
    UpdateTitle();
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
    for (size_t i = 0; i < m_summary.aDays.size(); ++i) {
        const TStatsFigures &fig = m_summary.aDays[i].fig;
        const double flX = double(i);
        aflX << flX;
        aflLAeq << (IsNoLevel(fig.flLAeq) ? qQNaN() : fig.flLAeq);
        aflLden << (IsNoLevel(fig.flLden) ? qQNaN() : fig.flLden);
        pTicker->addTick(flX, IsoDateStr(DirNameToDate(m_summary.aDays[i].sDate)));
    }
    auto *pLAeq = qobject_cast<QCPBars *>(chartSummary->plottable(0));
    auto *pLden = qobject_cast<QCPBars *>(chartSummary->plottable(1));
    pLAeq->setData(aflX, aflLAeq);
    pLden->setData(aflX, aflLden);
    chartSummary->xAxis->setTicker(pTicker);
    chartSummary->xAxis->setRange(-0.6, std::max(0.6, double(aflX.size()) - 0.4));
    QVector<double> aflAll = aflLAeq;
    aflAll += aflLden;
    const TLevelAxis axis
        = BarLevelAxis(std::span<const double>(aflAll.constData(), aflAll.size()));
    // The bars keep their levels and rise from 0 dB; the axis cuts them off
    // a little below the lowest, so they show from its foot.
    chartSummary->yAxis->setRange(axis.flLower, axis.flUpper);
    FitDateLabels();
}

void TformSummary::FitDateLabels()
{
    // Date labels side by side while each date has room for its label;
    // slanted when they would run into each other, so every date stays
    // readable at any width of the window.
    const int nDays = std::max<int>(1, int(m_summary.aDays.size()));
    const int nLabel = QFontMetrics(chartSummary->xAxis->tickLabelFont())
                           .horizontalAdvance(QStringLiteral("0000-00-00"));
    const int nRoom = chartSummary->width() / nDays;
    chartSummary->xAxis->setTickLabelRotation(nRoom < nLabel + 12 ? 60 : 0);
    chartSummary->replot();
}

void TformSummary::resizeEvent(QResizeEvent *pEvent)
{
    QDialog::resizeEvent(pEvent);
    if (m_bDone)
        FitDateLabels();
}

void TformSummary::ClearSummary()
{
    m_summary = TSummary();
    m_bDone = false;
    gridSummary->setRowCount(0);
    for (int i = 0; i < chartSummary->plottableCount(); ++i) {
        if (auto *pBars = qobject_cast<QCPBars *>(chartSummary->plottable(i)))
            pBars->data()->clear();
    }
    // No dates of the summary put away stay under the axis.
    chartSummary->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText));
    chartSummary->replot();
    progressSummary->setValue(0);
}

void TformSummary::UpdateButtons()
{
    const bool bRunning = IsRunning();
    btnSummarise->setEnabled(!bRunning && Periods().IsValid());
    btnCancel->setEnabled(bRunning);
    btnSaveCsv->setEnabled(!bRunning && m_bDone);
    dateFrom->setEnabled(!bRunning);
    dateTo->setEnabled(!bRunning);
    comboExclude->setEnabled(!bRunning);
    for (QWidget *p : { static_cast<QWidget *>(spinDay), static_cast<QWidget *>(spinEvening),
             static_cast<QWidget *>(spinNight), static_cast<QWidget *>(comboNight) })
        p->setEnabled(!bRunning);
}

void TformSummary::closeEvent(QCloseEvent *pEvent)
{
    Cancel();
    QDialog::closeEvent(pEvent);
}

} // namespace dlv
