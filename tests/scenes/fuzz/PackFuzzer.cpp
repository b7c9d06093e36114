// Whatever a pack holds, vetting and unpacking it leave nothing behind.
#include "base/AppPaths.h"
#include "scenes/ScenePack.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    using namespace vellmore;
    static const QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());

    QFile pack(home.filePath("pack"));
    pack.open(QIODevice::WriteOnly);
    pack.write(data, static_cast<qint64>(size));
    pack.close();

    ScenePack::unpack(pack.fileName());
    if (!QDir(AppPaths::support()).isEmpty() || QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() != 2)
        std::abort();
    return 0;
}
