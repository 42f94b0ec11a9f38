// The text the user is told about a download with problems.
#include "dlvdownload.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace dlv {

QString DownloadSummary(const TDownloadResult &r, int nMaxLines)
{
    using TKind = TDownloadProblem::TKind;
    QStringList slLines;
    auto native = [](const QString &s) { return QDir::toNativeSeparators(s); };
    if (r.bVolumeGone) {
        slLines << QStringLiteral(
            "The meter was disconnected during the download: %1 not copied. They are copied the "
            "next time the meter is connected.")
                       .arg(r.nNotCopied == 1 ? QStringLiteral("1 file")
                                              : QStringLiteral("%1 files").arg(r.nNotCopied));
    } else if (r.nNotCopied > 0) {
        slLines << (r.nNotCopied == 1
                ? QStringLiteral("1 file could not be copied.")
                : QStringLiteral("%1 files could not be copied.").arg(r.nNotCopied));
    }

    // One line per kind, folder and reason, in the order they happened.
    struct TGroup
    {
        TKind kind;
        QString sFolder, sReason, sFirst;
        int nCount = 0;
    };
    std::vector<TGroup> aGroups;
    for (const TDownloadProblem &p : r.aProblems) {
        QString sFolder;
        switch (p.kind) {
        case TKind::CopyFailed:
            sFolder = QFileInfo(p.sTarget).path();
            break;
        case TKind::FolderFailed:
        case TKind::DaySkipped:
            sFolder = p.sPath;
            break;
        case TKind::Skipped:
        case TKind::ArchiveFailed:
        case TKind::ManifestFailed:
            sFolder = QFileInfo(p.sPath).path();
            break;
        }
        auto it = std::find_if(aGroups.begin(), aGroups.end(), [&](const TGroup &g) {
            return g.kind == p.kind && g.sFolder == sFolder && g.sReason == p.sReason;
        });
        if (it == aGroups.end()) {
            aGroups.push_back({ p.kind, sFolder, p.sReason, QFileInfo(p.sPath).fileName(), 0 });
            it = aGroups.end() - 1;
        }
        ++it->nCount;
    }
    for (const TGroup &g : aGroups) {
        QString s;
        switch (g.kind) {
        case TKind::FolderFailed:
            s = QStringLiteral("Cannot create the folder %1: %2.")
                    .arg(native(g.sFolder), g.sReason);
            break;
        case TKind::CopyFailed:
            s = g.nCount == 1 ? QStringLiteral("Cannot copy %1 into %2: %3.")
                                    .arg(g.sFirst, native(g.sFolder), g.sReason)
                              : QStringLiteral("Cannot copy %1 files into %2: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        case TKind::ArchiveFailed:
            s = g.nCount == 1 ? QStringLiteral("No archive copy of %1 in %2: %3.")
                                    .arg(g.sFirst, native(g.sFolder), g.sReason)
                              : QStringLiteral("No archive copy of %1 files in %2: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        case TKind::ManifestFailed:
            s = g.nCount == 1 ? QStringLiteral("No checksum of %1 in %2: %3.")
                                    .arg(g.sFirst, native(g.sFolder), g.sReason)
                              : QStringLiteral("No checksums of %1 archive copies in %2: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        case TKind::DaySkipped:
            s = QStringLiteral("The day %1 was not downloaded: %2. Keep it on the meter.")
                    .arg(QFileInfo(g.sFolder).fileName(), g.sReason);
            break;
        case TKind::Skipped:
            s = g.nCount == 1 ? QStringLiteral("Skipped %1 on the meter: %2.")
                                    .arg(native(g.sFolder + QLatin1Char('/') + g.sFirst), g.sReason)
                              : QStringLiteral("Skipped %1 entries in %2 on the meter: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        }
        slLines << s;
    }
    if (nMaxLines > 0 && slLines.size() > nMaxLines) {
        const qsizetype nRest = slLines.size() - (nMaxLines - 1);
        slLines.resize(nMaxLines - 1);
        slLines << QStringLiteral("... and %1 more.").arg(nRest);
    }
    return slLines.join(QLatin1Char('\n'));
}

} // namespace dlv
