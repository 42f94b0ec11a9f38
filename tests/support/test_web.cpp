// The web request thread and the about box's update check, against a small
// HTTP server on 127.0.0.1 that the test runs on its own event loop.
#include "dlvabout.h"
#include "dlvversion.h"
#include "dlvweb.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

using dlv::TformAbout;
using dlv::TThreadWeb;

namespace {

// What the server does with one request.
struct TAnswer
{
    int nStatus = 200;
    QByteArray abBody;
    int nDelayMs = 0;
    bool bSilent = false; // never answers
};

struct TRequest
{
    QByteArray abRequestLine;
    QByteArray abContentType;
    QByteArray abBody;
    qint64 nArrivedMs = 0;
};

// A one-connection-per-request HTTP server on the loopback interface.
class TTestServer : public QObject
{
public:
    TTestServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *p = server.nextPendingConnection()) {
                connect(p, &QTcpSocket::readyRead, this, [this, p] { Read(p); });
                connect(p, &QTcpSocket::disconnected, this, [this, p] {
                    ++nDisconnected;
                    p->deleteLater();
                });
            }
        });
        clock.start();
    }

    QString Address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    }

    QList<TAnswer> aAnswers; // taken in order; the last one stays
    QList<TRequest> aRequests;
    QList<qint64> aAnsweredMs;
    int nDisconnected = 0;

private:
    void Read(QTcpSocket *p)
    {
        QByteArray &ab = m_pending[p];
        ab += p->readAll();
        const qsizetype nHead = ab.indexOf("\r\n\r\n");
        if (nHead < 0)
            return;
        TRequest req;
        qsizetype nLength = 0;
        const QList<QByteArray> aLines = ab.left(nHead).split('\n');
        req.abRequestLine = aLines.value(0).trimmed();
        for (const QByteArray &abLine : aLines) {
            const qsizetype nColon = abLine.indexOf(':');
            const QByteArray abName = abLine.left(nColon).trimmed().toLower();
            const QByteArray abValue = abLine.mid(nColon + 1).trimmed();
            if (abName == "content-length")
                nLength = abValue.toLongLong();
            else if (abName == "content-type")
                req.abContentType = abValue;
        }
        if (ab.size() < nHead + 4 + nLength)
            return;
        req.abBody = ab.mid(nHead + 4, nLength);
        req.nArrivedMs = clock.elapsed();
        m_pending.remove(p);
        aRequests << req;

        const TAnswer answer = aAnswers.size() > 1 ? aAnswers.takeFirst() : aAnswers.value(0);
        if (answer.bSilent)
            return;
        QPointer<QTcpSocket> pSocket(p);
        QTimer::singleShot(answer.nDelayMs, this, [this, pSocket, answer] {
            if (!pSocket || pSocket->state() != QAbstractSocket::ConnectedState)
                return;
            pSocket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(answer.nStatus)
                + " Answer\r\nContent-Type: text/plain\r\nContent-Length: "
                + QByteArray::number(answer.abBody.size()) + "\r\nConnection: close\r\n\r\n"
                + answer.abBody);
            pSocket->flush();
            pSocket->disconnectFromHost();
            aAnsweredMs << clock.elapsed();
        });
    }

    QTcpServer server;
    QElapsedTimer clock;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// A port on which nothing listens.
quint16 ClosedPort()
{
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost));
    const quint16 n = s.serverPort();
    s.close();
    return n;
}

