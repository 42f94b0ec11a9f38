#pragma once

#include "dlvassess.h"
#include "dlvassessfile.h"
#include "dlvfiles.h"

#include <QDialog>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace dlv {

class TJob;

// The Assessment window: a BS 4142:2014+A1:2019 assessment of the shown
// meter's survey. The specific, residual and background periods are typed as
// FROM/TO times; the corrections are chosen or taken from the analysis of the
// recordings; every figure (the Tr table, the rating level, the background
// histogram with the proposed value, the excess and the verdict) is worked
// out again as soon as an input changes, over the days read once by a job of
// the window's own (read again only when the periods reach other dates).
// Saves and opens the inputs as a .dlvassess file, which also keeps the
// SHA-256 of each day file read and says when the data changed since. Owned
// by the main window; main thread.
class TformAssess : public QDialog
{
    Q_OBJECT

public:
    TformAssess(TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent = nullptr);
    ~TformAssess() override;

    // The inputs as the controls give them; nothing (and the reason) when a
    // period cannot be read.
    std::optional<TAssessInput> Input(QString *psWhy = nullptr) const;
    void SetInput(const TAssessInput &in);
    // Puts the specific periods to a first guess over the dates: the window
    // opened from the Periods view.
    void SuggestRange(const QDate &dFrom, const QDate &dTo);

    // Works the figures out again from the inputs (reads the days first, by
    // the job, when the periods reach dates not read yet).
    void Recompute();
    bool IsReading() const;
    const TAssessment &Assessment() const { return m_assessment; }
    const TSurveyData *Data() const { return m_pData.get(); }

    bool SaveFile(const QString &sPath, QString *psWhy = nullptr);
    bool OpenFile(const QString &sPath, QString *psWhy = nullptr);
    // The assessment page (AssessmentHtml) as a PDF file, A4.
    bool SavePdf(const QString &sPath, QString *psWhy = nullptr) const;
    // What changed since the file opened was saved (empty: nothing, or no
    // file opened).
    const QStringList &Changed() const { return m_slChanged; }

    QLabel *ResultLabel() const { return lblResult; }
    QLabel *ProblemLabel() const { return lblProblem; }
    QTableWidget *Grid() const { return gridTr; }

signals:
    void assessed(); // the figures on show were worked out again

private:
    void StartRead(const QDate &dFrom, const QDate &dTo);
    void ReadFinished();
    void Show();
    void DrawHistogram();
    void CheckChanged();
    std::vector<TEventCharacter> Characters(const TAssessInput &in);
    void btnOpenClick();
    void btnSaveClick();
    void btnPdfClick();

    TBaseDirFn m_fnBaseDir;
    std::function<QString()> m_fnMeter;
    QLineEdit *editSpecific = nullptr;
    QLineEdit *editResidual = nullptr;
    QLineEdit *editBackground = nullptr;
    QComboBox *comboTonal = nullptr;
    QDoubleSpinBox *spinTonal = nullptr;
    QComboBox *comboImpulsive = nullptr;
    QDoubleSpinBox *spinImpulsive = nullptr;
    QComboBox *comboIntermittency = nullptr;
    QComboBox *comboOther = nullptr;
    QDoubleSpinBox *spinMinCoverage = nullptr;
    QCheckBox *checkBackground = nullptr;
    QDoubleSpinBox *spinBackground = nullptr;
    QLineEdit *editReason = nullptr;
    QLabel *lblProblem = nullptr;
    QLabel *lblResult = nullptr;
    QTableWidget *gridTr = nullptr;
    QCustomPlot *chartHistogram = nullptr;
    bool m_bSetting = false; // SetInput fills the controls: no recompute per control

    TJob *m_pJob = nullptr; // a child
    std::shared_ptr<TSurveyData> m_pRun; // what the read under way leaves
    std::unique_ptr<TSurveyData> m_pData; // the days read
    // The character of each analysed event: (Julian day, index) -> it, or
    // none when its recording could not be analysed.
    std::map<std::pair<qint64, int>, std::optional<TEventCharacter>> m_mapCharacter;
    TAssessment m_assessment;
    std::optional<TAssessFile> m_opened; // the file opened, until its data is checked
    QStringList m_slChanged;
};

} // namespace dlv
