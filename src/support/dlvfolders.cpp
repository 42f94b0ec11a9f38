#include "dlvfolders.h"

#include "dlvcfg.h"
#include "dlvhelp.h"
#include "dlvmessages.h"
#include "dlvstyle.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

namespace dlv {

namespace {

constexpr int kClientWidth = 272;
constexpr int kClientHeight = 193;

// A double click anywhere in the list, also below its last item, confirms the
// dialog with whatever is selected; a press on the empty area below the items
// (the first click of such a double click) leaves the selection as it is.
class TDblClickWatch : public QObject
{
public:
    TDblClickWatch(QListWidget *pList, std::function<void()> fn)
        : QObject(pList)
        , m_pList(pList)
        , m_fn(std::move(fn))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::MouseButtonDblClick:
            m_fn();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
            return !m_pList->indexAt(pMouse->position().toPoint()).isValid();
        }
        default:
            return false;
        }
    }

private:
    QListWidget *m_pList;
    std::function<void()> m_fn;
};

QPushButton *Button(const QString &sText, QWidget *pParent, const char *pszName, int x, int y)
{
    auto *p = new QPushButton(sText, pParent);
    p->setObjectName(QLatin1String(pszName));
    p->setGeometry(x, y, 75, 25);
    p->setAutoDefault(false);
    return p;
}

// True when sDir + sName names a place inside sDir: the typed name may hold
// separators (nested folders) but never leaves the application folder.
bool StaysInside(const QString &sDir, const QString &sName)
{
    if (QDir::isAbsolutePath(sName) || sName.startsWith(QLatin1Char('/'))
        || sName.startsWith(QLatin1Char('\\')))
        return false;
    const QString sRoot = QDir::cleanPath(QDir::fromNativeSeparators(sDir));
    const QString sPath = QDir::cleanPath(QDir::fromNativeSeparators(sDir + sName));
    return sPath.startsWith(sRoot + QLatin1Char('/')) && sPath.size() > sRoot.size() + 1;
}

} // namespace

TformDataFolders::TformDataFolders(TformHelp *pHelp, QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | kDialogFrame)
    , pHelp(pHelp)
{
    setObjectName(QStringLiteral("formDataFolders"));
    setWindowTitle(QStringLiteral("Data Folders"));
    setFont(DesignFont());
    CreateControls();
    setFixedSize(kClientWidth, kClientHeight);
}

void TformDataFolders::CreateControls()
{
    listboxDirs = new QListWidget(this);
    listboxDirs->setObjectName(QStringLiteral("listboxDirs"));
    listboxDirs->setGeometry(8, 8, 175, 176);
    listboxDirs->setSelectionMode(QAbstractItemView::SingleSelection);
    listboxDirs->setUniformItemSizes(true);
    listboxDirs->viewport()->installEventFilter(
        new TDblClickWatch(listboxDirs, [this] { listboxDirsDblClick(); }));

    btnNew = Button(QStringLiteral("Create New"), this, "btnNew", 189, 8);
    btnHelp = Button(QStringLiteral("Help"), this, "btnHelp", 189, 39);
    btnOK = Button(QStringLiteral("OK"), this, "btnOK", 189, 128);
    btnOK->setDefault(true);
    btnCancel = Button(QStringLiteral("Cancel"), this, "btnCancel", 189, 159);

    connect(btnNew, &QPushButton::clicked, this, &TformDataFolders::btnNewClick);
    connect(btnHelp, &QPushButton::clicked, this, &TformDataFolders::btnHelpClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Escape reaches QDialog::reject as well.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TformDataFolders::showEvent(QShowEvent *pEvent)
{
    ListFolders();
    listboxDirs->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(pEvent);
}

QString TformDataFolders::SelectedDir() const
{
    const QList<QListWidgetItem *> aSel = listboxDirs->selectedItems();
    return aSel.isEmpty() ? QString() : aSel.first()->text();
}

QStringList TformDataFolders::DataFolderNames(const QString &sDLVDir)
{
    // Hidden and system folders are left out by the filter (no QDir::Hidden,
    // no QDir::System), names starting with "." on every platform.
    const QDir dir(sDLVDir);
    const QFileInfoList aEntries = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    QStringList sl;
    for (const QFileInfo &fi : aEntries) {
        const QString sName = fi.fileName();
        if (!sName.startsWith(QLatin1Char('.')) && !fi.isHidden())
            sl << sName;
    }
    return sl;
}

void TformDataFolders::ListFolders()
{
    listboxDirs->clear();
    if (!Cfg)
        return;
    const QString sDLVDir = Cfg->DLVDir();
    const QString sBaseDir = Cfg->BaseDir();
    listboxDirs->addItems(DataFolderNames(sDLVDir));
    for (int i = 0; i < listboxDirs->count(); ++i) {
        QListWidgetItem *pItem = listboxDirs->item(i);
        if (sDLVDir + pItem->text() + QDir::separator() == sBaseDir) {
            listboxDirs->setCurrentItem(pItem);
            break;
        }
    }
}

QString TformDataFolders::AskName()
{
    if (fnInput)
        return fnInput();
    return QInputDialog::getText(this, QStringLiteral("Data Folders"),
        QStringLiteral("New Folder Name"), QLineEdit::Normal, QString());
}

void TformDataFolders::btnNewClick()
{
    const QString sName = AskName();
    if (sName.isEmpty() || !Cfg)
        return;
    const QString sDLVDir = Cfg->DLVDir();
    const QString sPath = sDLVDir + sName;
    if (!QFileInfo(sPath).isDir()) {
        // A name that would lead out of the application folder (an absolute
        // path, ".." steps) is refused like one that cannot be created.
        if (!StaysInside(sDLVDir, sName) || !QDir().mkpath(sPath))
            ShowError(QStringLiteral("Failed to create folder: ") + sName, this);
    }
    ListFolders();
    // The name as typed, else one that differs in letter case only (the
    // folder a case-insensitive file system found under the typed name).
    QListWidgetItem *pFound = nullptr;
    for (int i = 0; i < listboxDirs->count() && !pFound; ++i)
        if (listboxDirs->item(i)->text() == sName)
            pFound = listboxDirs->item(i);
    for (int i = 0; i < listboxDirs->count() && !pFound; ++i)
        if (listboxDirs->item(i)->text().compare(sName, Qt::CaseInsensitive) == 0)
            pFound = listboxDirs->item(i);
    if (pFound)
        listboxDirs->setCurrentItem(pFound);
}

void TformDataFolders::btnHelpClick()
{
    if (pHelp)
        pHelp->ShowHelp(QString::fromLatin1(kHelpDataFolders));
}

void TformDataFolders::listboxDirsDblClick()
{
    accept();
}

} // namespace dlv
