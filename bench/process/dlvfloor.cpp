// The floor of a command that shows one day: a program on Qt Core only that
// reads every file of the day folder (run headers, time histories, event
// lists, annotations; the recordings are only listed) and exits. A command
// process cannot beat it; bench/cli_process.sh compares dalvane-cli with it.
// usage: dlv_floor DAY_DIR
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    qint64 nBytes = 0;
    const QStringList slFiles = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &s : slFiles) {
        if (s.endsWith(QLatin1String(".WAV"), Qt::CaseInsensitive))
            continue;
        QFile f(dir.filePath(s));
        if (f.open(QIODevice::ReadOnly))
            nBytes += f.readAll().size();
    }
    std::printf("%lld\n", static_cast<long long>(nBytes));
    return 0;
}
