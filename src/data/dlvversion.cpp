#include "dlvversion.h"

#include "dlvversion_config.h"

namespace dlv {

QString ProgramVersion()
{
    return QStringLiteral(DLV_PROJECT_VERSION);
}

} // namespace dlv
