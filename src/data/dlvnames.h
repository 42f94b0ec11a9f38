#pragma once
// File names and paths as every output of the program prints them: the one
// escaping rule for the command line's lines, the windows' lists and the
// download's and export's messages.

#include <QByteArray>
#include <QList>
#include <QString>

namespace dlv {

// On one line, with a backslash as "\\", a line break, tab or carriage return
// as "\n", "\t" or "\r", any other control character as "\xHH", and every
// byte that is not part of valid UTF-8 as "\xHH". PrintableBytes takes a name
// as the file system holds it (its bytes); PrintablePath a path the program
// holds as text.
QString PrintableBytes(const QByteArray &aby);
QString PrintablePath(const QString &sPath);

// True when a name read off the disk (its bytes) comes back as the same bytes
// once it is text: every name the program's file functions can reach. False
// for a name that is not valid UTF-8.
bool NameIsText(const QByteArray &abyName);

// The entries of a folder as the file system holds their names (bytes), "."
// and ".." left out; empty when it cannot be read.
QList<QByteArray> FolderNameBytes(const QString &sFolder);

} // namespace dlv
