#include "dlvchartsound.h"

#include "dlvutils.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace dlv {

namespace {

// Room at the left of the spectrogram for its band labels when no span is set.
constexpr int kLabelMargin = 48;

// A few bands worth a label on a small display.
bool LabelledBand(int nBand)
{
    const double fl = BandNominalHz(nBand);
    return fl == 31.5 || fl == 63 || fl == 125 || fl == 250 || fl == 500 || fl == 1000 || fl == 2000
        || fl == 4000 || fl == 8000;
}

QString ShortLabel(int nBand)
{
    const double fl = BandNominalHz(nBand);
    return fl >= 1000 ? QString::number(fl / 1000, 'g', 3) + QLatin1Char('k')
                      : QString::number(fl, 'g', 4);
}

} // namespace

QRgb SpectrogramColour(double flFrac)
{
    // Dark blue through purple and orange to pale yellow, as in most sound
    // tools: loud cells stand out against a dark background.
    static const QColor kStops[] = { QColor(8, 8, 32), QColor(60, 20, 110), QColor(180, 40, 90),
        QColor(245, 130, 30), QColor(255, 245, 170) };
    const double x = std::clamp(flFrac, 0.0, 1.0) * 4.0;
    const int i = std::min(3, static_cast<int>(x));
    const double f = x - i;
    const QColor &a = kStops[i], &b = kStops[i + 1];
    return qRgb(static_cast<int>(a.red() + (b.red() - a.red()) * f),
        static_cast<int>(a.green() + (b.green() - a.green()) * f),
        static_cast<int>(a.blue() + (b.blue() - a.blue()) * f));
}

void SoundDisplayRange(const TSoundAnalysis &a, double &flTop, double &flRange)
{
    double flMax = -1e9;
    for (double fl : a.aflBands)
        flMax = std::max(flMax, fl);
    flTop = a.aflBands.empty() ? 0.0 : std::ceil((flMax + 1.0) / 10.0) * 10.0;
    flRange = 60.0;
}

QImage SpectrogramImage(const TSoundAnalysis &a, double flTop, double flRange)
{
    const int nCols = a.Columns();
    const int nBands = static_cast<int>(a.aflBands.size());
    if (nCols <= 0 || nBands <= 0 || flRange <= 0)
        return QImage();
    QImage img(nCols, nBands, QImage::Format_RGB32);
    for (int b = 0; b < nBands; ++b) {
        auto *pLine = reinterpret_cast<QRgb *>(img.scanLine(nBands - 1 - b));
        for (int c = 0; c < nCols; ++c)
            pLine[c] = SpectrogramColour(1.0 - (flTop - a.Cell(c, b)) / flRange);
    }
    return img;
}

// ----------------------------------------------------------- spectrogram

TSpectrogramView::TSpectrogramView(QWidget *pParent)
    : QWidget(pParent)
{
    setMinimumHeight(60);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSpectrogramView::SetAnalysis(std::shared_ptr<const TSoundAnalysis> pAnalysis)
{
    m_pAnalysis = std::move(pAnalysis);
    m_img = QImage();
    if (m_pAnalysis) {
        double flTop = 0, flRange = 0;
        SoundDisplayRange(*m_pAnalysis, flTop, flRange);
        m_img = SpectrogramImage(*m_pAnalysis, flTop, flRange);
    }
    m_flCursor = -1.0;
    update();
}

void TSpectrogramView::SetSpan(int nX0, int nX1)
{
    if (nX0 == m_nX0 && nX1 == m_nX1)
        return;
    m_nX0 = nX0;
    m_nX1 = nX1;
    update();
}

void TSpectrogramView::SetCursor(double flFraction)
{
    if (flFraction == m_flCursor)
        return;
    m_flCursor = flFraction;
    update();
}

QRect TSpectrogramView::PlotRect() const
{
    const int nTop = 4, nBottom = height() - 4;
    if (m_nX1 > m_nX0)
        return QRect(QPoint(m_nX0, nTop), QPoint(m_nX1, nBottom));
    return QRect(QPoint(kLabelMargin, nTop), QPoint(width() - 12, nBottom));
}

void TSpectrogramView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect rc = PlotRect();
    if (m_img.isNull() || rc.width() < 2 || rc.height() < 2)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rc, m_img);
    // Band labels left of the picture, at the middle of their rows.
    const int nBands = m_img.height();
    p.setPen(palette().windowText().color());
    QFont font = p.font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    p.setFont(font);
    const int nRow = std::max(1, rc.height() / nBands);
    for (int b = 0; b < nBands; ++b) {
        if (!LabelledBand(kBandFirst + b) || nRow * 3 < p.fontMetrics().height())
            continue;
        const double y = rc.bottom() - (b + 0.5) * rc.height() / double(nBands);
        p.drawText(QRectF(rc.left() - 44, y - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter,
            ShortLabel(kBandFirst + b));
    }
    if (m_flCursor >= 0.0) {
        const double x = rc.left() + m_flCursor * rc.width();
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(x, rc.top()), QPointF(x, rc.bottom()));
    }
}

// --------------------------------------------------------- band spectrum

double BandAxisPosition(double flHz)
{
    // Band edges lie a twentieth of a decade either side of the centres.
    return 10.0 * std::log10(flHz / BandCentreHz(kBandFirst)) + 0.5;
}

