// The comma-separated table file: line format, record access by number and
// field name, filtering, encodings and writing.
#include "dlvcsv.h"
#include "dlvtesthome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dlv;
using dlv::test::ReadFile;
using dlv::test::WriteFile;

namespace {

// Each test gets its own temporary directory, removed with the fixture, and one TCsvFile, csv,
// that the test drives directly.
class CsvFile : public ::testing::Test
{
protected:
    // Path("missing/t.csv") names a file in a folder that does not exist, which the tests use to
    // make writes fail.
    QString Path(const char *pName = "t.csv") const
    {
        return m_dir.path() + QLatin1Char('/') + QString::fromLatin1(pName);
    }
    // Loads the bytes as a file.
    void Load(const QByteArray &ab)
    {
        // An ASSERT failure here only returns from Load. The calling test goes on with whatever
        // csv holds.
        ASSERT_TRUE(WriteFile(Path(), ab));
        ASSERT_TRUE(csv.LoadFile(Path()));
    }

    QTemporaryDir m_dir;
    TCsvFile csv;
};

} // namespace

// Quotes open a quoted field only at the field's start, so a"b stays literal. A doubled quote
// inside one becomes a single quote. Text after the closing quote joins the field, so "ab"cd gives
// abcd. An unclosed quote runs to the line end. Spaces, tabs and semicolons are ordinary
// characters. An empty line gives no fields, while a lone comma gives two empty fields.
TEST(CsvLine, Split)
{
    struct Case
    {
        QString sLine;
        QStringList slFields;
    } cases[] = {
        { QString(), {} },
        { QStringLiteral("a,b,c"), { "a", "b", "c" } },
        { QStringLiteral("a,b,"), { "a", "b", "" } },
        { QStringLiteral(","), { "", "" } },
        { QStringLiteral(" a ,\tb"), { " a ", "\tb" } },
        { QStringLiteral("\"a,b\",c"), { "a,b", "c" } },
        { QStringLiteral("\"say \"\"hi\"\"\",x"), { "say \"hi\"", "x" } },
        { QStringLiteral("\"\""), { "" } },
        { QStringLiteral("\"\","), { "", "" } },
        { QStringLiteral("\"open,end"), { "open,end" } },
        { QStringLiteral("\"ab\"cd,e"), { "abcd", "e" } },
        { QStringLiteral("a\"b,c"), { "a\"b", "c" } },
        { QStringLiteral("x;y,z"), { "x;y", "z" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCsvFile::SplitLine(c.sLine), c.slFields) << c.sLine.toStdString();
}

TEST(CsvLine, OneQuotingForTextAndBytes)
{
    // Every writer of CSV lines quotes alike (evtx.csv, the export's files,
    // the sound table). A field read back by SplitLine is the field.
    const struct
    {
        // pWritten is the exact text AppendCsvField must add after "x,".
        const char *pField, *pWritten;
    } cases[] = {
        { "", "" },
        { "plain", "plain" },
        { " spaced ", " spaced " },
        { "12:00:01", "12:00:01" },
        { "12,5", "\"12,5\"" },
        { ",", "\",\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "\"", "\"\"\"\"" },
        { "two\r\nlines", "\"two\r\nlines\"" },
        { "cr\r", "\"cr\r\"" },
        { "semi;colon", "semi;colon" },
    };
    // Each field is checked three ways: the QString and QByteArray overloads write the same text,
    // CsvNeedsQuotes agrees for both, and splitting the line gives back "x" and the field.
    for (const auto &c : cases) {
        const QString sField = QString::fromLatin1(c.pField);
        QString sLine = QStringLiteral("x,");
        AppendCsvField(sLine, sField);
        EXPECT_EQ(sLine, QStringLiteral("x,") + QString::fromLatin1(c.pWritten)) << c.pField;
        QByteArray abLine = "x,";
        AppendCsvField(abLine, QByteArray(c.pField));
        EXPECT_EQ(abLine, QByteArray("x,") + c.pWritten) << c.pField;
        EXPECT_EQ(CsvNeedsQuotes(sField), CsvNeedsQuotes(QByteArray(c.pField))) << c.pField;
        // Only fields without CR or LF are split back here; the quoted line-break cases are
        // checked for writing only.
        if (!sField.contains(QLatin1Char('\r')) && !sField.contains(QLatin1Char('\n')))
            EXPECT_EQ(TCsvFile::SplitLine(sLine), (QStringList { "x", sField })) << c.pField;
    }
    // Bytes above 127 (an 8-bit encoding's letters) are never taken for marks.
    QByteArray abLine;
    // Bytes 0xE9 and 0xAC are copied unchanged. The trailing comma alone forces the quotes.
    AppendCsvField(abLine, QByteArray("caf\xe9 \xac,"));
    EXPECT_EQ(abLine, QByteArray("\"caf\xe9 \xac,\""));
}

// An empty single field is written as "" so it differs from a record with no fields. A CR LF
// inside a field becomes one space, so a record never spans two lines.
TEST(CsvLine, JoinAndRoundTrip)
{
    struct Case
    {
        QStringList slFields;
        QString sLine;
    } cases[] = {
        { { "a", "b", "c" }, QStringLiteral("a,b,c") },
        { { "a b", " c " }, QStringLiteral("a b, c ") },
        { { "a,b", "c" }, QStringLiteral("\"a,b\",c") },
        { { "say \"hi\"" }, QStringLiteral("\"say \"\"hi\"\"\"") },
        { { "" }, QStringLiteral("\"\"") }, { { "", "" }, QStringLiteral(",") }, { {}, QString() },
        { { "two\r\nlines", "x" }, QStringLiteral("two lines,x") }, // a record stays one line
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TCsvFile::JoinLine(c.slFields), c.sLine) << c.sLine.toStdString();
        // The CR LF case is left out of the round trip because joining changed its text.
        if (!c.sLine.contains(QLatin1String("two"))) {
            EXPECT_EQ(TCsvFile::SplitLine(TCsvFile::JoinLine(c.slFields)), c.slFields);
        }
    }
}

TEST_F(CsvFile, FieldsByRecordAndName)
{
    // The header is record 0 and counts, so a header plus three data lines gives 4.
    Load("Event,Notes,Report\r\n09:00:08,\"a, b\",0\r\n10:00:00,,1\r\n11:00:00\r\n");
    EXPECT_EQ(csv.RecCount(), 4);
    // Reading record 0 returns the header name itself. Field names match in any letter case.
    EXPECT_EQ(csv.FieldStr(0, QStringLiteral("Notes")), QStringLiteral("Notes"));
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("notes")), QStringLiteral("a, b"));
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("EVENT")), QStringLiteral("09:00:08"));
    // A field the line lacks, a record out of range (4 or -1) and an unknown name all read as an
    // empty string.
    EXPECT_EQ(csv.FieldStr(3, QStringLiteral("Notes")), QString()); // line without that field
    EXPECT_EQ(csv.FieldStr(4, QStringLiteral("Event")), QString());
    EXPECT_EQ(csv.FieldStr(-1, QStringLiteral("Event")), QString());
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Missing")), QString());
}

