#include "dlvabout.h"

#include "dlvshell.h"
#include "dlvstyle.h"
#include "dlvversion.h"
#include "dlvweb.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <limits>

namespace dlv {

namespace {

constexpr int kClientWidth = 307;
constexpr int kClientHeight = 141;
const QString kCmdVersion = QStringLiteral("dlvver");

// The maker's mark: a blue rounded square with a white level trace.
QPixmap LogoPixmap(qreal dpr)
{
    QPixmap pm(QSize(32, 32) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 82, 155));
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    QPainterPath path;
    const double aY[] = { 20, 17, 19, 9, 22, 14, 18, 12, 20, 16 };
    path.moveTo(4, 18);
    for (int i = 0; i < 10; ++i)
        path.lineTo(6 + i * 2.4, aY[i]);
    path.lineTo(28, 18);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    return pm;
}

QLabel *Label(const QString &sText, QWidget *pParent, const char *pszName, int x, int y)
{
    auto *p = new QLabel(sText, pParent);
    p->setObjectName(QLatin1String(pszName));
    p->move(x, y);
    return p;
}

TLinkLabel *Link(const QString &sText, QWidget *pParent, const char *pszName, int x, int y)
{
    auto *p = new TLinkLabel(sText, pParent);
    p->setObjectName(QLatin1String(pszName));
    p->move(x, y);
    QFont f = p->font();
    f.setUnderline(true);
    p->setFont(f);
    QPalette pal = p->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    p->setPalette(pal);
    p->setCursor(Qt::PointingHandCursor);
    return p;
}

} // namespace

void TLinkLabel::mouseReleaseEvent(QMouseEvent *pEvent)
{
    QLabel::mouseReleaseEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton && rect().contains(pEvent->position().toPoint()))
        emit clicked();
}

