#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>
#include <array>
#include <optional>

class QPushButton;
class QShowEvent;

namespace dlv {

class TThreadWeb;

// The maker's web site, its install page and contact address.
inline constexpr const char *kVendorWebSite = "https://www.quorvex.com/";
inline constexpr const char *kVendorHost = "www.quorvex.com";
inline constexpr const char *kVendorEmail = "support@quorvex.com";

// A label that acts on a left click (the about box's links).
class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
};

// The about box: product, version, the maker's links and the outcome of an
// update check that every showing starts. Created once at start-up, owned by
// its parent window, shown modally from Help > About. The web thread must
// outlive it or be null (no check is made then). Main thread only.
class TformAbout : public QDialog
{
    Q_OBJECT
public:
    // sVersion: the version to compare with the server's answer; the
    // program's own (ProgramVersion) when empty.
    explicit TformAbout(
        TThreadWeb *pWeb, const QString &sVersion = QString(), QWidget *pParent = nullptr);

    // The reply to "dlvver": "error" or the latest version's text.
    void LasterVerCCF(const QString &sResp);

    // A version text "major.minor.patch" as one comparable number
    // (major * 65536 + minor * 256 + patch); -1 when it is none. Text after the
    // third part, and white space around the parts, is ignored.
    static int VersionNumber(const QString &sText);
    // Major, minor and patch of a version text, as VersionNumber reads them;
    // none when it is no version.
    static std::optional<std::array<qint64, 3>> VersionParts(const QString &sText);
    // Whether sOffered is a later version than sOwn, compared part by part
    // (major, then minor, then patch; 1.0.10 is later than 1.0.9, and 1.1.0
    // later than 1.0.300). A text that is no version is never later; parts
    // after the third are ignored, so 1.0.3.9 is not later than 1.0.3.
    static bool IsNewerVersion(const QString &sOffered, const QString &sOwn);

    bool NewVersionReported() const { return bNewVer; }

protected:
    void showEvent(QShowEvent *pEvent) override; // FormShow

private:
    void CreateControls();
    void lblUpdateClick();
    void lblLinkWebClick();
    void lblLinkEmailClick();
    void SetUpdateLink(bool bLink);

    TThreadWeb *pWeb = nullptr;
    QString sVersion;
    bool bNewVer = false;

    QLabel *lblMaker = nullptr;
    QLabel *imgLogo = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    TLinkLabel *lblUpdate = nullptr;
    QLabel *lblTxtWeb = nullptr;
    TLinkLabel *lblLinkWeb = nullptr;
    QLabel *lblTxtEmail = nullptr;
    TLinkLabel *lblLinkEmail = nullptr;
    QPushButton *btnClose = nullptr;
};

} // namespace dlv
