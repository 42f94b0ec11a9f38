#include "dlvexport.h"

#include "dlvcfg.h"
#include "dlvdatefield.h"
#include "dlvdayview.h"
#include "dlverror.h"
#include "dlvexportcharts.h"
#include "dlvfilesys630.h"
#include "dlvhelp.h"
#include "dlvjob.h"
#include "dlvmessages.h"
#include "dlvreporthost.h"
#include "dlvstyle.h"
#include "dlvutils.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <sys/stat.h>

namespace dlv {

namespace {

TDateTime FromQDate(const QDate &d)
{
    return d.isValid() ? EncodeDateTime(d.year(), d.month(), d.day()) : NoDate;
}

// The run's status lines and cancel, as the run's thread sees them: each
// line goes to the dialog through the job, the cancel is the dialog's
// request or the job's own stop (the dialog going away).
class TRunProgress final : public IExportProgress
{
public:
    TRunProgress(TJobRun &run, const std::atomic<bool> &bCancel)
        : m_run(run)
        , m_bCancel(bCancel)
    {
    }
    void AddStat(const QString &s) override
    {
        m_run.Report(QStringList { QStringLiteral("add"), s });
    }
    void SetStat(const QString &s) override
    {
        m_run.Report(QStringList { QStringLiteral("set"), s });
    }
    void FoldersFailed(const QString &sDayDir) override
    {
        m_run.Report(QStringList { QStringLiteral("folders"), sDayDir });
    }
    bool Cancelled() const override { return m_bCancel || m_run.Cancelled(); }

private:
    TJobRun &m_run;
    const std::atomic<bool> &m_bCancel;
};

// The chart images drawn on the main thread (charts are widgets) while the
// run's thread waits; a failure there is raised again on the run's thread.
class TOwnerCharts final : public IExportCharts
{
public:
    TOwnerCharts(TJobRun &run, IExportCharts &charts)
        : m_run(run)
        , m_charts(charts)
    {
    }
    void SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath) override
    {
        Draw([&] { m_charts.SaveDayChart(day, nRate, sPath); });
    }
    void SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath) override
    {
        Draw([&] { m_charts.SaveEventChart(day, iEvt, sPath); });
    }

private:
    template <typename TFn> void Draw(TFn fn)
    {
        std::exception_ptr pError;
        const bool bRan = m_run.RunOnOwner([&] {
            try {
                fn();
            } catch (...) {
                pError = std::current_exception();
            }
        });
        if (!bRan)
            throw EDlvError(QStringLiteral("The export was stopped"));
        if (pError)
            std::rethrow_exception(pError);
    }

    TJobRun &m_run;
    IExportCharts &m_charts;
};

} // namespace

