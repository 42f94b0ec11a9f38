#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QListWidget;
class QPushButton;
class QShowEvent;

namespace dlv {

class TformHelp;

// The Data Folders dialog: lists the data folders (the plain subfolders of the
// per-user application folder, Cfg->DLVDir()), selects the one in use, creates
// new ones and returns the chosen name. Created once at start-up, owned by its
// parent window and shown modally by the main window's File menu; reads the
// global settings store. Main thread only.
class TformDataFolders : public QDialog
{
    Q_OBJECT
public:
    // pHelp: the help window its Help button opens (may be null).
    explicit TformDataFolders(TformHelp *pHelp = nullptr, QWidget *pParent = nullptr);

    // The selected folder name, or empty when no item is selected.
    QString SelectedDir() const;

    // Refills the list from DLVDir and selects the folder that is BaseDir.
    void ListFolders();

    // The names to list from the entries of a folder: plain folders only,
    // neither hidden nor starting with "." nor links, by name.
    static QStringList DataFolderNames(const QString &sDLVDir);

    // Asks for the name of a new folder; an empty answer (or Cancel) means no
    // folder. Tests replace the input box by their own answer.
    using TInputFn = std::function<QString()>;
    void SetInputBox(TInputFn fn) { fnInput = std::move(fn); }

    void btnNewClick();

protected:
    void showEvent(QShowEvent *pEvent) override; // FormShow

private:
    void CreateControls();
    void btnHelpClick();
    void listboxDirsDblClick();
    QString AskName();

    TformHelp *pHelp = nullptr;
    TInputFn fnInput;

    QListWidget *listboxDirs = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace dlv
