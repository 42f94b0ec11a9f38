#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <functional>

class QEventLoop;

namespace dlv {

// The web request thread: sends queued commands to the vendor's web server,
// one HTTP POST per command, and hands each reply to the main thread, where
// the handler registered for the command's name receives it. One instance for
// the program's run, created after the settings are loaded; it keeps its own
// copy of the user, password and server address, so it never reads the
// settings store. Its owner destroys it on the main thread: the destructor
// abandons a request under way and returns at once. QueueTx and
// SetReplyHandler are called on the main thread.
class TThreadWeb : public QThread
{
    Q_OBJECT
public:
    // A request that has no complete answer after this long gives "error".
    static constexpr int kDefaultTimeoutMs = 15000;
    // The queue is looked at this often.
    static constexpr int kPollMs = 500;
    // A reply longer than this is no answer of the server's: "error".
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    // Starts the thread at once.
    TThreadWeb(const QString &sUser, const QString &sPwd, const QString &sWebServer,
        int nTimeoutMs = kDefaultTimeoutMs, QObject *pParent = nullptr);
    ~TThreadWeb() override;

    // Appends a command ("name" or "name:argument") to the queue; returns at
    // once. It goes out within one poll interval.
    void QueueTx(const QString &sCmd);

    // Replies to commands named sName go to fn while pReceiver exists; other
    // replies are dropped.
    using TReplyFn = std::function<void(const QString &sReply)>;
    void SetReplyHandler(const QString &sName, QObject *pReceiver, TReplyFn fn);

    // Asks the thread to end, abandons a request under way and waits for it.
    void Stop();

    // The command's name: the text before its first ":".
    static QString CommandName(const QString &sCmd);
    // Local date and time as whole seconds since 30 December 1899 00:00.
    static qint64 WebTimeStamp(const QDateTime &dtLocal);
    // The request body: the form fields u, p, x and cmd in this order,
    // URL-encoded.
    static QByteArray FormBody(
        const QString &sUser, const QString &sPwd, qint64 nTime, const QString &sCmd);

protected:
    void run() override; // Execute

private:
    void SendQueued();
    // One request; the reply body, or "error" for any failure.
    QString Post(const QString &sCmd);
    void DispatchReplies(); // main thread
    // Runs DispatchReplies on the main thread and waits for it (or for Stop).
    void DispatchAndWait();

    struct THandler
    {
        QPointer<QObject> pReceiver;
        TReplyFn fn;
    };

    // Fixed at creation.
    const QString m_sUser;
    const QString m_sPwd;
    const QString m_sWebServer;
    const int m_nTimeoutMs;

    QMutex m_mx; // guards everything below
    QWaitCondition m_cvWake;
    QStringList slTxBuf;
    QStringList slRxBuf;
    QStringList slRxCmd;
    bool m_bDispatched = false;
    QEventLoop *m_pLoop = nullptr; // the request wait under way, if any

    QHash<QString, THandler> m_handlers; // main thread only
};

} // namespace dlv