TformExport::TformExport(
    IReportHost &host, TBaseDirFn fnBaseDir, QWidget *pParent, IExportCharts *pCharts)
    : QDialog(pParent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_host(host)
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_pCharts(pCharts)
    , m_pJob(new TJob(this))
{
    FormCreate();
    connect(m_pJob, &TJob::Reported, this, &TformExport::jobReported);
}

TformExport::~TformExport()
{
    // The run is stopped and waited for before the charts it draws with and
    // the cancel request it reads go.
    m_pJob->Cancel();
}

void TformExport::FormCreate()
{
    setObjectName(QStringLiteral("formExport"));
    setWindowTitle(QStringLiteral("Dalvane - Export"));
    setFont(DesignFont());
    setFixedSize(391, 219);
    setModal(true);

    editDir = new QLineEdit(this);
    editDir->setObjectName(QStringLiteral("editDir"));
    editDir->setGeometry(8, 8, 344, 21);
    btnDir = new QToolButton(this);
    btnDir->setObjectName(QStringLiteral("btnDir"));
    btnDir->setGeometry(358, 8, 23, 22);
    btnDir->setAutoRaise(true);
    btnDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnDir->setToolTip(QStringLiteral("Choose the export folder"));
    btnDir->setFocusPolicy(Qt::NoFocus); // not in the tab order
    lblFrom = new QLabel(QStringLiteral("Export from"), this);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    lblFrom->move(8, 46);
    lblTo = new QLabel(QStringLiteral("Export to"), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    lblTo->move(159, 46);
    auto picker = [this](const char *pName, int nLeft) {
        auto *p = new QDateEdit(this);
        p->setObjectName(QLatin1String(pName));
        p->setGeometry(nLeft, 65, 145, 21);
        // The program's one date format, typed or picked.
        SetupDateField(p);
        // The calendar closing, picked or not, is the picker's close-up.
        p->calendarWidget()->window()->installEventFilter(this);
        return p;
    };
    dtpickFrom = picker("dtpickFrom", 8);
    dtpickTo = picker("dtpickTo", 159);
    chkHtml = new QCheckBox(QStringLiteral("HTML Report"), this);
    chkHtml->setObjectName(QStringLiteral("chkHtml"));
    chkHtml->setGeometry(8, 98, 97, 17);
    chkHtml->setChecked(true);
    chkCsv = new QCheckBox(QStringLiteral("CSV File"), this);
    chkCsv->setObjectName(QStringLiteral("chkCsv"));
    chkCsv->setGeometry(8, 121, 97, 17);
    chkCsv->setChecked(true);
    chkXlsx = new QCheckBox(QStringLiteral("Excel workbook"), this);
    chkXlsx->setObjectName(QStringLiteral("chkXlsx"));
    chkXlsx->setGeometry(8, 144, 145, 17);
    chkXlsx->setToolTip(QStringLiteral("One workbook for the range: a summary, the events "
                                       "and a sheet of levels per day"));
    lblImages = new QLabel(QStringLiteral("Chart images"), this);
    lblImages->setObjectName(QStringLiteral("lblImages"));
    lblImages->move(159, 98);
    comboImages = new QComboBox(this);
    comboImages->setObjectName(QStringLiteral("comboImages"));
    comboImages->setGeometry(159, 117, 222, 22);
    comboImages->addItem(
        QStringLiteral("BMP (as the report format gives)"), int(TChartImages::Bmp));
    comboImages->addItem(QStringLiteral("PNG (small)"), int(TChartImages::Png));
    connect(chkHtml, &QCheckBox::toggled, comboImages, &QComboBox::setEnabled);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setGeometry(8, 186, 75, 25);
    btnHelp->setAutoDefault(false);
    btnExport = new QPushButton(QStringLiteral("Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setGeometry(227, 186, 75, 25);
    btnExport->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(308, 186, 75, 25);
    btnCancel->setAutoDefault(false);
    listStat = new QListWidget(this);
    listStat->setObjectName(QStringLiteral("listStat"));
    listStat->setGeometry(8, 8, 292, 32);
    listStat->setUniformItemSizes(true);
    listStat->setStyleSheet(QStringLiteral("QListWidget::item { height: 13px; }"));
    listStat->hide();

    setTabOrder(listStat, editDir);
    setTabOrder(editDir, dtpickFrom);
    setTabOrder(dtpickFrom, dtpickTo);
    setTabOrder(dtpickTo, chkHtml);
    setTabOrder(chkHtml, chkCsv);
    setTabOrder(chkCsv, chkXlsx);
    setTabOrder(chkXlsx, comboImages);
    setTabOrder(comboImages, btnHelp);
    setTabOrder(btnHelp, btnExport);
    setTabOrder(btnExport, btnCancel);

    connect(editDir, &QLineEdit::textChanged, this, &TformExport::editDirChange);
    connect(btnDir, &QToolButton::clicked, this, &TformExport::btnDirClick);
    connect(btnHelp, &QPushButton::clicked, this, &TformExport::btnHelpClick);
    connect(btnExport, &QPushButton::clicked, this, &TformExport::btnExportClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformExport::btnCancelClick);

    if (Cfg) {
        sDir = Cfg->ExportDir();
        if (const auto images = ParseChartImages(Cfg->ExportImages()))
            comboImages->setCurrentIndex(comboImages->findData(int(*images)));
        chkXlsx->setChecked(Cfg->ExportXlsx());
    }
}

bool TformExport::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::Hide) {
        // After the picker has taken the picked date.
        if (pWatched == dtpickFrom->calendarWidget()->window())
            QTimer::singleShot(0, this, &TformExport::dtpickFromCloseUp);
        else if (pWatched == dtpickTo->calendarWidget()->window())
            QTimer::singleShot(0, this, &TformExport::dtpickToCloseUp);
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void TformExport::showEvent(QShowEvent *pEvent)
{
    QDialog::showEvent(pEvent);
    if (!pEvent->spontaneous())
        FormShow();
}

void TformExport::FormShow()
{
    AddStat(QString());
    editDir->setText(QDir::toNativeSeparators(sDir));
    SetInputVisible(true);
    btnCancel->setText(QStringLiteral("Cancel"));
    listStat->hide();
    bExporting = false;
    m_bCancel = false;
    m_bCloseAfterRun = false;
    const QStringList slDays = m_host.DayNames();
    const int nRow = m_host.SelectedDayRow();
    if (nRow >= 0 && nRow < slDays.size()) {
        dtpickFrom->setDate(DateOf(DirNameToDate(slDays[nRow])));
        dtpickTo->setDate(dtpickFrom->date());
    } else if (!slDays.isEmpty()) {
        dtpickFrom->setDate(DateOf(DirNameToDate(slDays.first())));
        dtpickTo->setDate(DateOf(DirNameToDate(slDays.last())));
    }
    btnExport->setFocus();
}

void TformExport::SetInputVisible(bool bVisible)
{
    for (QWidget *p : { static_cast<QWidget *>(editDir), static_cast<QWidget *>(btnDir),
             static_cast<QWidget *>(lblFrom), static_cast<QWidget *>(lblTo),
             static_cast<QWidget *>(dtpickFrom), static_cast<QWidget *>(dtpickTo),
             static_cast<QWidget *>(chkHtml), static_cast<QWidget *>(chkCsv),
             static_cast<QWidget *>(chkXlsx), static_cast<QWidget *>(lblImages),
             static_cast<QWidget *>(comboImages), static_cast<QWidget *>(btnExport),
             static_cast<QWidget *>(btnHelp) })
        p->setVisible(bVisible);
}

void TformExport::editDirChange(const QString &s)
{
    sDir = s;
}

TformExport::TReplaceAnswer TformExport::AskReplace(const QString &sText)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Replace Reports"), sText,
        QMessageBox::NoButton, this);
    QPushButton *pReplace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    QPushButton *pChoose
        = box.addButton(QStringLiteral("Choose Another Folder..."), QMessageBox::ActionRole);
    QPushButton *pCancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(pCancel);
    box.setEscapeButton(pCancel);
    box.exec();
    if (box.clickedButton() == pReplace)
        return TReplaceAnswer::Replace;
    if (box.clickedButton() == pChoose)
        return TReplaceAnswer::ChooseFolder;
    return TReplaceAnswer::Cancel;
}

void TformExport::btnDirClick()
{
    const QString s = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Export HTML to"), QString(), QFileDialog::ShowDirsOnly);
    if (s.isEmpty())
        return;
    editDir->setText(QDir::toNativeSeparators(s)); // sets sDir
}

void TformExport::dtpickFromCloseUp()
{
    if (dtpickTo->date() < dtpickFrom->date())
        dtpickTo->setDate(dtpickFrom->date());
}

void TformExport::dtpickToCloseUp()
{
    if (dtpickFrom->date() > dtpickTo->date())
        dtpickFrom->setDate(dtpickTo->date());
}

void TformExport::btnHelpClick()
{
    if (formHelp)
        formHelp->ShowHelp(QStringLiteral("exporting/index.html"));
}

void TformExport::btnCancelClick()
{
    if (bExporting) {
        btnCancel->setText(QStringLiteral("Cancelling"));
        m_bCancel = true;
        return;
    }
    QDialog::reject();
}

void TformExport::reject()
{
    btnCancelClick();
}

void TformExport::closeEvent(QCloseEvent *pEvent)
{
    // During a run the close box is the way out of the program's only window
    // (the main window is hidden meanwhile): it cancels as Cancel does, and
    // the dialog closes once the run has stopped after its day.
    if (bExporting) {
        btnCancelClick();
        m_bCloseAfterRun = true;
        pEvent->ignore();
        return;
    }
    QDialog::closeEvent(pEvent);
}

void TformExport::btnExportClick()
{
    if (bExporting)
        return;
    // An empty or relative folder would put the reports wherever the program
    // happens to run: ask for a full path before anything changes.
    const QString sProblem = ExportDirProblem(sDir);
    if (!sProblem.isEmpty()) {
        ShowError(sProblem, this);
        editDir->setFocus();
        return;
    }
    // A range that ends before it begins would export nothing and still say
    // "Finished".
    const QString sRangeProblem = RangeProblem(dtpickFrom->date(), dtpickTo->date());
    if (!sRangeProblem.isEmpty()) {
        ShowError(sRangeProblem, this);
        dtpickFrom->setFocus();
        return;
    }
    // Day folders of another meter are replaced only when the user says so.
    bool bReplaceOtherMeter = false;
    const std::vector<TOtherMeterDay> aOther = OtherMeterDays(sDir, m_host.ShownMeter(),
        m_host.DayNames(), FromQDate(dtpickFrom->date()), FromQDate(dtpickTo->date()));
    if (!aOther.empty()) {
        QStringList sl;
        for (const TOtherMeterDay &d : aOther)
            sl << QStringLiteral("%1 (meter %2)").arg(d.sDay, d.sMeter);
        const QString sText
            = QStringLiteral("The export folder %1 already holds reports of another meter for "
                             "these days: %2.\n\nExporting meter %3 replaces them.")
                  .arg(QDir::toNativeSeparators(sDir), sl.join(QLatin1String(", ")),
                      m_host.ShownMeter());
        switch (fnAskReplace ? fnAskReplace(sText) : AskReplace(sText)) {
        case TReplaceAnswer::Replace:
            bReplaceOtherMeter = true;
            break;
        case TReplaceAnswer::ChooseFolder:
            btnDirClick();
            editDir->setFocus();
            return;
        case TReplaceAnswer::Cancel:
            return;
        }
    }
    SetInputVisible(false);
    listStat->setGeometry(8, 8, 292, 203);
    listStat->show();
    AddStat(QString());

    QWidget *pMain = parentWidget() ? parentWidget()->window() : nullptr;
    if (pMain)
        pMain->hide();
    const int nRow = m_host.SelectedDayRow();
    bExporting = true;
    m_bCancel = false;

    TExportOptions opt;
    opt.sDir = sDir;
    opt.dtFrom = FromQDate(dtpickFrom->date());
    opt.dtTo = FromQDate(dtpickTo->date());
    opt.bHtml = chkHtml->isChecked();
    opt.bCsv = chkCsv->isChecked();
    opt.nRate = m_host.DayView().Rate();
    opt.bReplaceOtherMeter = bReplaceOtherMeter;
    opt.bXlsx = chkXlsx->isChecked();
    opt.images = TChartImages(comboImages->currentData().toInt());
    if (Cfg) {
        opt.summary.exclusion
            = ParseExclusionList(Cfg->SummaryExclusion()).value_or(TExclusionChoice());
        Cfg->SetExportImages(ChartImagesName(opt.images));
        Cfg->SetExportXlsx(opt.bXlsx);
    }

    // The days are loaded into a measurement of the run's own: the window's
    // day stays as it is, and the day list is taken once, so a list refilled
    // meanwhile does not move the days under it.
    if (!m_pCharts && !m_pOwnCharts)
        m_pOwnCharts = std::make_unique<TExportCharts>();
    IExportCharts *pCharts = m_pCharts ? m_pCharts : m_pOwnCharts.get();
    QString sError;
    QEventLoop loop;
    connect(m_pJob, &TJob::Finished, &loop, [&](const QVariant &v) {
        sError = v.toString();
        loop.quit();
    });
    m_pJob->Start([opt, fnBaseDir = m_fnBaseDir, sMeter = m_host.ShownMeter(),
                      slDays = m_host.DayNames(), pCharts, pCancel = &m_bCancel](TJobRun &run) {
        try {
            TRunProgress progress(run, *pCancel);
            TOwnerCharts charts(run, *pCharts);
            TFileSys630 fs(fnBaseDir);
            TExportRun exportRun(opt, fs, sMeter, slDays, &charts, progress);
            exportRun.Run();
            return QVariant(QString());
        } catch (const EDlvError &e) {
            return QVariant(e.Message());
        } catch (const std::exception &e) {
            return QVariant(QString::fromLocal8Bit(e.what()));
        }
    });
    loop.exec();
    if (m_pJob->IsRunning()) {
        // The program is quitting (every event loop was told to end): the
        // run stops now, the day under way is not finished.
        m_pJob->Cancel();
        sError = QStringLiteral("The export was stopped before it ended.");
    }
    if (sError.isEmpty()) {
        if (Cfg)
            Cfg->SetExportDir(sDir);
    } else {
        ShowError(sError, this);
    }

    bExporting = false;
    btnCancel->setText(QStringLiteral("Close"));
    if (nRow >= 0)
        m_host.LoadDay(nRow);
    else
        m_host.ShowFolders();
    if (pMain)
        pMain->show();
    if (m_bCloseAfterRun)
        QDialog::reject();
}

void TformExport::jobReported(const QVariant &value)
{
    const QStringList sl = value.toStringList();
    if (sl.size() != 2)
        return;
    if (sl[0] == QLatin1String("add"))
        AddStat(sl[1]);
    else if (sl[0] == QLatin1String("set"))
        SetStat(sl[1]);
    else if (sl[0] == QLatin1String("folders"))
        FoldersFailed(sl[1]);
}

void TformExport::AddStat(const QString &s)
{
    if (s.isEmpty())
        listStat->clear();
    else
        listStat->addItem(s);
    if (listStat->count() > 0)
        listStat->setCurrentRow(listStat->count() - 1);
    listStat->repaint();
}

void TformExport::SetStat(const QString &s)
{
    if (listStat->count() > 0)
        listStat->item(listStat->count() - 1)->setText(s);
    listStat->repaint();
}

void TformExport::FoldersFailed(const QString &sDayDir)
{
    ShowError(FoldersFailedText(sDayDir, chkHtml->isChecked()), this);
}

QString TformExport::RangeProblem(const QDate &dFrom, const QDate &dTo)
{
    if (dFrom <= dTo)
        return QString();
    return QStringLiteral("The From date %1 is after the To date %2: choose a From date on or "
                          "before the To date.")
        .arg(dFrom.toString(QLatin1String(kDateFieldFormat)),
            dTo.toString(QLatin1String(kDateFieldFormat)));
}

QString TformExport::FoldersFailedText(const QString &sDayDir, bool bHtml)
{
    // The folders a day needs, in the order the run makes them; the first one
    // that cannot be made is named with the system's reason. Making the
    // missing ones again here is harmless: the run wanted them all.
    QStringList slDirs { sDayDir };
    if (bHtml)
        slDirs << sDayDir + QStringLiteral("/charts");
    slDirs << sDayDir + QStringLiteral("/wav");
    QString sFailed = sDayDir;
    QString sReason = QStringLiteral("unknown reason");
    for (const QString &sDir : slDirs) {
        // Each part of the path from the root down.
        const QString sClean = QDir::cleanPath(sDir);
        const QStringList slParts = sClean.split(QLatin1Char('/'));
        QString sPath;
        bool bFailed = false;
        for (qsizetype i = 0; i < slParts.size(); ++i) {
            sPath += (i == 0 ? QString() : QStringLiteral("/")) + slParts[i];
            if (sPath.isEmpty())
                continue; // the root of an absolute path
            const QByteArray ab = QFile::encodeName(sPath);
            struct stat st
            {
            };
            if (::stat(ab.constData(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    continue;
                sFailed = sPath;
                sReason = QStringLiteral("a file of that name is in the way");
                bFailed = true;
                break;
            }
            if (::mkdir(ab.constData(), 0777) != 0 && errno != EEXIST) {
                sFailed = sPath;
                sReason = QString::fromLocal8Bit(std::strerror(errno));
                bFailed = true;
                break;
            }
        }
        if (bFailed)
            break;
    }
    return QStringLiteral("Failed to create export folders: %1 (%2)")
        .arg(QDir::toNativeSeparators(sFailed), sReason);
}

} // namespace dlv
