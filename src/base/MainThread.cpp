#include "base/MainThread.h"

#include <QCoreApplication>

namespace vellmore {

void postToMain(std::function<void()> call)
{
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

} // namespace vellmore
