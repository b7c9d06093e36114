// One studio per user, since two would overwrite each other's settings and fight over cameras and ports. A second launch
// asks the first to show itself. Main thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace vellmore::desktop {

class SingleInstance {
public:
    // The claim lies in `folder`, and ends with the process however that ends. Child processes do not inherit it.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    // False when another process has the claim; it has then been told.
    bool isFirst() const { return m_server != nullptr; }

    std::function<void()> onLaunchedAgain;

private:
    int m_lockFile;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace vellmore::desktop
