#include "app/CrashHandler.h"

#include <QDir>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <span>
#include <unistd.h>

namespace vellmore {
namespace {

constexpr int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int deepestTrace = 128;

// Everything the handler touches is here before the first fault: no allocation afterwards.
struct Prepared {
    std::array<char, 4096> path{}; // the folder and the prefix; the date and the extension follow at the crash
    std::size_t pathLength = 0;
    std::array<char, 16> extension{};
    std::array<char, 256> heading{};
    std::array<char, 64 * 1024> alternateStack{};
};
Prepared prepared;

// Writes into a fixed buffer, never past its end.
class Writer {
public:
    Writer(char* buffer, std::size_t capacity)
        : m_buffer(buffer)
        , m_capacity(capacity)
    {
    }
    void text(const char* text)
    {
        while (*text && m_length + 1 < m_capacity)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = 0;
    }
    void number(long value, int width = 0)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest && count < 23);
        while (count < width && count < 23)
            digits[count++] = '0';
        if (negative)
            text("-");
        while (count > 0) {
            const char digit[2] = {digits[--count], 0};
            text(digit);
        }
    }
    std::size_t length() const { return m_length; }

private:
    char* m_buffer;
    std::size_t m_capacity;
    std::size_t m_length = 0;
};

struct CivilTime {
    long year;
    int month, day, hour, minute, second;
};

// The UTC calendar date of a count of seconds, by arithmetic alone: the C library's conversions are not signal-safe.
CivilTime civilTime(long seconds)
{
    const long days = seconds / 86400;
    const long inDay = seconds % 86400;
    const long shifted = days + 719468;
    const long era = shifted / 146097;
    const long dayOfEra = shifted - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day, int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60)};
}

// "2026-12-28 22:57:18" with the separators given.
void writeTime(Writer& out, const CivilTime& time, const char* middle, const char* timeSeparator)
{
    out.number(time.year, 4);
    out.text("-");
    out.number(time.month, 2);
    out.text("-");
    out.number(time.day, 2);
    out.text(middle);
    out.number(time.hour, 2);
    out.text(timeSeparator);
    out.number(time.minute, 2);
    out.text(timeSeparator);
    out.number(time.second, 2);
}

const char* signalName(int number)
{
    switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "?";
    }
}

void writeAll(int file, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(file, bytes, length);
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

void handleFault(int number)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime time = civilTime(now.tv_sec);

    Writer path(prepared.path.data() + prepared.pathLength, prepared.path.size() - prepared.pathLength);
    writeTime(path, time, "-", "");
    path.text("-");
    path.number(getpid());
    path.text(prepared.extension.data());

    const int file = open(prepared.path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file >= 0) {
        std::array<char, 512> lines{};
        Writer heading(lines.data(), lines.size());
        heading.text(prepared.heading.data());
        heading.text("Signal : ");
        heading.number(number);
        heading.text(" (");
        heading.text(signalName(number));
        heading.text(")\nDate : ");
        writeTime(heading, time, " ", ":");
        heading.text(" UTC\nProcessus : ");
        heading.number(getpid());
        heading.text("\n\nPile d'appels :\n");
        writeAll(file, lines.data(), heading.length());
        std::array<void*, deepestTrace> frames{};
        backtrace_symbols_fd(frames.data(), backtrace(frames.data(), deepestTrace), file);
        fsync(file);
        close(file);
    }
    // The disposition is the default again: the process ends as the fault wanted, with its core dump if any.
    raise(number);
}

void copyInto(std::span<char> buffer, const QByteArray& text, std::size_t& length)
{
    length = std::min<std::size_t>(std::size_t(text.size()), buffer.size() - 1);
    std::memcpy(buffer.data(), text.constData(), length);
    buffer[length] = 0;
}

} // namespace

void installCrashHandler(const QString& folder, const QString& prefix, const QString& extension, const QString& version)
{
    QDir().mkpath(folder);
    std::size_t length = 0;
    copyInto(prepared.path, QFile::encodeName(QDir(folder).filePath(prefix + '-')), prepared.pathLength);
    copyInto(prepared.extension, extension.toUtf8(), length);
    copyInto(prepared.heading, ("Vellmore Live " + version + " s'est arrêté sur une erreur.\n").toUtf8(), length);

    // The first call loads the unwinder, which allocates: better now than in the handler.
    std::array<void*, 4> warmUp{};
    backtrace(warmUp.data(), int(warmUp.size()));

    stack_t stack{};
    stack.ss_sp = prepared.alternateStack.data();
    stack.ss_size = prepared.alternateStack.size();
    sigaltstack(&stack, nullptr); // so that a stack overflow can be reported too

    struct sigaction action {};
    action.sa_handler = handleFault;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int fault : faults)
        sigaction(fault, &action, nullptr);
}

} // namespace vellmore
