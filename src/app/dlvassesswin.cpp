#include "dlvassesswin.h"

#include "dlvassessreport.h"
#include "dlvjob.h"
#include "dlvutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace dlv {

namespace {

QString SpansText(const std::vector<TSurveySpan> &a)
{
    QStringList sl;
    for (const TSurveySpan &s : a)
        sl << SpanText(s);
    return sl.join(QStringLiteral(", "));
}

// Empty text: no period; otherwise a list of FROM/TO.
std::optional<std::vector<TSurveySpan>> SpansOf(const QString &s, const char *pName, QString *psWhy)
{
    const QString sTrim = QString(s).remove(QLatin1Char(' '));
    if (sTrim.isEmpty())
        return std::vector<TSurveySpan>();
    QString sWhy;
    auto a = ParseSpanList(sTrim, &sWhy);
    if (!a && psWhy)
        *psWhy = QStringLiteral("%1 periods: %2").arg(QLatin1String(pName), sWhy);
    return a;
}

void SetCorrection(QComboBox *pCombo, QDoubleSpinBox *pSpin, const TCorrectionInput &c)
{
    pCombo->setCurrentIndex(int(c.mode));
    pSpin->setValue(c.flDb);
}

TCorrectionInput CorrectionOf(const QComboBox *pCombo, const QDoubleSpinBox *pSpin)
{
    return { TCorrectionInput::Mode(pCombo->currentIndex()), pSpin->value() };
}

} // namespace

