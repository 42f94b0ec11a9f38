#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

class QLockFile;

namespace dlv {

// Takes the lock of a file that more than one window or program changes
// (evtx.csv, exclusions.csv, weather.csv): lock is a QLockFile on the file's
// path + ".lock". A lock left by a process that died is taken over after 30 s;
// another holder is waited for up to 10 s. False, with the reason in *psError
// (who holds it, or why the lock cannot be made), when it is not had. The
// caller reads the file again under the lock, merges its change into what the
// file holds now and writes the whole file through TCsvFile::SaveFile.
bool LockSharedFile(QLockFile &lock, QString *psError);

// The quoting of every comma-separated line the program writes (evtx.csv and
// the export's CSV files): a field that holds a comma, a double quote, a CR
// or an LF is enclosed in double quotes with its inner quotes doubled; any
// other field is written as it is. SplitLine reads such a field back whole.
// The byte forms are for text already in the file's 8-bit encoding.
bool CsvNeedsQuotes(QStringView svField);
bool CsvNeedsQuotes(QByteArrayView abField);
void AppendCsvField(QString &sLine, QStringView svField);
void AppendCsvField(QByteArray &abLine, QByteArrayView abField);

// A small comma-separated text file held in memory as a list of lines, with a
// header line naming the fields; records are read and changed by record number
// (0 = header line) and field name. The owner creates one per use (the
// annotation file creates one per load and one per save). An instance is used
// by one thread at a time; any thread may have its own.
//
// 8-bit files use the locale's encoding (QStringConverter::System); one that is
// not valid UTF-8 where that is the locale's encoding is read as Windows-1252
// (files carried over from Windows). A file that starts with a UTF-8/UTF-16
// byte-order mark is read in that encoding. Every file is written back in the
// encoding it was read in, mark included, and a file written anew over an
// existing one keeps that one's encoding.
class TCsvFile
{
public:
    TCsvFile();

    bool CreateFile(const QString &sPath, const QString &sHeader, bool bOverwrite);
    // Starts a new file in memory only: the header line as the one line, loaded,
    // with sPath as the target of SaveFile. Nothing is written until SaveFile,
    // so a failed save never leaves a half-written file behind.
    void NewFile(const QString &sPath, const QString &sHeader);
    bool LoadFile(const QString &sPath);
    bool FileChanged(const QString &sPath);
    void SetFilter(const QString &sValue); // the Filter property
    int RecCount() const;
    QString FieldStr(int nRecord, const QString &sFld) const;
    int FieldInt(int nRecord, const QString &sFld) const;
    double FieldFloat(int nRecord, const QString &sFld) const;
    bool FieldBool(int nRecord, const QString &sFld) const;
    int AppendRec();
    // Appends a record holding slFields in header order (missing ones empty,
    // extra ones dropped); the same line AppendRec plus the setters would give.
    int AppendRec(const QStringList &slFields);
    void SetFieldStr(int nRecord, const QString &sFld, const QString &sVal);
    void SetFieldInt(int nRecord, const QString &sFld, int nVal);
    void SetFieldBool(int nRecord, const QString &sFld, bool bVal);
    bool SaveFile();
    // Why the last CreateFile or SaveFile failed (the system's words).
    const QString &ErrorString() const { return sError; }

    // Line format helpers. JoinLine quotes as AppendCsvField; a line break in
    // a field becomes a space (a record is one line), and a line of one empty
    // field is written "" so that it still reads as one record.
    static QStringList SplitLine(const QString &sLine);
    static QString JoinLine(const QStringList &slFields);
    // The reading rule of SplitLine with another separator (the filter's "=",
    // the ";" of the calibration list).
    static QStringList SplitDelimited(QStringView sv, QChar cSep);
    // The same into slOut, reusing its strings (for reading many lines).
    static void SplitInto(QStringView sv, QChar cSep, QStringList &slOut);

    // Index of a field name in the header (first match, letter case ignored),
    // -1 when it is not there.
    int FieldIndex(const QString &sFld) const;
    // Every field of a record, split once into slOut (empty when there is no
    // such record or nothing is loaded); FieldStr of each name in one go.
    void SplitRecord(int nRecord, QStringList &slOut) const;

private:
    QStringList slHeader;
    QStringList slFile;
    QStringList slFiltered;
    QStringList *pslFile = &slFile;
    QString sFilename;
    QString sError;
    QDateTime dtFile;
    bool bLoaded = false;
    int nBomKind = 0; // encoding of the loaded file: 0 system 8-bit, else a BOM kind
};

} // namespace dlv