TEST_F(CsvFile, FirstMatchingHeaderNameWins)
{
    // "A" and "a" both match "a" in any letter case. The first column wins, giving "1" rather than
    // "2".
    Load("A,a,B\r\n1,2,3\r\n");
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(CsvFile, TypedReads)
{
    // The values cover plain numbers, empty fields, trailing junk (12a), an exponent (1e3) and a
    // non-numeric boolean (yes).
    Load("S,N,F,B\r\nx,42,2.5,0\r\n,-7,,1\r\n,12a,1e3,yes\r\n");
    const QString sDec = QLocale::system().decimalPoint();
    struct Case
    {
        int nRec;
        int nInt;
        bool bBool;
    } cases[] = { { 1, 42, false }, { 2, -7, true }, { 3, -1, true } };
    // Record 3 shows the edge cases: "12a" reads as -1 and "yes" reads as true. Only "0" reads
    // false in these cases.
    for (const Case &c : cases) {
        EXPECT_EQ(csv.FieldInt(c.nRec, QStringLiteral("N")), c.nInt) << c.nRec;
        EXPECT_EQ(csv.FieldBool(c.nRec, QStringLiteral("B")), c.bBool) << c.nRec;
    }
    // Non-numeric text ("x") and an empty field both read as -1, for FieldInt and FieldFloat
    // alike.
    EXPECT_EQ(csv.FieldInt(1, QStringLiteral("S")), -1);
    EXPECT_EQ(csv.FieldFloat(2, QStringLiteral("F")), -1.0);
    // FieldFloat follows the system locale's decimal point, so 2.5 is only checked where that
    // point is ".".
    if (sDec == QLatin1String(".")) {
        EXPECT_EQ(csv.FieldFloat(1, QStringLiteral("F")), 2.5);
    }
    // A missing field or field name reads as true.
    EXPECT_TRUE(csv.FieldBool(1, QStringLiteral("Nothing")));
    // Record 9 does not exist and reads true, like a missing field name.
    EXPECT_TRUE(csv.FieldBool(9, QStringLiteral("B")));
}

TEST_F(CsvFile, AppendAndSetWriteTheLineFormat)
{
    // CreateFile writes just the header and CR LF. The table is loaded afterwards so records can
    // be added.
    ASSERT_TRUE(csv.CreateFile(Path(), QStringLiteral("Event,Notes,Report"), true));
    EXPECT_EQ(ReadFile(Path()), QByteArray("Event,Notes,Report\r\n"));
    ASSERT_TRUE(csv.LoadFile(Path()));
    // AppendRec returns the new record's number. The header is 0, so the first record is 1.
    EXPECT_EQ(csv.AppendRec(), 1);
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Notes")), QString());
    csv.SetFieldStr(1, QStringLiteral("Event"), QStringLiteral("09:00:08"));
    csv.SetFieldStr(1, QStringLiteral("Notes"), QStringLiteral("a \"quoted\", note"));
    // A false boolean is written as 0, as the saved bytes below show.
    csv.SetFieldBool(1, QStringLiteral("Report"), false);
    EXPECT_EQ(csv.AppendRec(), 2);
    // Record 2's Event and Notes are never set, so they are saved as empty fields (",,12").
    csv.SetFieldInt(2, QStringLiteral("Report"), 12);
    // An unknown field name and a record past the end both leave the table unchanged.
    csv.SetFieldStr(2, QStringLiteral("Nothing"), QStringLiteral("x")); // ignored
    csv.SetFieldStr(7, QStringLiteral("Event"), QStringLiteral("x")); // ignored
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Notes")), QStringLiteral("a \"quoted\", note"));
    ASSERT_TRUE(csv.SaveFile());
    // Lines end in CR LF. The note holding a comma and quotes is quoted, with its quotes doubled.
    EXPECT_EQ(ReadFile(Path()),
        QByteArray("Event,Notes,Report\r\n"
                   "09:00:08,\"a \"\"quoted\"\", note\",0\r\n"
                   ",,12\r\n"));
}