TformAssess::TformAssess(TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent)
    : QDialog(pParent)
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_fnMeter(std::move(fnMeter))
{
    setObjectName(QStringLiteral("formAssess"));
    setWindowTitle(QStringLiteral("Assessment (BS 4142:2014+A1:2019)"));
    resize(920, 820);
    auto *pLayout = new QVBoxLayout(this);
    auto *pForm = new QFormLayout;
    const QString sTimes = QStringLiteral("YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM, ...");
    editSpecific = new QLineEdit(this);
    editSpecific->setObjectName(QStringLiteral("editSpecific"));
    editResidual = new QLineEdit(this);
    editResidual->setObjectName(QStringLiteral("editResidual"));
    editBackground = new QLineEdit(this);
    editBackground->setObjectName(QStringLiteral("editBackground"));
    for (QLineEdit *p : { editSpecific, editResidual, editBackground })
        p->setPlaceholderText(sTimes);
    pForm->addRow(QStringLiteral("&Specific periods (source on)"), editSpecific);
    pForm->addRow(QStringLiteral("&Residual periods (source off)"), editResidual);
    pForm->addRow(QStringLiteral("&Background periods"), editBackground);

    auto correctionRow = [this, pForm](const QString &sLabel, const char *pName, double flMax,
                             QComboBox *&pCombo, QDoubleSpinBox *&pSpin) {
        pCombo = new QComboBox(this);
        pCombo->setObjectName(QStringLiteral("combo%1").arg(QLatin1String(pName)));
        pCombo->addItems({ QStringLiteral("None"), QStringLiteral("Chosen"),
            QStringLiteral("From the analysis of the recordings") });
        pSpin = new QDoubleSpinBox(this);
        pSpin->setObjectName(QStringLiteral("spin%1").arg(QLatin1String(pName)));
        pSpin->setRange(0.0, flMax);
        pSpin->setDecimals(1);
        pSpin->setSuffix(QStringLiteral(" dB"));
        auto *pRow = new QHBoxLayout;
        pRow->addWidget(pCombo);
        pRow->addWidget(pSpin);
        pRow->addStretch(1);
        pForm->addRow(sLabel, pRow);
    };
    correctionRow(QStringLiteral("&Tonal (0-6 dB)"), "Tonal", 6.0, comboTonal, spinTonal);
    correctionRow(
        QStringLiteral("&Impulsive (0-9 dB)"), "Impulsive", 9.0, comboImpulsive, spinImpulsive);
    comboIntermittency = new QComboBox(this);
    comboIntermittency->setObjectName(QStringLiteral("comboIntermittency"));
    comboOther = new QComboBox(this);
    comboOther->setObjectName(QStringLiteral("comboOther"));
    for (QComboBox *p : { comboIntermittency, comboOther })
        p->addItems({ QStringLiteral("0 dB"), QStringLiteral("3 dB") });
    pForm->addRow(QStringLiteral("I&ntermittency"), comboIntermittency);
    pForm->addRow(QStringLiteral("&Other characteristics"), comboOther);
    spinMinCoverage = new QDoubleSpinBox(this);
    spinMinCoverage->setObjectName(QStringLiteral("spinMinCoverage"));
    spinMinCoverage->setRange(0.0, 100.0);
    spinMinCoverage->setDecimals(0);
    spinMinCoverage->setSuffix(QStringLiteral(" %"));
    spinMinCoverage->setValue(50.0);
    pForm->addRow(QStringLiteral("&Minimum coverage"), spinMinCoverage);
    checkBackground = new QCheckBox(QStringLiteral("Choose the background level:"), this);
    checkBackground->setObjectName(QStringLiteral("checkBackground"));
    spinBackground = new QDoubleSpinBox(this);
    spinBackground->setObjectName(QStringLiteral("spinBackground"));
    spinBackground->setRange(0.0, 200.0);
    spinBackground->setDecimals(0);
    spinBackground->setSuffix(QStringLiteral(" dB"));
    editReason = new QLineEdit(this);
    editReason->setObjectName(QStringLiteral("editReason"));
    editReason->setPlaceholderText(QStringLiteral("why (kept with the assessment)"));
    auto *pBg = new QHBoxLayout;
    pBg->addWidget(checkBackground);
    pBg->addWidget(spinBackground);
    pBg->addWidget(editReason, 1);
    pForm->addRow(QStringLiteral("Background level"), pBg);
    pLayout->addLayout(pForm);

    auto *pButtons = new QHBoxLayout;
    auto *btnOpen = new QPushButton(QStringLiteral("&Open..."), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    auto *btnSave = new QPushButton(QStringLiteral("Sa&ve..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    pButtons->addWidget(btnOpen);
    pButtons->addWidget(btnSave);
    auto *btnPdf = new QPushButton(QStringLiteral("Save as &PDF..."), this);
    btnPdf->setObjectName(QStringLiteral("btnPdf"));
    pButtons->addWidget(btnPdf);
    connect(btnPdf, &QPushButton::clicked, this, &TformAssess::btnPdfClick);
    pButtons->addStretch(1);
    pLayout->addLayout(pButtons);

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    lblProblem->setStyleSheet(QStringLiteral("color: #a02020"));
    pLayout->addWidget(lblProblem);

    gridTr = new QTableWidget(this);
    gridTr->setObjectName(QStringLiteral("gridTr"));
    gridTr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridTr->verticalHeader()->hide();
    const QStringList slHead = ReferenceColumnHeadings();
    gridTr->setColumnCount(int(slHead.size()));
    gridTr->setHorizontalHeaderLabels(slHead);
    gridTr->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gridTr->horizontalHeader()->setStretchLastSection(true);
    pLayout->addWidget(gridTr, 1);

    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pLayout->addWidget(lblResult);

    chartHistogram = new QCustomPlot(this);
    chartHistogram->setObjectName(QStringLiteral("chartHistogram"));
    chartHistogram->setMinimumHeight(180);
    chartHistogram->xAxis->setLabel(
        QStringLiteral("LA90,15min, whole dB (BS 4142 clause 8 background sound level)"));
    chartHistogram->yAxis->setLabel(QStringLiteral("intervals"));
    auto *pBars = new QCPBars(chartHistogram->xAxis, chartHistogram->yAxis);
    pBars->setBrush(QColor(68, 102, 163));
    pBars->setWidth(0.8);
    auto *pChosen = new QCPBars(chartHistogram->xAxis, chartHistogram->yAxis);
    pChosen->setBrush(QColor(214, 118, 40));
    pChosen->setWidth(0.8);
    pLayout->addWidget(chartHistogram, 1);

    m_pJob = new TJob(this);
    connect(m_pJob, &TJob::Finished, this, &TformAssess::ReadFinished);
    connect(btnOpen, &QPushButton::clicked, this, &TformAssess::btnOpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TformAssess::btnSaveClick);
    auto recompute = [this] {
        if (!m_bSetting)
            Recompute();
    };
    for (QLineEdit *p : { editSpecific, editResidual, editBackground, editReason })
        connect(p, &QLineEdit::textChanged, this, recompute);
    for (QComboBox *p : { comboTonal, comboImpulsive, comboIntermittency, comboOther })
        connect(p, &QComboBox::currentIndexChanged, this, recompute);
    for (QDoubleSpinBox *p : { spinTonal, spinImpulsive, spinMinCoverage, spinBackground })
        connect(p, &QDoubleSpinBox::valueChanged, this, recompute);
    connect(checkBackground, &QCheckBox::toggled, this, recompute);
}

TformAssess::~TformAssess()
{
    m_pJob->Cancel();
    m_pRun.reset();
}

std::optional<TAssessInput> TformAssess::Input(QString *psWhy) const
{
    TAssessInput in;
    const auto aSpecific = SpansOf(editSpecific->text(), "specific", psWhy);
    const auto aResidual = SpansOf(editResidual->text(), "residual", psWhy);
    const auto aBackground = SpansOf(editBackground->text(), "background", psWhy);
    if (!aSpecific || !aResidual || !aBackground)
        return std::nullopt;
    in.aSpecific = *aSpecific;
    in.aResidual = *aResidual;
    in.aBackground = *aBackground;
    in.tonal = CorrectionOf(comboTonal, spinTonal);
    in.impulsive = CorrectionOf(comboImpulsive, spinImpulsive);
    in.intermittency = { comboIntermittency->currentIndex() == 1 ? TCorrectionInput::Mode::Chosen
                                                                 : TCorrectionInput::Mode::None,
        comboIntermittency->currentIndex() == 1 ? 3.0 : 0.0 };
    in.other = { comboOther->currentIndex() == 1 ? TCorrectionInput::Mode::Chosen
                                                 : TCorrectionInput::Mode::None,
        comboOther->currentIndex() == 1 ? 3.0 : 0.0 };
    in.flMinCoverage = spinMinCoverage->value();
    if (checkBackground->isChecked()) {
        in.flBackgroundDay = spinBackground->value();
        in.flBackgroundNight = spinBackground->value();
        in.sBackgroundReason = editReason->text();
    }
    return in;
}

void TformAssess::SetInput(const TAssessInput &in)
{
    m_bSetting = true;
    editSpecific->setText(SpansText(in.aSpecific));
    editResidual->setText(SpansText(in.aResidual));
    editBackground->setText(SpansText(in.aBackground));
    SetCorrection(comboTonal, spinTonal, in.tonal);
    SetCorrection(comboImpulsive, spinImpulsive, in.impulsive);
    comboIntermittency->setCurrentIndex(in.intermittency.flDb >= 3.0 ? 1 : 0);
    comboOther->setCurrentIndex(in.other.flDb >= 3.0 ? 1 : 0);
    spinMinCoverage->setValue(in.flMinCoverage);
    const std::optional<double> flChosen
        = in.flBackgroundDay ? in.flBackgroundDay : in.flBackgroundNight;
    checkBackground->setChecked(flChosen.has_value());
    spinBackground->setValue(flChosen.value_or(0.0));
    editReason->setText(in.sBackgroundReason);
    m_bSetting = false;
    Recompute();
}

void TformAssess::SuggestRange(const QDate &dFrom, const QDate &dTo)
{
    if (!editSpecific->text().isEmpty() || !dFrom.isValid() || dFrom > dTo)
        return;
    // The whole range as the background, the first day's daytime as the
    // source's: the user narrows both.
    TAssessInput in = Input().value_or(TAssessInput());
    in.aSpecific = { { SurveyTimeOf(dFrom, kDayFrom), SurveyTimeOf(dFrom, kNightFrom) } };
    in.aBackground = { { SurveyTimeOf(dFrom), SurveyTimeOf(dTo.addDays(1)) } };
    SetInput(in);
}

bool TformAssess::IsReading() const
{
    return m_pJob->IsRunning();
}

std::vector<TEventCharacter> TformAssess::Characters(const TAssessInput &in)
{
    std::vector<TEventCharacter> a;
    if (!m_pData
        || (in.tonal.mode != TCorrectionInput::Mode::Auto
            && in.impulsive.mode != TCorrectionInput::Mode::Auto))
        return a;
    for (const auto &[d, i] : EventsIn(*m_pData, in.aSpecific)) {
        const auto key = std::pair { d.toJulianDay(), i };
        auto it = m_mapCharacter.find(key);
        if (it == m_mapCharacter.end())
            it = m_mapCharacter.emplace(key, AnalyseSurveyEvent(*m_pData, d, i)).first;
        if (it->second)
            a.push_back(*it->second);
    }
    return a;
}

void TformAssess::Recompute()
{
    QString sWhy;
    const auto in = Input(&sWhy);
    if (in && sWhy.isEmpty())
        sWhy = CheckAssessInput(*in);
    if (!in || !sWhy.isEmpty()) {
        lblProblem->setText(sWhy);
        return;
    }
    lblProblem->clear();
    const auto [dFrom, dTo] = AssessDates(*in);
    if (!dFrom.isValid())
        return;
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    const QString sBase = WithTrailingSep(m_fnBaseDir ? m_fnBaseDir() : QString());
    if (!m_pData || m_pData->sMeter != sMeter || m_pData->sDataDir != sBase
        || m_pData->dFrom > dFrom || m_pData->dTo < dTo) {
        StartRead(dFrom, dTo);
        return;
    }
    m_assessment = Assess(*m_pData, *in, Characters(*in));
    Show();
    emit assessed();
}

void TformAssess::StartRead(const QDate &dFrom, const QDate &dTo)
{
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    const QString sBase = m_fnBaseDir ? m_fnBaseDir() : QString();
    if (!TDLVFileSys::IsSerNumDir(sMeter)) {
        lblProblem->setText(QStringLiteral("No meter is shown in the main window."));
        return;
    }
    if (dFrom.daysTo(dTo) > 366) {
        lblProblem->setText(QStringLiteral("The periods span more than a year."));
        return;
    }
    lblProblem->setText(QStringLiteral("Reading the days %1 to %2...")
                            .arg(dFrom.toString(Qt::ISODate), dTo.toString(Qt::ISODate)));
    auto pOut = std::make_shared<TSurveyData>();
    m_pRun = pOut;
    m_pJob->Start([sBase, sMeter, dFrom, dTo, pOut](TJobRun &run) {
        *pOut = ReadSurvey(sBase, sMeter, dFrom, dTo, TSurveyOptions(), &run);
        return QVariant();
    });
}

void TformAssess::ReadFinished()
{
    if (!m_pRun)
        return;
    m_pData = std::make_unique<TSurveyData>(std::move(*m_pRun));
    m_pRun.reset();
    m_mapCharacter.clear();
    lblProblem->clear();
    CheckChanged();
    Recompute();
}

void TformAssess::CheckChanged()
{
    if (!m_opened || !m_pData)
        return;
    const TFileHashes now = HashFiles(m_pData->sDataDir + m_pData->sMeter + QLatin1Char('/'),
        AssessFilesRead(*m_pData, m_opened->in));
    m_slChanged = ChangedFiles(m_opened->hashes, now);
    m_opened.reset();
}

void TformAssess::Show()
{
    const TAssessment &a = m_assessment;
    gridTr->setRowCount(int(a.aRows.size()));
    for (size_t i = 0; i < a.aRows.size(); ++i) {
        const QStringList sl = ReferenceRowTexts(a.aRows[i]);
        for (qsizetype c = 0; c < sl.size(); ++c) {
            auto *pItem = new QTableWidgetItem(sl[c]);
            if (int(i) == a.nChosen) {
                QFont f = pItem->font();
                f.setBold(true);
                pItem->setFont(f);
            }
            gridTr->setItem(int(i), int(c), pItem);
        }
    }
    QString sHtml = QStringLiteral("<p><b>BS 4142:2014+A1:2019</b></p><ul>");
    for (const QString &s : AssessmentLines(a))
        sHtml += QStringLiteral("<li>") + s.toHtmlEscaped() + QStringLiteral("</li>");
    sHtml += QStringLiteral("</ul>");
    if (!m_slChanged.isEmpty())
        sHtml += QStringLiteral("<p style=\"color:#a02020\"><b>The data changed since the "
                                "assessment was saved:</b> %1</p>")
                     .arg(m_slChanged.join(QStringLiteral(", ")).toHtmlEscaped());
    if (m_pData && !m_pData->LeftOut().isEmpty())
        sHtml += QStringLiteral("<p>Days left out: %1</p>")
                     .arg(m_pData->LeftOut().join(QStringLiteral("; ")).toHtmlEscaped());
    lblResult->setText(sHtml);
    DrawHistogram();
}

void TformAssess::DrawHistogram()
{
    const TBackground &bg = m_assessment.Background();
    auto *pBars = qobject_cast<QCPBars *>(chartHistogram->plottable(0));
    auto *pProposed = qobject_cast<QCPBars *>(chartHistogram->plottable(1));
    QVector<double> aflX, aflY, aflPx, aflPy;
    double flMax = 1.0;
    for (const auto &[nDb, nCount] : bg.aHistogram) {
        const bool bProposed = bg.nMode && nDb == *bg.nMode;
        (bProposed ? aflPx : aflX) << nDb;
        (bProposed ? aflPy : aflY) << nCount;
        flMax = std::max(flMax, double(nCount));
    }
    pBars->setData(aflX, aflY);
    pProposed->setData(aflPx, aflPy);
    pBars->setName(QStringLiteral("LA90,15min by %1").arg(DayPartName(m_assessment.part)));
    pProposed->setName(QStringLiteral("proposed (most frequent)"));
    chartHistogram->legend->setVisible(!bg.aHistogram.empty());
    if (!bg.aHistogram.empty())
        chartHistogram->xAxis->setRange(
            bg.aHistogram.front().first - 2.0, bg.aHistogram.back().first + 2.0);
    chartHistogram->yAxis->setRange(0.0, flMax * 1.15);
    chartHistogram->replot();
}

bool TformAssess::SaveFile(const QString &sPath, QString *psWhy)
{
    QString sWhy;
    const auto in = Input(&sWhy);
    if (!in) {
        if (psWhy)
            *psWhy = sWhy;
        return false;
    }
    TAssessFile file;
    file.sMeter = m_fnMeter ? m_fnMeter() : QString();
    file.in = *in;
    if (m_pData)
        file.hashes = HashFiles(
            m_pData->sDataDir + m_pData->sMeter + QLatin1Char('/'), AssessFilesRead(*m_pData, *in));
    return SaveAssessFile(sPath, file, psWhy);
}

bool TformAssess::OpenFile(const QString &sPath, QString *psWhy)
{
    const auto file = ReadAssessFile(sPath, psWhy);
    if (!file)
        return false;
    const QString sMeter = m_fnMeter ? m_fnMeter() : QString();
    if (file->sMeter != sMeter) {
        if (psWhy)
            *psWhy = QStringLiteral("it assesses meter %1; the main window shows %2")
                         .arg(file->sMeter, sMeter.isEmpty() ? QStringLiteral("none") : sMeter);
        return false;
    }
    m_opened = file;
    m_slChanged.clear();
    // Read again: the check of the files is against the data as it is now.
    m_pData.reset();
    SetInput(file->in);
    return true;
}

bool TformAssess::SavePdf(const QString &sPath, QString *psWhy) const
{
    const auto in = Input(psWhy);
    if (!in)
        return false;
    QTextDocument doc;
    doc.setHtml(
        AssessmentHtml(m_fnMeter ? m_fnMeter() : QString(), *in, m_assessment, m_slChanged));
    // Written whole or not at all: a failed write leaves the old file.
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly)) {
        if (psWhy)
            *psWhy = f.errorString();
        return false;
    }
    {
        QPdfWriter pdf(&f);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Assessment (BS 4142:2014+A1:2019)"));
        doc.print(&pdf);
    }
    if (!f.commit()) {
        if (psWhy)
            *psWhy = f.errorString();
        return false;
    }
    return true;
}

void TformAssess::btnPdfClick()
{
    const QString sPath
        = QFileDialog::getSaveFileName(this, QStringLiteral("Save the assessment page"),
            QStringLiteral("assessment.pdf"), QStringLiteral("PDF files (*.pdf)"));
    if (sPath.isEmpty())
        return;
    QString sWhy;
    if (!SavePdf(sPath, &sWhy))
        lblProblem->setText(QStringLiteral("%1 cannot be saved: %2").arg(sPath, sWhy));
}

void TformAssess::btnOpenClick()
{
    const QString sPath = QFileDialog::getOpenFileName(this, QStringLiteral("Open an assessment"),
        QString(), QStringLiteral("Assessments (*.%1)").arg(QLatin1String(kAssessFileSuffix)));
    if (sPath.isEmpty())
        return;
    QString sWhy;
    if (!OpenFile(sPath, &sWhy))
        lblProblem->setText(QStringLiteral("%1 cannot be opened: %2").arg(sPath, sWhy));
}

void TformAssess::btnSaveClick()
{
    const QString sPath = QFileDialog::getSaveFileName(this, QStringLiteral("Save the assessment"),
        QStringLiteral("assessment.%1").arg(QLatin1String(kAssessFileSuffix)),
        QStringLiteral("Assessments (*.%1)").arg(QLatin1String(kAssessFileSuffix)));
    if (sPath.isEmpty())
        return;
    QString sWhy;
    if (!SaveFile(sPath, &sWhy))
        lblProblem->setText(QStringLiteral("%1 cannot be saved: %2").arg(sPath, sWhy));
}

} // namespace dlv