// Records what the about box hands to the desktop.
class TUrlSink : public QObject
{
    Q_OBJECT
public:
    TUrlSink()
    {
        for (const char *psz : { "http", "https", "mailto" })
            QDesktopServices::setUrlHandler(psz, this, "Open");
    }
    ~TUrlSink() override
    {
        for (const char *psz : { "http", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(psz);
    }
    QList<QUrl> aUrls;
public slots:
    void Open(const QUrl &url) { aUrls << url; }
};

const QString kChecking = QStringLiteral("Checking for updates...");
const QString kFailed = QStringLiteral("Failed to contact server");
const QString kNew = QStringLiteral("New version available");
const QString kUpToDate = QStringLiteral("Program is up to date");

QLabel *Child(QWidget *p, const char *pszName)
{
    return p->findChild<QLabel *>(QLatin1String(pszName));
}

// The about box shown (not modally, so the test keeps its loop) until the
// update line leaves "Checking for updates...".
QString CheckOnce(TformAbout &about)
{
    about.hide();
    about.show();
    QLabel *pUpdate = Child(&about, "lblUpdate");
    EXPECT_EQ(pUpdate->text(), kChecking);
    EXPECT_FALSE(pUpdate->font().underline());
    EXPECT_EQ(pUpdate->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(about.NewVersionReported());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pUpdate->text() != kChecking; }, 20000))
        << "no outcome";
    return pUpdate->text();
}

void LeftClick(QWidget *p)
{
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(2, 2));
}

} // namespace

TEST(VersionNumber, Table)
{
    const struct
    {
        const char *pszText;
        int nExpected;
    } aCases[] = {
        { "1.0.3", 65539 },
        { "1.0.4", 65540 },
        { "1.1.0", 65792 },
        { "2.0.0", 131072 },
        { "1.0.4\n", 65540 }, // a line end after the version
        { "1.0.4\r\n", 65540 },
        { " 1.0.4 ", 65540 },
        { "1.0.3.9", 65539 }, // parts after the third are ignored
        { "1.1", -1 }, // two parts
        { "1.0.x", -1 },
        { "", -1 },
        { "garbage", -1 },
        { "<html>1.0.4</html>", -1 },
        { "-1.0.0", -1 },
        { "+1.0.4", -1 },
        { "1.0.4beta", -1 },
        { "32767.255.255", 2147483647 },
        { "99999.0.0", -1 }, // beyond a 32-bit number: no version we know
        { "99999999999999999999.0.0", -1 },
    };
    for (const auto &c : aCases)
        EXPECT_EQ(TformAbout::VersionNumber(QString::fromLatin1(c.pszText)), c.nExpected)
            << '"' << c.pszText << '"';
}

// Later or not, part by part: a number made of the parts would take 1.0.256
// for 1.1.0.
TEST(VersionNumber, IsNewerComparesPartByPart)
{
    const struct
    {
        const char *pszOffered;
        const char *pszOwn;
        bool bNewer;
    } aCases[] = {
        { "1.0.4", "1.0.3", true }, { "1.1.0", "1.0.3", true }, { "2.0.0", "1.0.3", true },
        { "1.0.10", "1.0.9", true }, { "1.1.0", "1.0.300", true }, { "1.0.256", "1.1.0", false },
        { "1.0.3", "1.0.3", false },
        { "1.0.3.9", "1.0.3", false }, // parts after the third are ignored
        { "1.0.2", "1.0.3", false }, { "0.9.9", "1.0.3", false }, { "1.1", "1.0.3", false },
        { "garbage", "1.0.3", false },
        { "1.0.0", "", true }, // no version of its own: anything offered is later
    };
    for (const auto &c : aCases)
        EXPECT_EQ(TformAbout::IsNewerVersion(
                      QString::fromLatin1(c.pszOffered), QString::fromLatin1(c.pszOwn)),
            c.bNewer)
            << c.pszOffered << " vs " << c.pszOwn;
}

TEST(WebThread, TimeStampCountsLocalSecondsSince1899)
{
    const struct
    {
        QDateTime dt;
        qint64 nExpected;
    } aCases[] = {
        { QDateTime(QDate(2016, 6, 1), QTime(12, 0)), 3673944000 },
        { QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0 },
        { QDateTime(QDate(1899, 12, 31), QTime(0, 0, 1)), 86401 },
        { QDateTime(QDate(2016, 6, 1), QTime(23, 59, 59, 999)), 3673900800 + 86399 },
    };
    for (const auto &c : aCases)
        EXPECT_EQ(TThreadWeb::WebTimeStamp(c.dt), c.nExpected) << c.dt.toString().toStdString();
    EXPECT_EQ(TThreadWeb::CommandName("dlvver"), "dlvver");
    EXPECT_EQ(TThreadWeb::CommandName("cmd:arg:more"), "cmd");
}

