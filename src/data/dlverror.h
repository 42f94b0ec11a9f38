#pragma once

#include <QString>
#include <stdexcept>

namespace dlv {

// The one exception type of the project. The data layer throws it for the
// errors that travel up to the caller (bad BCD, impossible dates, a run header
// that cannot be opened); the window that started the operation shows Message()
// in a message box.
class EDlvError : public std::runtime_error
{
public:
    explicit EDlvError(const QString &sMessage)
        : std::runtime_error(sMessage.toStdString())
        , m_sMessage(sMessage)
    {
    }
    const QString &Message() const { return m_sMessage; }

private:
    QString m_sMessage;
};

// What to show of any exception: an EDlvError's message, else what() in the
// local 8-bit encoding.
inline QString ErrorText(const std::exception &e)
{
    const auto *pDlv = dynamic_cast<const EDlvError *>(&e);
    return pDlv ? pDlv->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace dlv
