// What the selected event sounded like: the sound panel under the event chart
// and the band spectrum beside them, following the selection and playback.
#include "dlvmain.h"

#include "dlvchartevt.h"
#include "dlvchartsound.h"
#include "dlvfilesys630.h"
#include "dlvsoundpanel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dlv {

void TformMain::CreateSoundPanel(QVBoxLayout *pPlace)
{
    // The spectrogram lies under the chart, in its place, so both share the
    // time axis; the spectrum stands beside the two (placed by the caller).
    pPlace->setSpacing(0);
    pPlace->addWidget(chartEvt, 3);
    panelSound = new TSoundPanel(panelEvents);
    panelSound->setObjectName(QStringLiteral("panelSound"));
    pPlace->addWidget(panelSound, 2);
    connect(chartEvt, &QCustomPlot::afterReplot, this, &TformMain::UpdateSoundSpan);
    connect(panelSound, &TSoundPanel::Analysed, this, &TformMain::UpdateSoundSpan);
}

void TformMain::ShowEventSound(int iEvt)
{
    const TEvent *pEvt = EventAt(iEvt);
    if (!pEvt || pEvt->evttype != TEventType::etEvent || pEvt->sWavFile.isEmpty()) {
        panelSound->ShowRecording(QString(), 0.0);
        return;
    }
    panelSound->ShowRecording(fs630->DayFolder() + pEvt->sWavFile, pEvt->flLAeq);
    UpdateSoundSpan();
}

void TformMain::UpdateSoundSpan()
{
    const int n = chartEvt->PointCount();
    if (chartEvt->isHidden() || n <= 0) {
        panelSound->SetTimeSpan(0, 0);
        return;
    }
    // The recording spans the event's points from the first one's left edge
    // to the last one's right edge, as the playback cursor does.
    auto x = [&](double flKey) {
        const QPoint pt(qRound(chartEvt->xAxis->coordToPixel(flKey)), 0);
        return panelSound->mapFrom(panelEvents, chartEvt->mapTo(panelEvents, pt)).x();
    };
    panelSound->SetTimeSpan(x(-0.5), x(n - 0.5));
}

} // namespace dlv
