#include "base/MainThread.h"
#include "base/Sanitizers.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(VELLMORE_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace vellmore {
namespace {

// The call travels in an event that is whole before it is posted. Qt hands events over under a lock of its own that
// ThreadSanitizer cannot see, so the hand-over is told to it here: released by the poster, acquired by the receiver before
// it reads anything of the event, its type included.
void handOver([[maybe_unused]] const QEvent* event)
{
#if defined(VELLMORE_THREAD_SANITIZER)
    __tsan_release(const_cast<QEvent*>(event));
#endif
}

void takeOver([[maybe_unused]] const QEvent* event)
{
#if defined(VELLMORE_THREAD_SANITIZER)
    __tsan_acquire(const_cast<QEvent*>(event));
#endif
}

class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::function<void()> call)
        : QEvent(kind())
        , m_call(std::move(call))
    {
    }

    static Type kind()
    {
        static const auto registered = Type(registerEventType());
        return registered;
    }

    void post(QObject* receiver)
    {
        handOver(this);
        QCoreApplication::postEvent(receiver, this);
    }

    void run() { m_call(); }

private:
    std::function<void()> m_call;
};

class Courier final : public QObject {
public:
    bool event(QEvent* event) override
    {
        takeOver(event);
        if (event->type() != CallEvent::kind())
            return QObject::event(event);
        static_cast<CallEvent*>(event)->run();
        return true;
    }
};

} // namespace

void postToMain(std::function<void()> call)
{
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    // Made on whichever thread posts first, and handed to the main thread at once.
    static Courier* const courier = [application] {
        auto* made = new Courier;
        made->moveToThread(application->thread());
        return made;
    }();
    (new CallEvent(std::move(call)))->post(courier);
}

} // namespace vellmore