// With a one-field header and with an empty header, the appended record is saved as an empty line.
TEST_F(CsvFile, AppendRecOfFewHeaderFields)
{
    for (const char *pHeader : { "One", "" }) {
        TCsvFile c;
        ASSERT_TRUE(c.CreateFile(Path(), QString::fromLatin1(pHeader), true));
        ASSERT_TRUE(c.LoadFile(Path()));
        EXPECT_EQ(c.AppendRec(), 1);
        ASSERT_TRUE(c.SaveFile());
        EXPECT_EQ(ReadFile(Path()), QByteArray(pHeader) + "\r\n\r\n");
    }
}

TEST_F(CsvFile, SetOnAShortLineLeavesItAlone)
{
    // Line "x" has one field. Setting C, which lies beyond it, does nothing. Setting A replaces x
    // with y, and the line is not padded to three fields.
    Load("A,B,C\r\nx\r\n");
    csv.SetFieldStr(1, QStringLiteral("C"), QStringLiteral("z"));
    csv.SetFieldStr(1, QStringLiteral("A"), QStringLiteral("y"));
    ASSERT_TRUE(csv.SaveFile());
    EXPECT_EQ(ReadFile(Path()), QByteArray("A,B,C\r\ny\r\n"));
}

// CR LF, LF and a lone CR each end a line, and an empty line between two ends is a record. A last
// line without an end still counts, and a final line end adds no record.
TEST_F(CsvFile, LineEndsOnReading)
{
    struct Case
    {
        QByteArray ab;
        int nRecs;
    } cases[] = {
        { "H\r\na\r\nb\r\n", 3 },
        { "H\na\nb", 3 },
        { "H\ra\rb\r", 3 },
        { "H\r\n\r\nb\r\n", 3 },
        { "H\n\ra", 3 },
        { "", 0 },
        { "H", 1 },
        { "H\r\n", 1 },
    };
    for (const Case &c : cases) {
        Load(c.ab);
        EXPECT_EQ(csv.RecCount(), c.nRecs) << c.ab.toStdString();
    }
    // CR, LF, LF give the records a, empty and b, so b is record 3.
    Load("H\ra\n\nb");
    EXPECT_EQ(csv.FieldStr(3, QStringLiteral("H")), QStringLiteral("b"));
}

