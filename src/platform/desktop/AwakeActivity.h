// Keeps the machine, and on request its display, from going to sleep for as long as the object lives.
// Main thread. The desktop's services are asked in the background; one that is absent is done without.
#pragma once

#include <QString>

#include <memory>

namespace vellmore::desktop {

class AwakeActivity {
public:
    enum class Scope { system, systemAndDisplay };

    /// `reason` is what the desktop shows to a user who wonders why the machine stays awake.
    AwakeActivity(Scope scope, const QString& reason);

    Scope scope() const { return m_scope; }

    AwakeActivity(const AwakeActivity&) = delete;
    AwakeActivity& operator=(const AwakeActivity&) = delete;

private:
    struct Inhibitors;

    Scope m_scope;
    std::shared_ptr<Inhibitors> m_inhibitors;
};

} // namespace vellmore::desktop
