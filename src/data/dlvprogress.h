#pragma once

#include <QString>

namespace dlv {

// Progress and cancel of one piece of work (a download, a check of the
// archive, a summary, an export, a run over many days), as the work sees it.
// One shape for all of them: the window's job (TJob) hands the work one, the
// command line another that writes to the terminal, tests their own.
// Step and Note are called on the thread that does the work; Cancelled must be
// safe to call from any thread.
class IProgress
{
public:
    virtual ~IProgress() = default;
    // nDone of nCount parts are done (nCount 0: not known); sWhat names the
    // part under way (a day, a folder, a file), empty for none.
    virtual void Step(int nDone, int nCount, const QString &sWhat) = 0;
    // A line for the user about the work under way (what it waits for, what
    // it could not do).
    virtual void Note(const QString &sText) { (void)sText; }
    // The work should stop at the next point where it can.
    virtual bool Cancelled() const = 0;
};

} // namespace dlv