// The request: POST to the server's "dlv/", a form with u, p, x and cmd in
// this order, x the local time of sending.
TEST(WebThread, PostsTheFormFieldsInOrder)
{
    TTestServer server;
    server.aAnswers = { { 200, "ok" } };
    QString sReply;
    QObject ctx;
    TThreadWeb web("a b&c=d", "p\xc3\xa4ss+%", server.Address(), 5000);
    web.SetReplyHandler("echo", &ctx, [&](const QString &s) { sReply = s; });
    const qint64 nBefore = TThreadWeb::WebTimeStamp(QDateTime::currentDateTime());
    web.QueueTx("echo:some arg&x=1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sReply.isEmpty(); }, 10000));
    const qint64 nAfter = TThreadWeb::WebTimeStamp(QDateTime::currentDateTime());
    EXPECT_EQ(sReply, "ok");

    ASSERT_EQ(server.aRequests.size(), 1);
    const TRequest &req = server.aRequests[0];
    EXPECT_EQ(req.abRequestLine, "POST /dlv/ HTTP/1.1");
    EXPECT_EQ(req.abContentType, "application/x-www-form-urlencoded");
    const QList<QByteArray> aFields = req.abBody.split('&');
    ASSERT_EQ(aFields.size(), 4) << req.abBody.toStdString();
    QStringList slNames;
    QStringList slValues;
    for (const QByteArray &ab : aFields) {
        const qsizetype n = ab.indexOf('=');
        ASSERT_GT(n, 0);
        slNames << QString::fromLatin1(ab.left(n));
        slValues << QUrl::fromPercentEncoding(ab.mid(n + 1).replace('+', ' '));
    }
    EXPECT_EQ(slNames, QStringList({ "u", "p", "x", "cmd" }));
    EXPECT_EQ(slValues[0], "a b&c=d");
    EXPECT_EQ(slValues[1], QString::fromUtf8("p\xc3\xa4ss+%"));
    bool bNumber = false;
    const qint64 nX = slValues[2].toLongLong(&bNumber);
    EXPECT_TRUE(bNumber) << slValues[2].toStdString();
    EXPECT_GE(nX, nBefore);
    EXPECT_LE(nX, nAfter);
    EXPECT_EQ(slValues[3], "echo:some arg&x=1");
}

TEST(WebThread, RepliesGoToTheHandlerOfTheirNameWhileItsReceiverLives)
{
    TTestServer server;
    server.aAnswers = { { 200, "A" }, { 200, "B" }, { 200, "C" } };
    QStringList slA;
    auto pCtx = std::make_unique<QObject>();
    TThreadWeb web("", "", server.Address(), 5000);
    web.SetReplyHandler("a", pCtx.get(), [&](const QString &s) { slA << s; });
    web.QueueTx("a:1");
    web.QueueTx("other"); // no handler: dropped
    web.QueueTx("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.aAnsweredMs.size() == 3; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slA.size() == 2; }, 5000));
    EXPECT_EQ(slA, QStringList({ "A", "C" }));

    pCtx.reset();
    web.QueueTx("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.aRequests.size() == 4; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(slA.size(), 2) << "the receiver is gone";
}

// Every answer the server can give, through the about box of version 1.0.3.
TEST(UpdateCheck, AnswersOfTheServer)
{
    const int nTimeoutMs = 1500;
    const QByteArray abLong(TThreadWeb::kMaxReplyBytes + 10, '1');
    const struct
    {
        const char *pszName;
        TAnswer answer;
        QString sExpected;
    } aCases[] = {
        { "newer patch", { 200, "1.0.4" }, kNew },
        { "newer minor", { 200, "1.1.0" }, kNew },
        { "newer major", { 200, "2.0.0" }, kNew },
        { "line end", { 200, "1.0.4\n" }, kNew },
        { "same", { 200, "1.0.3" }, kUpToDate },
        { "older", { 200, "1.0.2" }, kUpToDate },
        { "fourth part", { 200, "1.0.3.9" }, kUpToDate },
        { "two parts", { 200, "1.1" }, kUpToDate },
        { "garbage", { 200, "<html>Not here</html>" }, kUpToDate },
        { "empty body", { 200, "" }, kUpToDate },
        { "error status", { 500, "1.0.4" }, kFailed },
        { "not found", { 404, "1.0.4" }, kFailed },
        { "endless reply", { 200, abLong }, kFailed },
        { "slower than the time-out", { 200, "1.0.4", nTimeoutMs + 1500 }, kFailed },
    };
    TTestServer server;
    TThreadWeb web("", "", server.Address(), nTimeoutMs);
    TformAbout about(&web, "1.0.3");
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszName);
        server.aAnswers = { c.answer };
        const qsizetype nBefore = server.aRequests.size();
        EXPECT_EQ(CheckOnce(about), c.sExpected);
        EXPECT_EQ(server.aRequests.size(), nBefore + 1);
        QLabel *pUpdate = Child(&about, "lblUpdate");
        const bool bNew = c.sExpected == kNew;
        EXPECT_EQ(about.NewVersionReported(), bNew);
        EXPECT_EQ(pUpdate->font().underline(), bNew);
        EXPECT_EQ(pUpdate->cursor().shape(), bNew ? Qt::PointingHandCursor : Qt::ArrowCursor);
        EXPECT_EQ(pUpdate->palette().color(QPalette::WindowText),
            bNew ? QColor(Qt::blue) : QColor(Qt::black));
    }
    EXPECT_EQ(Child(&about, "lblTitle")->text(), "Dalvane");
    EXPECT_EQ(Child(&about, "lblVersion")->text(), "Version 1.0.3");
}

TEST(UpdateCheck, NoServerOrNoAddressIsAFailure)
{
    const QString aServers[] = {
        QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()),
        QString(), // the settings could not be read
        QStringLiteral("ftp://127.0.0.1/"),
    };
    for (const QString &sServer : aServers) {
        SCOPED_TRACE(sServer.toStdString());
        TThreadWeb web("", "", sServer, 5000);
        TformAbout about(&web, "1.0.3");
        EXPECT_EQ(CheckOnce(about), kFailed);
        EXPECT_FALSE(about.NewVersionReported());
    }
}