TEST_F(CsvFile, Filter)
{
    // Record 4 has no Report field, and record 5's Report is "0 " with a trailing space.
    Load("Event,Notes,Report\r\n1,a,0\r\n2,b,1\r\n3,c,0\r\n4,d\r\n5,\"x=y\",0 \r\n");
    // A filter keeps the header plus matching records, numbered from 1. Report=0 matches only
    // records 1 and 3; neither "0 " nor a missing field matches.
    csv.SetFilter(QStringLiteral("Report=0"));
    EXPECT_EQ(csv.RecCount(), 3);
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Event")), QStringLiteral("1"));
    EXPECT_EQ(csv.FieldStr(2, QStringLiteral("Event")), QStringLiteral("3"));
    // The field name matches in any letter case. The value may be quoted and may hold "="; its
    // quotes are removed before comparing.
    csv.SetFilter(QStringLiteral("notes=\"x=y\""));
    EXPECT_EQ(csv.RecCount(), 2);
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Event")), QStringLiteral("5"));
    // Lowercase "a" in the file does not match "A", so only the header is kept.
    csv.SetFilter(QStringLiteral("Notes=A")); // letter case of the value counts
    EXPECT_EQ(csv.RecCount(), 1);
    // None of these three filters selects a record, and the header stays readable as record 0.
    for (const char *p : { "Report", "Nope=0", "a=b=c" }) {
        csv.SetFilter(QString::fromLatin1(p));
        EXPECT_EQ(csv.RecCount(), 1) << p; // the header line only
        EXPECT_EQ(csv.FieldStr(0, QStringLiteral("Report")), QStringLiteral("Report"));
    }
    // Filtering starts from every line, and saving writes the filtered lines.
    csv.SetFilter(QStringLiteral("Report=1"));
    // The previous filter kept only the header, yet Report=1 still finds record 2. Each filter is
    // applied to all loaded lines.
    EXPECT_EQ(csv.RecCount(), 2);
    csv.SetFieldStr(1, QStringLiteral("Notes"), QStringLiteral("B"));
    ASSERT_TRUE(csv.SaveFile());
    // Saving under a filter writes only the header and the filtered record; records 1, 3, 4 and 5
    // are dropped from the file.
    EXPECT_EQ(ReadFile(Path()), QByteArray("Event,Notes,Report\r\n2,B,1\r\n"));
    csv.SetFilter(QString());
    // Clearing the filter brings all six loaded lines back in memory, the header and five records.
    EXPECT_EQ(csv.RecCount(), 6);
}

TEST_F(CsvFile, CreateFileKeepsOrReplaces)
{
    WriteFile(Path(), "old\r\n");
    // With replacement off, an existing file keeps its content, and the call still reports
    // success.
    EXPECT_TRUE(csv.CreateFile(Path(), QStringLiteral("new"), false));
    EXPECT_EQ(ReadFile(Path()), QByteArray("old\r\n"));
    EXPECT_TRUE(csv.CreateFile(Path(), QStringLiteral("new"), true));
    EXPECT_EQ(ReadFile(Path()), QByteArray("new\r\n"));
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(csv.CreateFile(Path("missing/t.csv"), QStringLiteral("new"), true));
    // CreateFile only writes the file. The table in csv stays empty.
    EXPECT_EQ(csv.RecCount(), 0); // the object itself is untouched
}

