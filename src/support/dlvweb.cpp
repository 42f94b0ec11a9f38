#include "dlvweb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace dlv {

Q_LOGGING_CATEGORY(lcWeb, "dlv.web")

namespace {
const QString kError = QStringLiteral("error");
} // namespace

TThreadWeb::TThreadWeb(const QString &sUser, const QString &sPwd, const QString &sWebServer,
    int nTimeoutMs, QObject *pParent)
    : QThread(pParent)
    , m_sUser(sUser)
    , m_sPwd(sPwd)
    , m_sWebServer(sWebServer)
    , m_nTimeoutMs(nTimeoutMs)
{
    setObjectName(QStringLiteral("thweb"));
    start();
}

TThreadWeb::~TThreadWeb()
{
    Stop();
}

void TThreadWeb::QueueTx(const QString &sCmd)
{
    const QMutexLocker lock(&m_mx);
    slTxBuf << sCmd;
}

void TThreadWeb::SetReplyHandler(const QString &sName, QObject *pReceiver, TReplyFn fn)
{
    m_handlers.insert(sName, THandler { pReceiver, std::move(fn) });
}

void TThreadWeb::Stop()
{
    requestInterruption();
    {
        const QMutexLocker lock(&m_mx);
        // The request wait ends at once; the request itself is abandoned.
        if (m_pLoop)
            QMetaObject::invokeMethod(m_pLoop, &QEventLoop::quit, Qt::QueuedConnection);
        m_cvWake.wakeAll();
    }
    wait();
}

QString TThreadWeb::CommandName(const QString &sCmd)
{
    const qsizetype n = sCmd.indexOf(QLatin1Char(':'));
    return n < 0 ? sCmd : sCmd.left(n);
}

qint64 TThreadWeb::WebTimeStamp(const QDateTime &dtLocal)
{
    const qint64 nDays = QDate(1899, 12, 30).daysTo(dtLocal.date());
    return nDays * 86400 + dtLocal.time().msecsSinceStartOfDay() / 1000;
}

QByteArray TThreadWeb::FormBody(
    const QString &sUser, const QString &sPwd, qint64 nTime, const QString &sCmd)
{
    return "u=" + QUrl::toPercentEncoding(sUser) + "&p=" + QUrl::toPercentEncoding(sPwd)
        + "&x=" + QByteArray::number(nTime) + "&cmd=" + QUrl::toPercentEncoding(sCmd);
}

void TThreadWeb::run()
{
    while (!isInterruptionRequested()) {
        bool bQueued = false;
        {
            const QMutexLocker lock(&m_mx);
            bQueued = !slTxBuf.isEmpty();
        }
        if (bQueued)
            SendQueued();
        QMutexLocker lock(&m_mx);
        if (!isInterruptionRequested())
            m_cvWake.wait(&m_mx, kPollMs);
    }
}

void TThreadWeb::SendQueued()
{
    QStringList slBatch;
    {
        const QMutexLocker lock(&m_mx);
        slBatch = slTxBuf;
    }
    for (const QString &sCmd : slBatch) {
        const QString sReply = Post(sCmd);
        if (isInterruptionRequested())
            return;
        {
            const QMutexLocker lock(&m_mx);
            slRxBuf << sReply;
            slRxCmd << sCmd;
        }
        DispatchAndWait();
        if (isInterruptionRequested())
            return;
    }
    // Commands queued while the batch went out stay for the next one.
    const QMutexLocker lock(&m_mx);
    slTxBuf.remove(0, qMin(slBatch.size(), slTxBuf.size()));
}

QString TThreadWeb::Post(const QString &sCmd)
{
    const QUrl url(m_sWebServer + QStringLiteral("dlv/"));
    const QString sScheme = url.scheme().toLower();
    if (!url.isValid() || (sScheme != QLatin1String("http") && sScheme != QLatin1String("https"))) {
        qCInfo(lcWeb) << "no usable web server address:" << m_sWebServer;
        return kError;
    }

    // A new client for every request.
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setHeader(
        QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    req.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("Dalvane/") + QCoreApplication::applicationVersion());
    const QByteArray abBody
        = FormBody(m_sUser, m_sPwd, WebTimeStamp(QDateTime::currentDateTime()), sCmd);
    QNetworkReply *pReply = nam.post(req, abBody);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool bTooLong = false;
    connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(pReply, &QNetworkReply::downloadProgress, &loop, [&](qint64 nReceived, qint64) {
        if (nReceived > kMaxReplyBytes) {
            bTooLong = true;
            loop.quit();
        }
    });
    timer.start(m_nTimeoutMs);

    bool bStop = false;
    {
        const QMutexLocker lock(&m_mx);
        m_pLoop = &loop;
        bStop = isInterruptionRequested();
    }
    if (!bStop && !pReply->isFinished())
        loop.exec();
    {
        const QMutexLocker lock(&m_mx);
        m_pLoop = nullptr;
    }

    QString sReply = kError;
    if (bTooLong) {
        qCInfo(lcWeb) << "request abandoned: reply too long";
    } else if (!pReply->isFinished()) {
        qCInfo(lcWeb) << "request abandoned: no answer in time";
    } else if (pReply->error() != QNetworkReply::NoError) {
        qCInfo(lcWeb) << "request failed:" << pReply->errorString();
    } else {
        const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (nStatus >= 200 && nStatus < 300)
            sReply = QString::fromUtf8(pReply->readAll());
        else
            qCInfo(lcWeb) << "request answered with status" << nStatus;
    }
    if (!pReply->isFinished())
        pReply->abort();
    delete pReply;
    return sReply;
}

void TThreadWeb::DispatchAndWait()
{
    {
        const QMutexLocker lock(&m_mx);
        m_bDispatched = false;
    }
    // This object lives on the main thread: the call runs there.
    QMetaObject::invokeMethod(this, &TThreadWeb::DispatchReplies, Qt::QueuedConnection);
    QMutexLocker lock(&m_mx);
    while (!m_bDispatched && !isInterruptionRequested())
        m_cvWake.wait(&m_mx);
}

void TThreadWeb::DispatchReplies()
{
    QStringList slReplies;
    QStringList slCmds;
    {
        const QMutexLocker lock(&m_mx);
        slReplies.swap(slRxBuf);
        slCmds.swap(slRxCmd);
    }
    for (qsizetype i = 0; i < slReplies.size() && i < slCmds.size(); ++i) {
        const auto it = m_handlers.constFind(CommandName(slCmds[i]));
        if (it != m_handlers.constEnd() && it->pReceiver && it->fn)
            it->fn(slReplies[i]);
    }
    const QMutexLocker lock(&m_mx);
    m_bDispatched = true;
    m_cvWake.wakeAll();
}

} // namespace dlv
