#include "ui/kit/State.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <cmath>
#include <map>

namespace vellmore::ui {

template class Value<bool>;
template class Value<double>;
template class Value<QString>;

namespace {

class Observer;

/// The observers whose state has changed. They run oldest first, so a list drops a row before that row can look
/// for an item that no longer exists.
class UpdateQueue final : public QObject {
public:
    static UpdateQueue& shared()
    {
        static auto* queue = new UpdateQueue;
        return *queue;
    }

    quint64 nextSerial() { return ++m_lastSerial; }
    void remove(quint64 serial) { m_stale.erase(serial); }
    void add(quint64 serial, Observer* observer);
    void flush();

private:
    void post();
    void customEvent(QEvent*) override
    {
        m_isPosted = false;
        flush();
    }

    std::map<quint64, Observer*> m_stale;
    quint64 m_lastSerial = 0;
    bool m_isPosted = false;
    bool m_isFlushing = false;
};

class Observer final : public QObject {
public:
    Observer(QObject* owner, Action read, Action then)
        : QObject(owner)
        , m_read(std::move(read))
    {
        if (then)
            m_then = std::make_shared<Action>(std::move(then));
    }
    ~Observer() override { UpdateQueue::shared().remove(m_serial); }

    // Qt evaluates a binding when it is set, and again inside each write to what it read. Only the first
    // evaluation reads; the second just queues this observer.
    void run()
    {
        m_isReading = true;
        m_tracker.setBinding([this] {
            if (m_isReading)
                m_read();
            else
                UpdateQueue::shared().add(m_serial, this);
            return false;
        });
        m_isReading = false;
        if (const auto then = m_then) // Kept alive: it may destroy this observer's owner.
            (*then)();
    }

private:
    const quint64 m_serial = UpdateQueue::shared().nextSerial();
    Action m_read;
    std::shared_ptr<Action> m_then;
    QProperty<bool> m_tracker;
    bool m_isReading = false;
};

void UpdateQueue::add(quint64 serial, Observer* observer)
{
    m_stale.emplace(serial, observer);
    post();
}

void UpdateQueue::post()
{
    if (!std::exchange(m_isPosted, true))
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
}

void UpdateQueue::flush()
{
    // Two views that keep changing each other must not freeze the window.
    constexpr int mostRunsPerTurn = 100'000;
    if (std::exchange(m_isFlushing, true))
        return;
    for (int runs = 0; runs < mostRunsPerTurn && !m_stale.empty(); ++runs)
        m_stale.extract(m_stale.begin()).mapped()->run();
    m_isFlushing = false;
    if (!m_stale.empty())
        post();
}

} // namespace

void observe(QObject* owner, Action read, Action then)
{
    (new Observer(owner, std::move(read), std::move(then)))->run();
}

void flushUpdates()
{
    UpdateQueue::shared().flush();
}

int percent(double fraction)
{
    return int(std::lround(fraction * 100));
}

Binding<double> asPercent(const Binding<double>& fraction)
{
    return {[fraction] { return fraction() * 100; }, [fraction](double value) { fraction.set(std::round(value) / 100); }};
}

} // namespace vellmore::ui