TEST(UpdateCheck, TheBoxShowsTheProgramsOwnVersion)
{
    TTestServer server;
    server.aAnswers = { { 200, "0.0.1" } };
    TThreadWeb web("", "", server.Address(), 5000);
    QCoreApplication::setApplicationVersion(QStringLiteral(DLV_VERSION));
    TformAbout about(&web); // the application's version
    EXPECT_EQ(CheckOnce(about), kUpToDate);
    EXPECT_EQ(
        Child(&about, "lblVersion")->text(), "Version " + QCoreApplication::applicationVersion());
}

// The program is version 1.0.3, and the about box, the report footer and the
// application all say so: the server's 1.0.1 to 1.0.3.9 are no newer version.
TEST(UpdateCheck, TheProgramIsVersion103Everywhere)
{
    EXPECT_EQ(dlv::ProgramVersion(), "1.0.3");
    EXPECT_EQ(QStringLiteral(DLV_VERSION), dlv::ProgramVersion()) << "the project's version";
    const struct
    {
        const char *pszAnswer;
        QString sExpected;
    } aCases[] = {
        { "1.0.1", kUpToDate },
        { "1.0.2", kUpToDate },
        { "1.0.3", kUpToDate },
        { "1.0.3.9", kUpToDate },
        { "1.0.4", kNew },
        { "1.1.0", kNew },
    };
    TTestServer server;
    TThreadWeb web("", "", server.Address(), 5000);
    TformAbout about(&web); // no version given: the program's own
    for (const auto &c : aCases) {
        SCOPED_TRACE(c.pszAnswer);
        server.aAnswers = { { 200, c.pszAnswer } };
        EXPECT_EQ(CheckOnce(about), c.sExpected);
    }
    EXPECT_EQ(Child(&about, "lblVersion")->text(), "Version 1.0.3");
}

