#include "base/MainThread.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vellmore {
namespace {

// The call travels in an event that is whole before it is posted. Qt hands events over under a lock of its own that
// ThreadSanitizer cannot see, so the hand-over is told to it here.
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
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
        QCoreApplication::postEvent(receiver, this);
    }

    void run()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        m_call();
    }

private:
    std::function<void()> m_call;
};

class Courier final : public QObject {
public:
    bool event(QEvent* event) override
    {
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
