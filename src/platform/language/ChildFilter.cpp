#include "platform/language/ChildFilter.h"

#include "base/Clock.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellmore {
namespace {

constexpr double startUpAllowance = 30; // seconds to load dictionaries from a cold disk
constexpr int stopCheckInterval = 50; // milliseconds
constexpr qsizetype longestReply = 1 << 20;

// In a process group of its own, so that a whole pipeline can be ended at once. 0 on failure.
pid_t spawn(const QStringList& command, int socket)
{
    QByteArrayList words;
    for (const QString& word : command)
        words << QFile::encodeName(word);
    std::vector<char*> arguments;
    for (QByteArray& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, socket, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, socket, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);

    pid_t process = 0;
    const int error = posix_spawnp(&process, arguments[0], &files, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return error ? 0 : process;
}

bool mayTryAgain()
{
    return errno == EAGAIN || errno == EINTR;
}

} // namespace

ChildFilter::ChildFilter(QStringList command, char terminator, double patience)
    : m_command(std::move(command))
    , m_terminator(terminator)
    , m_patience(patience)
{
}

ChildFilter::~ChildFilter()
{
    end();
}

std::optional<QByteArray> ChildFilter::ask(const QByteArray& request, const std::stop_token& stop)
{
    const bool wasRunning = m_process != 0;
    if (stop.stop_requested() || (!wasRunning && !launch()))
        return std::nullopt;
    QByteArray reply;
    const Outcome outcome = exchange(request + m_terminator, reply, wasRunning ? m_patience : startUpAllowance, stop);
    if (outcome == Outcome::answered)
        return reply;
    end();
    // It may have died long ago, through no fault of this request.
    return outcome == Outcome::died && wasRunning ? ask(request, stop) : std::nullopt;
}

// A socket rather than pipes: writing to a dead program then raises no signal.
bool ChildFilter::launch()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    m_socket = ends[0];
    m_process = spawn(m_command, ends[1]);
    close(ends[1]);
    if (!m_process)
        end();
    return m_process != 0;
}

void ChildFilter::end()
{
    if (m_socket >= 0)
        close(std::exchange(m_socket, -1));
    if (const pid_t process = std::exchange(m_process, 0)) {
        kill(-process, SIGKILL);
        while (waitpid(process, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

ChildFilter::Outcome ChildFilter::exchange(QByteArray request, QByteArray& reply, double seconds, const std::stop_token& stop)
{
    const double deadline = hostSeconds() + seconds;
    while (hostSeconds() < deadline && !stop.stop_requested() && reply.size() < longestReply) {
        pollfd watch{m_socket, short(request.isEmpty() ? POLLIN : POLLIN | POLLOUT), 0};
        if (poll(&watch, 1, stopCheckInterval) <= 0)
            continue;
        if (!request.isEmpty()) {
            const ssize_t sent = send(m_socket, request.constData(), size_t(request.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && !mayTryAgain())
                return Outcome::died;
            request.remove(0, std::max<ssize_t>(sent, 0));
        }
        char piece[4096];
        const ssize_t received = recv(m_socket, piece, sizeof piece, MSG_DONTWAIT);
        if (received == 0 || (received < 0 && !mayTryAgain()))
            return Outcome::died;
        reply.append(piece, std::max<ssize_t>(received, 0));
        if (const qsizetype length = reply.indexOf(m_terminator); length >= 0) {
            reply.truncate(length);
            // The stages of a pipeline that falls apart flush as they go, which looks like an empty reply.
            return reply.isEmpty() ? Outcome::died : Outcome::answered;
        }
    }
    return Outcome::gaveUp;
}

} // namespace vellmore
