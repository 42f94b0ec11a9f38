#pragma once

// dalvane-cli run as its own process, as a user runs it: no display and no
// platform chosen. The including test target defines DLV_CLI_PATH, the
// program's path.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace dlv::test {

struct TCliRun
{
    int nExit = -1; // -1: crashed or still running after two minutes
    QString sOut, sErr;
};

inline TCliRun RunCliProcess(const QStringList &slArgs)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(DLV_CLI_PATH), slArgs);
    TCliRun run;
    if (!proc.waitForFinished(120000))
        return run;
    run.nExit = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    run.sOut = QString::fromUtf8(proc.readAllStandardOutput());
    run.sErr = QString::fromUtf8(proc.readAllStandardError());
    return run;
}

} // namespace dlv::test
