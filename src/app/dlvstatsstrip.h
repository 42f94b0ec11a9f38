#pragma once

#include "dlvstats.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;

namespace dlv {

class TFileSys630;

// The statistics strip under the day's time-history chart: LAeq, LAFmax,
// L10, L50, L90 and coverage of the seconds the chart shows (the whole day or
// the zoomed range), and the day's Lday, Levening, Lnight and Lden, with the
// choice of event seconds left out. The main window owns it and tells it when
// the day, the shown range or the report flags change; it reads the day it is
// given until the next SetDay. Main thread only.
class TStatsStrip : public QWidget
{
    Q_OBJECT

public:
    explicit TStatsStrip(QWidget *pParent = nullptr);
    ~TStatsStrip() override;

    // The loaded day (null: nothing shown); the range becomes the whole day.
    void SetDay(const TFileSys630 *pDay);
    // The seconds the chart shows, both included (clipped to the day).
    void SetRange(int nFromSec, int nToSec);
    void SetWholeDay() { SetRange(0, kStatsSeconds - 1); }
    // The events' report flags (or the events) changed.
    void EventsChanged();

    // The seconds left out of the figures (the exclusion model's choice).
    TExclusionChoice Exclusion() const;
    void SetExclusion(const TExclusionChoice &choice);
    // What the day's choice leaves out, as the figures count it.
    const TDayExclusions &DayExcluded() const { return m_excl; }
    int RangeFrom() const { return m_nFrom; }
    int RangeTo() const { return m_nTo; }
    // The figures shown: of the range, and of the whole day.
    const TStatsFigures &RangeFigures() const { return m_figRange; }
    const TStatsFigures &DayFigures() const { return m_figDay; }
    // The strip's text as shown, for a look without a screen.
    QString Text() const;

signals:
    // The user chose which event seconds to leave out.
    void ExclusionChosen(const dlv::TExclusionChoice &choice);

private:
    void Recompute(bool bDay);
    void ShowFigures();

    QComboBox *comboExclude = nullptr;
    QLabel *lblRange = nullptr;
    QLabel *lblDay = nullptr;
    const TFileSys630 *m_pDay = nullptr;
    int m_nFrom = 0;
    int m_nTo = kStatsSeconds - 1;
    TLevelStats m_stats;
    TExclusionChoice m_choice;
    TDayExclusions m_excl;
    TStatsFigures m_figRange, m_figDay;
};

} // namespace dlv
