#include "dlvstatsstrip.h"

#include "dlvfilesys630.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace dlv {

namespace {

// A level as the window shows levels, a dash where there is none.
QString Shown(double fl)
{
    return IsNoLevel(fl) ? QStringLiteral("-") : FormatLevel(fl);
}

// Single spaces (inside a figure: "LAeq 55.0", "Coverage 99.5 %") made
// non-breaking, so a wrap falls only at the double space between figures.
QString KeepFiguresWhole(QString s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool bSingle = s[i] == QLatin1Char(' ') && (i == 0 || s[i - 1] != QLatin1Char(' '))
            && (i + 1 >= s.size() || s[i + 1] != QLatin1Char(' '));
        if (bSingle)
            s[i] = QChar(0x00A0);
    }
    return s;
}

} // namespace

TStatsStrip::TStatsStrip(QWidget *pParent)
    : QWidget(pParent)
{
    auto *pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(4, 2, 4, 2);
    pLayout->setSpacing(12);
    lblRange = new QLabel(this);
    lblRange->setObjectName(QStringLiteral("lblStatsRange"));
    lblRange->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDay = new QLabel(this);
    lblDay->setObjectName(QStringLiteral("lblStatsDay"));
    lblDay->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The figures wrap between one figure and the next where the window is
    // narrow: the strip never makes the window wider than the user left it.
    for (QLabel *p : { lblRange, lblDay }) {
        p->setWordWrap(true);
        p->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        p->setMinimumWidth(120);
    }
    comboExclude = new QComboBox(this);
    comboExclude->setObjectName(QStringLiteral("comboStatsExclude"));
    comboExclude->addItem(QStringLiteral("All seconds"), QStringLiteral("none"));
    comboExclude->addItem(QStringLiteral("Without events"), QStringLiteral("events"));
    comboExclude->addItem(QStringLiteral("Without reported events"), QStringLiteral("reported"));
    comboExclude->setToolTip(QStringLiteral("Seconds of events left out of the statistics"));
    comboExclude->setFocusPolicy(Qt::NoFocus);
    pLayout->addWidget(lblRange, 3);
    pLayout->addWidget(lblDay, 2);
    pLayout->addWidget(comboExclude);
    connect(comboExclude, &QComboBox::currentIndexChanged, this, [this] { Recompute(true); });
    connect(
        comboExclude, &QComboBox::activated, this, [this] { emit ExclusionChosen(Exclusion()); });
    ShowFigures();
}

TStatsStrip::~TStatsStrip() = default;

TExclusionChoice TStatsStrip::Exclusion() const
{
    return ParseExclusionList(comboExclude->currentData().toString(), m_choice).value_or(m_choice);
}

void TStatsStrip::SetExclusion(const TExclusionChoice &choice)
{
    m_choice = choice;
    const QString s = ExclusionListText(choice);
    int i = comboExclude->findData(s);
    if (i < 0) {
        comboExclude->addItem(ExclusionChoiceText(choice), s);
        i = comboExclude->count() - 1;
    }
    comboExclude->setCurrentIndex(i);
    Recompute(true);
}

void TStatsStrip::SetDay(const TFileSys630 *pDay)
{
    m_pDay = pDay;
    m_nFrom = 0;
    m_nTo = kStatsSeconds - 1;
    Recompute(true);
}

void TStatsStrip::SetRange(int nFromSec, int nToSec)
{
    m_nFrom = std::clamp(nFromSec, 0, kStatsSeconds - 1);
    m_nTo = std::clamp(nToSec, m_nFrom, kStatsSeconds - 1);
    Recompute(false);
}

void TStatsStrip::EventsChanged()
{
    Recompute(true);
}

void TStatsStrip::Recompute(bool bDay)
{
    m_figRange = TStatsFigures();
    if (bDay)
        m_figDay = TStatsFigures();
    if (m_pDay && m_pDay->Loaded()) {
        const TExclusionChoice choice = Exclusion();
        std::span<const uint8_t> abyEx;
        if (!choice.IsNone()) {
            if (bDay)
                m_excl = DayExclusions(*m_pDay, choice);
            abyEx = m_excl.abyReason;
        }
        if (m_pDay->HasProfile()) {
            if (bDay) {
                m_stats.Clear();
                m_stats.AddDay(m_pDay->aflLeq, m_pDay->aflMax, abyEx);
                m_figDay = m_stats.Figures();
            }
            m_stats.Clear();
            m_stats.AddDay(m_pDay->aflLeq, m_pDay->aflMax, abyEx, m_nFrom, m_nTo);
            m_figRange = m_stats.Figures();
        } else {
            m_figRange.nSpan = m_nTo - m_nFrom + 1;
            if (bDay)
                m_figDay.nSpan = kStatsSeconds;
        }
    }
    ShowFigures();
}

QString TStatsStrip::Text() const
{
    QString s = lblRange->text() + QStringLiteral("   ") + lblDay->text();
    return s.replace(QChar(0x00A0), QLatin1Char(' '));
}

void TStatsStrip::ShowFigures()
{
    const bool bDay = m_nFrom == 0 && m_nTo == kStatsSeconds - 1;
    const QString sRange = bDay
        ? QStringLiteral("Day")
        : PointLabel(m_nFrom, 1) + QStringLiteral("-") + PointLabel(m_nTo + 1, 1);
    lblRange->setText(
        QStringLiteral("%1: LAeq %2  LAFmax %3  L10 %4  L50 %5  L90 %6  Coverage %7 %")
            .arg(sRange, Shown(m_figRange.flLAeq), Shown(m_figRange.flLAFmax),
                Shown(m_figRange.flL10), Shown(m_figRange.flL50), Shown(m_figRange.flL90),
                FormatLevel(m_figRange.flCoverage)));
    lblDay->setText(QStringLiteral("Lday %1  Levening %2  Lnight %3  Lden %4")
                        .arg(Shown(m_figDay.flLday), Shown(m_figDay.flLevening),
                            Shown(m_figDay.flLnight), Shown(m_figDay.flLden)));
    // Shown with each figure's name and value kept together on one line.
    for (QLabel *p : { lblRange, lblDay })
        p->setText(KeepFiguresWhole(p->text()));
}

} // namespace dlv