TEST_F(CsvFile, FailedLoadLeavesNothingLoaded)
{
    Load("A,B\r\n1,2\r\n");
    // The failed load also drops the table loaded before it.
    EXPECT_FALSE(csv.LoadFile(Path("missing.csv")));
    EXPECT_EQ(csv.RecCount(), 0);
    EXPECT_EQ(csv.FieldStr(0, QStringLiteral("A")), QString());
    // Setting a field on the empty table changes nothing.
    csv.SetFieldStr(0, QStringLiteral("A"), QStringLiteral("x"));
    // AppendRec still works on the active list; SaveFile still targets the
    // last loaded file.
    EXPECT_EQ(csv.AppendRec(), 0);
    // SaveFile writes to t.csv, the last file that loaded successfully.
    EXPECT_TRUE(csv.SaveFile());
    // The saved file holds one line of two empty fields.
    EXPECT_EQ(ReadFile(Path()), QByteArray(",\r\n"));
    QDir().mkpath(Path("folder.csv"));
    // A directory cannot be loaded, and the table stays empty.
    EXPECT_FALSE(csv.LoadFile(Path("folder.csv")));
    EXPECT_EQ(csv.FieldStr(0, QStringLiteral("A")), QString());
}

TEST_F(CsvFile, SaveWithoutAFileFails)
{
    // With nothing loaded, AppendRec still returns record 0, but SaveFile has no path and fails.
    EXPECT_EQ(csv.AppendRec(), 0);
    EXPECT_FALSE(csv.SaveFile());
}

TEST_F(CsvFile, EncodingsAreKept)
{
    // The note mixes umlauts, ß and an en dash, so each encoding must carry characters beyond
    // ASCII.
    const QString sNote = QStringLiteral("Lärm über 70 dB – Straße");
    struct Case
    {
        const char *pName;
        QByteArray abBom;
        QStringConverter::Encoding enc;
    } cases[] = {
        { "system", QByteArray(), QStringConverter::System },
        { "utf8 bom", QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8 },
        { "utf16le bom", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE },
        { "utf16be bom", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE },
    };
    // Each case loads the file, changes Event to 2 and saves. The saved bytes must keep the same
    // byte-order mark and encoding.
    for (const Case &c : cases) {
        QStringEncoder enc(c.enc);
        const QByteArray abBody
            = enc.encode(QStringLiteral("Event,Notes\r\n1,") + sNote + QStringLiteral("\r\n"));
        Load(c.abBom + abBody);
        // The byte-order mark does not become part of the first field name.
        EXPECT_EQ(csv.FieldStr(0, QStringLiteral("Event")), QStringLiteral("Event")) << c.pName;
        EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Notes")), sNote) << c.pName;
        csv.SetFieldStr(1, QStringLiteral("Event"), QStringLiteral("2"));
        ASSERT_TRUE(csv.SaveFile());
        const QByteArray abWant = c.abBom
            + enc.encode(QStringLiteral("Event,Notes\r\n2,") + sNote + QStringLiteral("\r\n"));
        EXPECT_EQ(ReadFile(Path()), abWant) << c.pName;
    }
    // A new file is written in the system code page, without a mark.
    ASSERT_TRUE(csv.CreateFile(Path("new.csv"), sNote, true));
    // CreateFile writes the header in the system encoding with no byte-order mark.
    QStringEncoder sys(QStringConverter::System);
    EXPECT_EQ(ReadFile(Path("new.csv")), sys.encode(sNote + QStringLiteral("\r\n")));
}

