// Finds and presses a button in another application, over the accessibility bus (AT-SPI). Every call waits for that
// application, so use it from a worker thread, one thread at a time.
#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QDBusMessage;

namespace vellmore::desktop {

struct AccessibleElement {
    QString service;
    QString path;
};

class Accessibility {
public:
    Accessibility();
    ~Accessibility();

    /// Whether the desktop asks applications to describe their windows.
    bool isEnabled() const;
    /// False when the desktop has no accessibility service.
    bool enable() const;

    /// The roots of the applications whose process `accepts`.
    std::vector<AccessibleElement> applications(const std::function<bool(qint64 pid)>& accepts);
    std::optional<AccessibleElement> findButton(
        const std::vector<AccessibleElement>& roots, const std::function<bool(const QString& name)>& accepts) const;

    /// Empty when the element is gone.
    QString name(const AccessibleElement& element) const;
    /// Nothing when it is not a button with two states.
    std::optional<bool> isOn(const AccessibleElement& element) const;
    /// Nothing on success, else the error's short name.
    std::optional<QString> press(const AccessibleElement& element) const;

    /// From any thread: makes a search under way, and every later one, give up.
    void cancel() { m_isCancelled = true; }

private:
    bool connect();
    QDBusMessage call(const AccessibleElement& element, const QString& interface, const QString& method,
        const QVariantList& arguments = {}) const;
    std::vector<AccessibleElement> children(const AccessibleElement& element) const;
    unsigned role(const AccessibleElement& element) const;

    const QString m_connectionName;
    std::atomic<bool> m_isCancelled = false;
};

} // namespace vellmore::desktop
