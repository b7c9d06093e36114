#include "platform/desktop/MainLoopWatch.h"

#include "base/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <glib.h>
#include <thread>

namespace vellmore::desktop {
namespace {

// Qt's loop on the main thread runs GLib's default context, which waits for its sources in one poll a turn: a turn is what
// happens between the end of one poll and the start of the next. Only the main thread touches these.
GPollFunc previousPoll = nullptr;
std::thread::id mainThread;
double turnBegan = 0;
double longestTurn = 0;

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A library may run the same context on a thread of its own for a while; its polls are not the main loop's.
gint timedPoll(GPollFD* descriptors, guint count, gint timeout)
{
    const bool main = std::this_thread::get_id() == mainThread;
    if (main && turnBegan > 0)
        longestTurn = std::max(longestTurn, hostSeconds() - turnBegan);
    const gint result = previousPoll(descriptors, count, timeout);
    if (main)
        turnBegan = hostSeconds();
    return result;
}

bool runsOnGLib()
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

MainLoopWatch::MainLoopWatch()
    : m_watching(QCoreApplication::instance() && onMainThread() && !previousPoll && runsOnGLib())
{
    if (!m_watching)
        return;
    mainThread = std::this_thread::get_id();
    previousPoll = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, timedPoll);
}

MainLoopWatch::~MainLoopWatch()
{
    if (!m_watching)
        return;
    g_main_context_set_poll_func(nullptr, previousPoll);
    previousPoll = nullptr;
    turnBegan = longestTurn = 0;
}

std::optional<double> MainLoopWatch::takeLongestTurnMs()
{
    if (!m_watching)
        return std::nullopt;
    // The turn under way, which is this very call's, counts too.
    const double longest = std::max(longestTurn, turnBegan > 0 ? hostSeconds() - turnBegan : 0);
    longestTurn = 0;
    return 1000 * longest;
}

} // namespace vellmore::desktop
