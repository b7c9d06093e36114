// Another program, kept running, that answers each request on its standard input with one reply on its standard output. It
// starts with the first request, and again after it has died or hung. The calls wait: use them on one worker thread.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace vellmore {

class ChildFilter {
public:
    // `terminator` ends each request and each reply. A running program that stays silent for `patience` seconds has hung.
    ChildFilter(QStringList command, char terminator, double patience);
    ChildFilter(const ChildFilter&) = delete;
    ChildFilter& operator=(const ChildFilter&) = delete;
    ~ChildFilter();

    // Both without the terminator. Nothing when the program fails, and soon after `stop` is requested.
    std::optional<QByteArray> ask(const QByteArray& request, const std::stop_token& stop);

private:
    enum class Outcome { answered, died, gaveUp };

    bool launch();
    void end();
    Outcome exchange(QByteArray request, QByteArray& reply, double seconds, const std::stop_token& stop);

    const QStringList m_command;
    const char m_terminator;
    const double m_patience;
    int m_process = 0;
    int m_socket = -1;
};

} // namespace vellmore