TEST_F(CsvFile, FileChanged)
{
    WriteFile(Path(), "A\r\n");
    // A missing file reports no change.
    EXPECT_FALSE(csv.FileChanged(Path("missing.csv")));
    // FileChanged remembers the name and modification time of the file it was last asked about. A
    // new name reports true.
    EXPECT_TRUE(csv.FileChanged(Path())); // another name than the remembered one
    EXPECT_FALSE(csv.FileChanged(Path())); // same name, same time
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Moving the modification time 5 seconds forward changes it without relying on how fine the
    // file system's clock is.
    ASSERT_TRUE(f.setFileTime(
        QFileInfo(Path()).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_TRUE(csv.FileChanged(Path()));
    // After reporting the change, the new time is remembered, so asking again gives false.
    EXPECT_FALSE(csv.FileChanged(Path()));
    WriteFile(Path("b.csv"), "A\r\n");
    // Another file's name counts as a change even though its content is the same.
    EXPECT_TRUE(csv.FileChanged(Path("b.csv")));
}

TEST_F(CsvFile, NewFileIsWrittenOnlyBySave)
{
    // NewFile sets the path and header in memory only.
    csv.NewFile(Path(), QStringLiteral("Event,Notes,Report"));
    EXPECT_FALSE(QFile::exists(Path()));
    // The listed values fill fields in order. The missing Report stays empty and is saved as a
    // trailing empty field after the quoted "x,y".
    EXPECT_EQ(csv.AppendRec({ QStringLiteral("09:00:00"), QStringLiteral("x,y") }), 1);
    EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Report")), QString());
    ASSERT_TRUE(csv.SaveFile());
    EXPECT_EQ(ReadFile(Path()), QByteArray("Event,Notes,Report\r\n09:00:00,\"x,y\",\r\n"));
}

// A file that is not valid UTF-8 (written in a single-byte Windows code page)
// reads as Windows-1252 and is written back in it, never with replacement
// characters; a text the code page cannot hold is written in UTF-8 instead.
TEST_F(CsvFile, SingleByteFilesReadAsWindows1252AndStayInIt)
{
    struct Case
    {
        const char *pName;
        QByteArray abFile;
        QString sNote; // what Notes of record 1 reads
        QString sNewNote; // written into record 1
        QByteArray abSaved; // the file after the save
    } cases[] = {
        { "Windows-1252", QByteArray("Event,Notes\r\n1,L\xe4rm \x80 \x93x\x94\r\n"),
            QStringLiteral("Lärm € “x”"), QStringLiteral("Straße – 5 €"),
            QByteArray("Event,Notes\r\n1,Stra\xdf"
                       "e \x96 5 \x80\r\n") },
        { "not in the code page", QByteArray("Event,Notes\r\n1,L\xe4rm\r\n"),
            QStringLiteral("Lärm"), QStringLiteral("Łódź"),
            QByteArray("Event,Notes\r\n1,\xc5\x81\xc3\xb3\x64\xc5\xba\r\n") },
        { "UTF-8 stays UTF-8", QByteArray("Event,Notes\r\n1,L\xc3\xa4rm\r\n"),
            QStringLiteral("Lärm"), QStringLiteral("Straße"),
            QByteArray("Event,Notes\r\n1,Stra\xc3\x9f"
                       "e\r\n") },
    };
    // Each file is read, saved unchanged to compare bytes, then given a new note and saved again.
    // In the second case Ł has no Windows-1252 byte, so the whole file is saved in UTF-8.
    for (const Case &c : cases) {
        Load(c.abFile);
        EXPECT_EQ(csv.FieldStr(1, QStringLiteral("Notes")), c.sNote) << c.pName;
        // Saving unchanged gives the same bytes back.
        ASSERT_TRUE(csv.SaveFile());
        EXPECT_EQ(ReadFile(Path()), c.abFile) << c.pName;
        csv.SetFieldStr(1, QStringLiteral("Notes"), c.sNewNote);
        ASSERT_TRUE(csv.SaveFile());
        EXPECT_EQ(ReadFile(Path()), c.abSaved) << c.pName;
    }
    // A file written anew over a Windows-1252 one (the annotations are
    // rewritten whole) keeps its encoding.
    WriteFile(Path(), QByteArray("Event,Notes\r\n1,L\xe4rm\r\n"));
    // NewFile over the Windows-1252 file saves in that code page, so the rewritten bytes equal the
    // original file.
    csv.NewFile(Path(), QStringLiteral("Event,Notes"));
    csv.AppendRec({ QStringLiteral("1"), QStringLiteral("Lärm") });
    ASSERT_TRUE(csv.SaveFile());
    EXPECT_EQ(ReadFile(Path()), QByteArray("Event,Notes\r\n1,L\xe4rm\r\n"));
}
