#pragma once

#include <QString>

class QFile;

namespace dlv {

// Opening files that come from outside: the meter's volume and the data
// folder, where a name such as R001.PRF may be a FIFO, a device or a link to
// one. Reading a FIFO blocks for ever and a device never ends, so only
// regular files are opened.

enum class TFollowLinks {
    No, // a link is refused, even one to a regular file
    Yes, // a link to a regular file is opened
};

// Opens sPath read-only into f when it is a regular file (after following a
// link, with TFollowLinks::Yes). The open itself never blocks (on FIFOs in
// particular), and the type is checked on the opened file, so a file swapped
// for something else between a listing and the open is refused too. False
// with the reason in *psError (when given) otherwise.
bool OpenRegularFile(QFile &f, const QString &sPath, TFollowLinks follow, QString *psError);

} // namespace dlv