TEST(UpdateCheck, TwoQuickOpeningsSendTwoRequestsInOrder)
{
    TTestServer server;
    server.aAnswers = { { 200, "1.0.2", 300 }, { 200, "1.0.4" } };
    TThreadWeb web("", "", server.Address(), 5000);
    TformAbout about(&web, "1.0.3");
    about.show();
    about.hide();
    about.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.aAnsweredMs.size() == 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return about.NewVersionReported(); }, 5000));
    EXPECT_EQ(Child(&about, "lblUpdate")->text(), kNew) << "the later reply is the last word";
    ASSERT_EQ(server.aRequests.size(), 2);
    EXPECT_GE(server.aRequests[1].nArrivedMs, server.aAnsweredMs[0])
        << "the second request waits for the first reply";
}

TEST(UpdateCheck, ExitDuringARequestIsImmediate)
{
    TTestServer server;
    server.aAnswers = { { 200, "", 0, true } }; // never answers
    const int nTimeoutMs = 60000;
    auto pWeb = std::make_unique<TThreadWeb>("", "", server.Address(), nTimeoutMs);
    TformAbout about(pWeb.get(), "1.0.3");
    about.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.aRequests.size() == 1; }, 10000));
    QElapsedTimer t;
    t.start();
    pWeb.reset();
    // Not waiting for the request's time-out is the point, not a speed.
    EXPECT_LT(t.elapsed(), nTimeoutMs / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.nDisconnected == 1; }, 10000))
        << "the abandoned request's connection is closed";
    EXPECT_EQ(Child(&about, "lblUpdate")->text(), kChecking);
}

TEST(UpdateCheck, LinksOpenTheSiteTheInstallPageAndAMail)
{
    TUrlSink sink;
    TTestServer server;
    server.aAnswers = { { 200, "1.0.3" }, { 200, "1.0.4" } };
    TThreadWeb web("", "", server.Address(), 5000);
    TformAbout about(&web, "1.0.3");

    ASSERT_EQ(CheckOnce(about), kUpToDate);
    LeftClick(Child(&about, "lblUpdate"));
    EXPECT_TRUE(sink.aUrls.isEmpty()) << "no newer version: the text is no link";

    ASSERT_EQ(CheckOnce(about), kNew);
    LeftClick(Child(&about, "lblUpdate"));
    LeftClick(Child(&about, "lblLinkWeb"));
    LeftClick(Child(&about, "lblLinkEmail"));
    ASSERT_EQ(sink.aUrls.size(), 3);
    EXPECT_EQ(sink.aUrls[0], QUrl(QString::fromLatin1(dlv::kVendorWebSite) + "install/"));
    EXPECT_EQ(sink.aUrls[1], QUrl(QString::fromLatin1(dlv::kVendorWebSite)));
    EXPECT_EQ(sink.aUrls[2].scheme(), "mailto");
    EXPECT_EQ(sink.aUrls[2].path(), QString::fromLatin1(dlv::kVendorEmail));
    EXPECT_EQ(QUrlQuery(sink.aUrls[2]).queryItemValue("subject"), "Dalvane");
    EXPECT_EQ(Child(&about, "lblLinkWeb")->text(), QString::fromLatin1(dlv::kVendorHost));
    EXPECT_EQ(Child(&about, "lblLinkEmail")->text(), QString::fromLatin1(dlv::kVendorEmail));
}

#include "test_web.moc"