TformAbout::TformAbout(TThreadWeb *pWeb, const QString &sVersion, QWidget *pParent)
    : QDialog(pParent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::MSWindowsFixedSizeDialogHint)
    , pWeb(pWeb)
    , sVersion(sVersion.isEmpty() ? ProgramVersion() : sVersion)
{
    setObjectName(QStringLiteral("formAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFont(DesignFont());
    CreateControls();
    setFixedSize(kClientWidth, kClientHeight);
    if (pWeb)
        pWeb->SetReplyHandler(
            kCmdVersion, this, [this](const QString &sResp) { LasterVerCCF(sResp); });
}

void TformAbout::CreateControls()
{
    lblMaker = Label(QStringLiteral("Quorvex"), this, "lblMaker", 7, 8);
    QFont fMaker(QStringLiteral("Arial Black"));
    fMaker.setPixelSize(21);
    fMaker.setWeight(QFont::Black);
    fMaker.setStyleHint(QFont::SansSerif);
    lblMaker->setFont(fMaker);
    lblMaker->resize(146, 30);

    imgLogo = Label(QString(), this, "imgLogo", 263, 8);
    imgLogo->resize(32, 32);
    imgLogo->setPixmap(LogoPixmap(devicePixelRatioF()));

    lblTitle = Label(QString(), this, "lblTitle", 8, 44);
    QFont fTitle = font();
    fTitle.setPixelSize(13);
    fTitle.setBold(true);
    lblTitle->setFont(fTitle);
    lblTitle->resize(200, 18);

    lblVersion = Label(QString(), this, "lblVersion", 8, 63);
    lblVersion->resize(130, 16);

    lblUpdate = new TLinkLabel(this);
    lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    lblUpdate->setGeometry(140, 63, 155, 16);
    lblUpdate->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblTxtWeb = Label(QStringLiteral("Web:"), this, "lblTxtWeb", 8, 95);
    lblLinkWeb = Link(QString::fromLatin1(kVendorHost), this, "lblLinkWeb", 42, 95);
    lblTxtEmail = Label(QStringLiteral("Email:"), this, "lblTxtEmail", 8, 114);
    lblLinkEmail = Link(QString::fromLatin1(kVendorEmail), this, "lblLinkEmail", 42, 114);
    for (QLabel *p :
        std::initializer_list<QLabel *> { lblTxtWeb, lblLinkWeb, lblTxtEmail, lblLinkEmail })
        p->adjustSize();

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(220, 106, 75, 25);
    btnClose->setDefault(true);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject); // Escape too
    connect(lblUpdate, &TLinkLabel::clicked, this, &TformAbout::lblUpdateClick);
    connect(lblLinkWeb, &TLinkLabel::clicked, this, &TformAbout::lblLinkWebClick);
    connect(lblLinkEmail, &TLinkLabel::clicked, this, &TformAbout::lblLinkEmailClick);
}

void TformAbout::showEvent(QShowEvent *pEvent)
{
    lblTitle->setText(QStringLiteral("Dalvane"));
    lblVersion->setText(QStringLiteral("Version ") + sVersion);
    lblUpdate->setText(QStringLiteral("Checking for updates..."));
    SetUpdateLink(false);
    bNewVer = false;
    if (pWeb)
        pWeb->QueueTx(kCmdVersion);
    btnClose->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(pEvent);
}

void TformAbout::SetUpdateLink(bool bLink)
{
    QFont f = lblUpdate->font();
    f.setUnderline(bLink);
    lblUpdate->setFont(f);
    QPalette pal = lblUpdate->palette();
    pal.setColor(QPalette::WindowText, bLink ? QColor(Qt::blue) : QColor(Qt::black));
    lblUpdate->setPalette(pal);
    lblUpdate->setCursor(bLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TformAbout::LasterVerCCF(const QString &sResp)
{
    if (sResp == QLatin1String("error")) {
        lblUpdate->setText(QStringLiteral("Failed to contact server"));
    } else if (IsNewerVersion(sResp, sVersion)) {
        lblUpdate->setText(QStringLiteral("New version available"));
        SetUpdateLink(true);
        bNewVer = true;
    } else {
        lblUpdate->setText(QStringLiteral("Program is up to date"));
    }
}

std::optional<std::array<qint64, 3>> TformAbout::VersionParts(const QString &sText)
{
    static const QRegularExpression reSep(QStringLiteral("[.\\s]+"));
    static const QRegularExpression reDigits(QStringLiteral("^[0-9]{1,9}$"));
    const QStringList sl = sText.split(reSep, Qt::SkipEmptyParts);
    if (sl.size() < 3)
        return std::nullopt;
    std::array<qint64, 3> a {};
    for (int i = 0; i < 3; ++i) {
        if (!reDigits.match(sl[i]).hasMatch())
            return std::nullopt;
        a[i] = sl[i].toLongLong();
    }
    return a;
}

int TformAbout::VersionNumber(const QString &sText)
{
    const auto a = VersionParts(sText);
    if (!a)
        return -1;
    const qint64 nResult = (*a)[0] * 65536 + (*a)[1] * 256 + (*a)[2];
    // A number too large to compare is no version we know of.
    return nResult > std::numeric_limits<int>::max() ? -1 : int(nResult);
}

bool TformAbout::IsNewerVersion(const QString &sOffered, const QString &sOwn)
{
    const auto aOffered = VersionParts(sOffered);
    if (!aOffered)
        return false;
    // A program that does not know its own version takes any version offered.
    const auto aOwn = VersionParts(sOwn);
    return !aOwn || *aOwn < *aOffered;
}

void TformAbout::lblUpdateClick()
{
    if (bNewVer)
        ShellOpen(QString::fromLatin1(kVendorWebSite) + QStringLiteral("install/"));
}

void TformAbout::lblLinkWebClick()
{
    ShellOpen(QString::fromLatin1(kVendorWebSite));
}

void TformAbout::lblLinkEmailClick()
{
    ShellOpen(QStringLiteral("mailto:") + QString::fromLatin1(kVendorEmail)
        + QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding("Dalvane")));
}

} // namespace dlv
