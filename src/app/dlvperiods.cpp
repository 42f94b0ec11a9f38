#include "dlvperiods.h"

#include "dlvjob.h"
#include "dlvutils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

namespace dlv {

// ------------------------------------------------------------------ model

void TPeriodTableModel::SetTable(const TPeriodTable &table, double flMinCoverage)
{
    beginResetModel();
    m_table = table;
    m_flMinCoverage = flMinCoverage;
    endResetModel();
}

void TPeriodTableModel::SetMinCoverage(double flMinCoverage)
{
    m_flMinCoverage = flMinCoverage;
    if (!m_table.aRows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TPeriodTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.aRows.size());
}

int TPeriodTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(PeriodColumnHeadings().size());
}

QVariant TPeriodTableModel::data(const QModelIndex &index, int nRole) const
{
    if (!index.isValid() || size_t(index.row()) >= m_table.aRows.size())
        return {};
    const TPeriodRow &row = m_table.aRows[size_t(index.row())];
    const bool bBelow = !row.MeetsCoverage(m_flMinCoverage);
    if (nRole == Qt::ForegroundRole && bBelow)
        return QColor(Qt::gray);
    if (nRole == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (nRole == Qt::ToolTipRole && bBelow)
        return QStringLiteral("Below the minimum coverage: not used for the background level");
    if (nRole != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return SurveyRowTimeText(row.tStart);
    case 1:
        return FormatLevel(row.flCoverage) + (bBelow ? QStringLiteral(" *") : QString());
    case 2:
        return LevelText(row.flLAeq);
    case 3:
        return LevelText(row.flLAFmax);
    case 4:
        return LevelText(row.flL10);
    case 5:
        return LevelText(row.flL50);
    case 6:
        return LevelText(row.flL90);
    case 7:
        return row.nEvents;
    default:
        return {};
    }
}

QVariant TPeriodTableModel::headerData(int nSection, Qt::Orientation o, int nRole) const
{
    if (o != Qt::Horizontal || nRole != Qt::DisplayRole)
        return {};
    return PeriodColumnHeadings().value(nSection);
}

// ----------------------------------------------------------------- window

TformPeriods::TformPeriods(TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent)
    : QDialog(pParent)
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_fnMeter(std::move(fnMeter))
{
    setObjectName(QStringLiteral("formPeriods"));
    setWindowTitle(QStringLiteral("Periods"));
    resize(900, 700);
    auto *pLayout = new QVBoxLayout(this);
    auto *pTop = new QHBoxLayout;
    dateFrom = new QDateEdit(this);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new QDateEdit(this);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    for (QDateEdit *p : { dateFrom, dateTo }) {
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        p->setDate(QDate::currentDate());
    }
    comboInterval = new QComboBox(this);
    comboInterval->setObjectName(QStringLiteral("comboInterval"));
    for (const int n : { 1, 5, 15, 60 })
        comboInterval->addItem(QStringLiteral("%1 min").arg(n), n);
    comboInterval->setCurrentIndex(2);
    comboExclude = new QComboBox(this);
    comboExclude->setObjectName(QStringLiteral("comboExclude"));
    for (const char *p : { "none", "events", "reported", "marked", "events,marked,weather" }) {
        const TExclusionChoice choice = *ParseExclusionList(QString::fromLatin1(p));
        comboExclude->addItem(
            choice.IsNone() ? QStringLiteral("All seconds") : ExclusionChoiceText(choice),
            QLatin1String(p));
    }
    spinMinCoverage = new QDoubleSpinBox(this);
    spinMinCoverage->setObjectName(QStringLiteral("spinMinCoverage"));
    spinMinCoverage->setRange(0.0, 100.0);
    spinMinCoverage->setDecimals(0);
    spinMinCoverage->setSuffix(QStringLiteral(" %"));
    spinMinCoverage->setValue(50.0);
    btnMake = new QPushButton(QStringLiteral("&Make table"), this);
    btnMake->setObjectName(QStringLiteral("btnMake"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    pTop->addWidget(new QLabel(QStringLiteral("From"), this));
    pTop->addWidget(dateFrom);
    pTop->addWidget(new QLabel(QStringLiteral("to"), this));
    pTop->addWidget(dateTo);
    pTop->addWidget(new QLabel(QStringLiteral("Interval T"), this));
    pTop->addWidget(comboInterval);
    pTop->addWidget(comboExclude);
    pTop->addWidget(new QLabel(QStringLiteral("Minimum coverage"), this));
    pTop->addWidget(spinMinCoverage);
    pTop->addStretch(1);
    pTop->addWidget(btnMake);
    pTop->addWidget(btnCancel);
    pLayout->addLayout(pTop);

    auto *pProgress = new QHBoxLayout;
    progressPeriods = new QProgressBar(this);
    progressPeriods->setRange(0, 1);
    progressPeriods->setValue(0);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    pProgress->addWidget(progressPeriods, 1);
    pProgress->addWidget(lblStatus, 2);
    pLayout->addLayout(pProgress);

    lblHeading = new QLabel(this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setWordWrap(true);
    lblHeading->setText(
        QStringLiteral("LAeq,T, LAFmax,T and LA10/50/90,T of every interval T; the percentiles by "
                       "nearest rank over one-second LAeq values. Rows marked * are below the "
                       "minimum coverage and never used for the BS 4142 background level."));
    pLayout->addWidget(lblHeading);

    gridPeriods = new QTableView(this);
    gridPeriods->setObjectName(QStringLiteral("gridPeriods"));
    gridPeriods->setModel(&m_model);
    gridPeriods->verticalHeader()->hide();
    gridPeriods->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gridPeriods->setSelectionBehavior(QAbstractItemView::SelectRows);
    pLayout->addWidget(gridPeriods, 1);

    chartPeriods = new QCustomPlot(this);
    chartPeriods->setObjectName(QStringLiteral("chartPeriods"));
    chartPeriods->setMinimumHeight(220);
    chartPeriods->yAxis->setLabel(QStringLiteral("dB(A)"));
    chartPeriods->xAxis->setLabel(QStringLiteral("Date"));
    chartPeriods->legend->setVisible(true);
    const struct
    {
        const char *pName;
        QColor clr;
    } aLines[2] = { { "LAeq,T", QColor(68, 102, 163) }, { "LA90,T", QColor(214, 118, 40) } };
    for (const auto &l : aLines) {
        QCPGraph *p = chartPeriods->addGraph();
        p->setName(QLatin1String(l.pName));
        p->setPen(QPen(l.clr, 1.5));
        p->setLineStyle(QCPGraph::lsLine);
    }
    pLayout->addWidget(chartPeriods, 1);

    auto *pBottom = new QHBoxLayout;
    btnSaveCsv = new QPushButton(QStringLiteral("&Save as CSV..."), this);
    btnSaveCsv->setObjectName(QStringLiteral("btnSaveCsv"));
    btnAssess = new QPushButton(QStringLiteral("&Assessment (BS 4142)..."), this);
    btnAssess->setObjectName(QStringLiteral("btnAssess"));
    pBottom->addWidget(btnSaveCsv);
    pBottom->addStretch(1);
    pBottom->addWidget(btnAssess);
    pLayout->addLayout(pBottom);

    m_pJob = new TJob(this);
    connect(m_pJob, &TJob::Progress, this, [this](int nDone, int nCount, const QString &sWhat) {
        progressPeriods->setRange(0, std::max(1, nCount));
        progressPeriods->setValue(nDone);
        lblStatus->setText(QStringLiteral("Day %1 of %2: %3")
                               .arg(nDone + 1)
                               .arg(nCount)
                               .arg(IsoDateStr(DirNameToDate(sWhat))));
    });
    connect(m_pJob, &TJob::Finished, this, &TformPeriods::RunFinished);
    connect(btnMake, &QPushButton::clicked, this, &TformPeriods::Start);
    connect(btnCancel, &QPushButton::clicked, this, &TformPeriods::Cancel);
    connect(btnSaveCsv, &QPushButton::clicked, this, &TformPeriods::btnSaveCsvClick);
    connect(btnAssess, &QPushButton::clicked, this,
        [this] { emit assessRequested(dateFrom->date(), dateTo->date()); });
    connect(spinMinCoverage, &QDoubleSpinBox::valueChanged, this,
        [this](double fl) { m_model.SetMinCoverage(fl); });
    UpdateButtons();
}

TformPeriods::~TformPeriods()
{
    m_pJob->Cancel();
    m_pRun.reset();
}

void TformPeriods::SetRange(const QDate &dFrom, const QDate &dTo)
{
    dateFrom->setDate(dFrom);
    dateTo->setDate(dTo);
}

void TformPeriods::SetMinutes(int nMinutes)
{
    const int n = comboInterval->findData(nMinutes);
    if (n >= 0)
        comboInterval->setCurrentIndex(n);
}

bool TformPeriods::IsRunning() const
{
    return m_pJob->IsRunning();
}

void TformPeriods::Start()
{
    if (IsRunning())
        return;
    const QString sBase = m_fnBaseDir ? m_fnBaseDir() : QString();
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    if (!TDLVFileSys::IsSerNumDir(sMeter)) {
        lblStatus->setText(QStringLiteral("No meter is shown in the main window."));
        return;
    }
    if (dateFrom->date() > dateTo->date()) {
        lblStatus->setText(QStringLiteral("The first date is after the last."));
        return;
    }
    m_sMeter = sMeter;
    m_dFrom = dateFrom->date();
    m_dTo = dateTo->date();
    const int nMinutes = comboInterval->currentData().toInt();
    TSurveyOptions opt;
    opt.exclusion
        = ParseExclusionList(comboExclude->currentData().toString()).value_or(TExclusionChoice());
    auto pOut = std::make_shared<TPeriodTable>();
    pOut->bCancelled = true;
    m_pRun = pOut;
    const QDate dFrom = m_dFrom, dTo = m_dTo;
    lblStatus->setText(QStringLiteral("Reading the days..."));
    m_pJob->Start([sBase, sMeter, dFrom, dTo, nMinutes, opt, pOut](TJobRun &run) {
        *pOut = MakePeriodTable(sBase, sMeter, dFrom, dTo, nMinutes, opt, &run);
        return QVariant();
    });
    UpdateButtons();
}

void TformPeriods::Cancel()
{
    if (!IsRunning())
        return;
    m_pJob->Cancel();
    RunFinished();
}

void TformPeriods::RunFinished()
{
    if (!m_pRun)
        return;
    const TPeriodTable table = std::move(*m_pRun);
    m_pRun.reset();
    m_model.SetTable(table, spinMinCoverage->value());
    setWindowTitle(QStringLiteral("Periods - meter %1, %2 to %3")
                       .arg(m_sMeter, m_dFrom.toString(Qt::ISODate), m_dTo.toString(Qt::ISODate)));
    progressPeriods->setValue(progressPeriods->maximum());
    QString s = table.bCancelled ? QStringLiteral("Cancelled.")
                                 : QStringLiteral("%1 intervals.").arg(table.aRows.size());
    if (!table.slLeftOut.isEmpty())
        s += QStringLiteral(" Left out: ") + table.slLeftOut.join(QStringLiteral("; "));
    lblStatus->setText(s);
    DrawChart();
    UpdateButtons();
    emit periodsFinished();
}

void TformPeriods::DrawChart()
{
    const int nDays = int(m_dFrom.daysTo(m_dTo) + 1);
    const TPeriodChart chart = PeriodChartOf(m_model.Table(), m_dFrom, nDays);
    chartPeriods->clearItems();
    const QVector<double> aflX(chart.aflX.begin(), chart.aflX.end());
    chartPeriods->graph(0)->setData(
        aflX, QVector<double>(chart.aflLAeq.begin(), chart.aflLAeq.end()), true);
    chartPeriods->graph(1)->setData(
        aflX, QVector<double>(chart.aflL90.begin(), chart.aflL90.end()), true);
    QSharedPointer<QCPAxisTickerText> pTicker(new QCPAxisTickerText);
    const int nStep = std::max(1, nDays / 10);
    for (int d = 0; d < nDays; d += nStep)
        pTicker->addTick(24.0 * d, m_dFrom.addDays(d).toString(QStringLiteral("MM-dd")));
    chartPeriods->xAxis->setTicker(pTicker);
    chartPeriods->xAxis->setRange(0.0, std::max(1.0, chart.flHours));
    chartPeriods->rescaleAxes(true);
    chartPeriods->xAxis->setRange(0.0, std::max(1.0, chart.flHours));
    const QCPRange y = chartPeriods->yAxis->range();
    chartPeriods->yAxis->setRange(
        std::floor(y.lower / 5.0) * 5.0 - 5.0, std::ceil(y.upper / 5.0) * 5.0 + 5.0);
    // The nights (23:00-07:00) shaded behind the lines.
    for (const auto &[flFrom, flTo] : chart.aNights) {
        auto *pRect = new QCPItemRect(chartPeriods);
        pRect->setLayer(QStringLiteral("background"));
        pRect->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
        pRect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        pRect->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
        pRect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        pRect->topLeft->setCoords(flFrom, 0.0);
        pRect->bottomRight->setCoords(flTo, 1.0);
        pRect->setPen(Qt::NoPen);
        pRect->setBrush(QColor(40, 40, 90, 40));
    }
    chartPeriods->replot();
}

bool TformPeriods::SaveCsv(const QString &sPath) const
{
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray ab = PeriodCsv(m_model.Table()).toUtf8();
    return f.write(ab) == ab.size() && f.commit();
}

void TformPeriods::btnSaveCsvClick()
{
    const QString sPath
        = QFileDialog::getSaveFileName(this, QStringLiteral("Save the period table"),
            QStringLiteral("periods-%1.csv").arg(m_sMeter), QStringLiteral("CSV files (*.csv)"));
    if (sPath.isEmpty())
        return;
    if (!SaveCsv(sPath))
        lblStatus->setText(QStringLiteral("The table could not be saved to %1.").arg(sPath));
}

void TformPeriods::UpdateButtons()
{
    const bool bRunning = IsRunning();
    btnMake->setEnabled(!bRunning);
    btnCancel->setEnabled(bRunning);
    btnSaveCsv->setEnabled(!bRunning && !m_model.Table().aRows.empty());
}

void TformPeriods::closeEvent(QCloseEvent *pEvent)
{
    Cancel();
    QDialog::closeEvent(pEvent);
}

} // namespace dlv
