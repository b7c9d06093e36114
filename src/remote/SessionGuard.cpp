#include "remote/SessionGuard.h"

#include "base/AppPaths.h"

#include <QFile>

namespace vellmore::SessionGuard {
namespace {

QString flagPath()
{
    return AppPaths::support() + "/session-ouverte";
}

} // namespace

bool start()
{
    QFile flag(flagPath());
    const bool wasLeftUp = flag.exists();
    flag.open(QIODevice::WriteOnly);
    return wasLeftUp;
}

void end()
{
    QFile::remove(flagPath());
}

} // namespace vellmore::SessionGuard
