#include "dlvexport_csv.h"

#include "dlvcsv.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QLocale>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>

namespace dlv {

namespace {

QByteArray SystemBytes(const QString &s)
{
    QStringEncoder enc(QStringConverter::System);
    QByteArray ab = enc.encode(s);
    return enc.hasError() ? s.toLatin1() : ab;
}

// Writes levels into one buffer quickly: the digits of FormatLevelAscii with
// the regional decimal separator, quoted when that separator is a comma.
class TLevelWriter
{
public:
    explicit TLevelWriter(const TCsvStyle &style)
        : m_sDecimal(style.sDecimal)
        , m_bQuote(CsvNeedsQuotes(style.sDecimal))
        , m_bPoint(style.sDecimal == ".")
    {
    }
    // Writes the level at p (room for 2 * kLevelChars bytes); returns the end.
    char *Write(char *p, double fl) const
    {
        if (IsNoLevel(fl))
            return p;
        if (m_bPoint)
            return p + FormatLevelAscii(fl, p);
        char ac[kLevelChars];
        const int nLen = FormatLevelAscii(fl, ac);
        if (m_bQuote)
            *p++ = '"';
        for (int i = 0; i < nLen; ++i) {
            if (ac[i] == '.') {
                for (char c : m_sDecimal) {
                    if (c == '"')
                        *p++ = '"';
                    *p++ = c;
                }
            } else {
                *p++ = ac[i];
            }
        }
        if (m_bQuote)
            *p++ = '"';
        return p;
    }
    // Longest text Write can give.
    qsizetype MaxLength() const { return 2 + kLevelChars * (1 + 2 * m_sDecimal.size()); }

private:
    QByteArray m_sDecimal;
    bool m_bQuote;
    bool m_bPoint;
};

} // namespace

TCsvStyle TCsvStyle::System()
{
    TCsvStyle style;
    style.sDecimal = SystemBytes(QLocale::system().decimalPoint());
    style.sTimeSep = SystemBytes(QString(TimeSeparatorChar()));
    if (style.sDecimal.isEmpty())
        style.sDecimal = ".";
    if (style.sTimeSep.isEmpty())
        style.sTimeSep = ":";
    return style;
}

bool IsReportedEvent(const TEvent &evt)
{
    return evt.evttype == TEventType::etEvent && evt.bReport;
}

QByteArray TimeHistoryCsv(
    std::span<const double> aflLeq, std::span<const double> aflMax, const TCsvStyle &style)
{
    QByteArray ab;
    TimeHistoryCsv(aflLeq, aflMax, style, ab);
    return ab;
}

void TimeHistoryCsv(std::span<const double> aflLeq, std::span<const double> aflMax,
    const TCsvStyle &style, QByteArray &ab)
{
    const TLevelWriter lw(style);
    QByteArray sSep = style.sTimeSep;
    // The time field is quoted too should the separator be a comma.
    const bool bQuoteTime = CsvNeedsQuotes(sSep);
    if (bQuoteTime)
        sSep.replace("\"", "\"\"");
    const QByteArray sHeader = "Time,LAeq dB(A),LAFmax dB(A)\r\n";
    // Each line starts with its minute's "HH:MM:" (and the quote), copied as
    // a fixed block of kPrefixRoom bytes, so the buffer keeps that much room
    // beyond its last line.
    constexpr qsizetype kPrefixRoom = 16;
    const qsizetype nPrefix = (bQuoteTime ? 1 : 0) + 4 + 2 * sSep.size();
    const qsizetype nMaxLine = nPrefix + 2 + 1 + 2 + 2 * lw.MaxLength() + 2;
    ab.resize(sHeader.size() + kCsvSeconds * nMaxLine + kPrefixRoom);
    char *p = ab.data();
    std::memcpy(p, sHeader.constData(), size_t(sHeader.size()));
    p += sHeader.size();
    const bool bLevels
        = aflLeq.size() >= size_t(kCsvSeconds) && aflMax.size() >= size_t(kCsvSeconds);
    auto two = [](char *q, int n) {
        q[0] = char('0' + n / 10);
        q[1] = char('0' + n % 10);
        return q + 2;
    };
    QByteArray abPrefix(std::max(nPrefix, kPrefixRoom), '\0');
    for (int nMinute = 0; nMinute < kCsvSeconds / 60; ++nMinute) {
        char *q = abPrefix.data();
        if (bQuoteTime)
            *q++ = '"';
        q = two(q, nMinute / 60);
        q = std::copy(sSep.cbegin(), sSep.cend(), q);
        q = two(q, nMinute % 60);
        q = std::copy(sSep.cbegin(), sSep.cend(), q);
        const char *const pPrefix = abPrefix.constData();
        for (int nSecond = 0; nSecond < 60; ++nSecond) {
            if (nPrefix <= kPrefixRoom)
                std::memcpy(p, pPrefix, size_t(kPrefixRoom));
            else
                std::memcpy(p, pPrefix, size_t(nPrefix));
            p = two(p + nPrefix, nSecond);
            if (bQuoteTime)
                *p++ = '"';
            *p++ = ',';
            const size_t s = size_t(nMinute * 60 + nSecond);
            if (bLevels)
                p = lw.Write(p, aflLeq[s]);
            *p++ = ',';
            if (bLevels)
                p = lw.Write(p, aflMax[s]);
            *p++ = '\r';
            *p++ = '\n';
        }
    }
    ab.truncate(p - ab.constData());
}

QByteArray EventsCsv(std::span<const TEvent> aEvents, const TCsvStyle &style, int &nCount)
{
    const TLevelWriter lw(style);
    QByteArray ab = "Time,Duration (s),LAeq dB(A),LAFmax dB(A),WAV File\r\n";
    nCount = 0;
    QByteArray sLevel(lw.MaxLength(), Qt::Uninitialized);
    auto level = [&](double fl) {
        char *p = sLevel.data();
        return QByteArray(p, lw.Write(p, fl) - p);
    };
    for (const TEvent &evt : aEvents) {
        if (!IsReportedEvent(evt))
            continue;
        AppendCsvField(ab, SystemBytes(evt.sStart));
        ab += ',';
        ab += QByteArray::number(evt.nDuration);
        ab += ',';
        ab += level(EventLevel(evt.flLAeq, evt.flLAFMax, false));
        ab += ',';
        ab += level(EventLevel(evt.flLAeq, evt.flLAFMax, true));
        ab += ',';
        AppendCsvField(ab, SystemBytes(evt.sWavFile));
        ab += "\r\n";
        ++nCount;
    }
    return ab;
}

} // namespace dlv