TBandSpectrumView::TBandSpectrumView(QWidget *pParent)
    : QWidget(pParent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void TBandSpectrumView::SetAnalysis(std::shared_ptr<const TSoundAnalysis> pAnalysis)
{
    m_pAnalysis = std::move(pAnalysis);
    m_nColumn = -1;
    m_nSelected = -1;
    update();
}

void TBandSpectrumView::SetColumn(int nColumn)
{
    if (nColumn == m_nColumn)
        return;
    m_nColumn = nColumn;
    update();
}

QString TBandSpectrumView::SelectionText() const
{
    if (!m_pAnalysis || m_nSelected < 0 || m_nSelected >= int(m_pAnalysis->aflBands.size()))
        return QString();
    return QStringLiteral("%1: %2 dB")
        .arg(BandLabel(kBandFirst + m_nSelected),
            FormatLevel(m_pAnalysis->aflBands[static_cast<size_t>(m_nSelected)]));
}

void TBandSpectrumView::keyPressEvent(QKeyEvent *pEvent)
{
    const int nBands = m_pAnalysis ? static_cast<int>(m_pAnalysis->aflBands.size()) : 0;
    if (nBands > 0 && (pEvent->key() == Qt::Key_Left || pEvent->key() == Qt::Key_Right)) {
        const int nStep = pEvent->key() == Qt::Key_Left ? -1 : 1;
        m_nSelected = m_nSelected < 0 ? (nStep > 0 ? 0 : nBands - 1)
                                      : std::clamp(m_nSelected + nStep, 0, nBands - 1);
        update();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void TBandSpectrumView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_pAnalysis || m_pAnalysis->aflBands.empty())
        return;
    const TSoundAnalysis &a = *m_pAnalysis;
    double flTop = 0, flRange = 0;
    SoundDisplayRange(a, flTop, flRange);
    QFont font = p.font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    p.setFont(font);
    const int nText = p.fontMetrics().height();
    const QRect rc(QPoint(34, 6 + nText), QPoint(width() - 6, height() - 4 - nText));
    const int nBands = static_cast<int>(a.aflBands.size());
    const double flW = rc.width() / double(nBands);
    auto yOf = [&](double fl) {
        return rc.bottom() - std::clamp((fl - (flTop - flRange)) / flRange, 0.0, 1.0) * rc.height();
    };
    // Level grid every 10 dB.
    p.setPen(QColor(220, 220, 220));
    for (double fl = flTop - flRange; fl <= flTop + 0.1; fl += 10.0) {
        p.drawLine(QPointF(rc.left(), yOf(fl)), QPointF(rc.right(), yOf(fl)));
        p.setPen(Qt::darkGray);
        p.drawText(QRectF(0, yOf(fl) - nText / 2.0, rc.left() - 4, nText),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(fl, 'f', 0));
        p.setPen(QColor(220, 220, 220));
    }
    double flLabelEnd = 0.0;
    for (int b = 0; b < nBands; ++b) {
        const int nBand = kBandFirst + b;
        const TToneBand *pTone = nullptr;
        for (const TToneBand &t : a.aTones)
            if (t.nBand == nBand)
                pTone = &t;
        const QRectF bar(QPointF(rc.left() + b * flW + 1, yOf(a.aflBands[static_cast<size_t>(b)])),
            QPointF(rc.left() + (b + 1) * flW - 1, rc.bottom()));
        p.fillRect(bar, pTone ? QColor(210, 30, 30) : QColor(70, 110, 170));
        if (b == m_nSelected) {
            p.setPen(QPen(Qt::black, 1, Qt::DashLine));
            p.drawRect(bar.adjusted(-1, -1, 0, 0));
        }
        if (pTone) {
            p.setPen(QColor(170, 0, 0));
            p.drawText(QRectF(bar.center().x() - 30, bar.top() - nText - 1, 60, nText),
                Qt::AlignHCenter | Qt::AlignBottom,
                QLatin1Char('+') + FormatLevel(pTone->flExcess));
        }
        if (m_nColumn >= 0 && m_nColumn < a.Columns()) {
            const double y = yOf(a.Cell(m_nColumn, b));
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(QPointF(bar.left(), y), QPointF(bar.right(), y));
        }
        // Band names where they fit without touching the one before.
        const QString sLabel = ShortLabel(nBand);
        const double flHalf = p.fontMetrics().horizontalAdvance(sLabel) / 2.0 + 2;
        if (LabelledBand(nBand) && bar.center().x() - flHalf >= flLabelEnd) {
            p.setPen(Qt::black);
            p.drawText(QRectF(bar.center().x() - flHalf, rc.bottom() + 2, 2 * flHalf, nText),
                Qt::AlignHCenter | Qt::AlignTop, sLabel);
            flLabelEnd = bar.center().x() + flHalf;
        }
    }
    // The reference method's tone: a triangle on the axis pointing up at its
    // frequency, over the bars.
    if (a.tonalReference) {
        const double x = rc.left() + BandAxisPosition(a.tonalReference->flHz) * flW;
        if (x >= rc.left() && x <= rc.right()) {
            const double y = rc.bottom();
            const QPointF aPt[3] = { { x, y - 9 }, { x - 5, y }, { x + 5, y } };
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(QColor(230, 120, 0));
            p.drawPolygon(aPt, 3);
            p.setBrush(Qt::NoBrush);
        }
    }
    p.setPen(Qt::black);
    const QString sSel = SelectionText();
    p.drawText(QRect(rc.left(), 2, rc.width(), nText), Qt::AlignRight | Qt::AlignVCenter,
        sSel.isEmpty() ? QStringLiteral("dB per one-third octave") : sSel);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace dlv
