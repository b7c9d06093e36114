// A host in a network namespace of its own, as far from the test as a server on the internet: its link can delay, lose,
// and fall to a trickle, as real lines do. Only the test's own network ever sees its traffic. Needs root.
#pragma once

#include "support/Support.h"

namespace vellmore::test {

// What the line to a far host does to what it carries.
struct FarLine {
    int delayMs = 0; // each way, give or take `jitterMs`
    int jitterMs = 0;
    int lossPercent = 0; // of the packets each way
};

class FarHost {
public:
    // `number`, from 1 to 254, tells hosts of one test apart.
    explicit FarHost(int number, const FarLine& line = {});
    ~FarHost();
    FarHost(const FarHost&) = delete;
    FarHost& operator=(const FarHost&) = delete;

    // Where the test reaches it.
    QString address() const { return m_farAddress; }
    // What to give `nsenter` to run a program inside it.
    QStringList inside(const QString& program, const QStringList& arguments) const;

    // What leaves for the host goes no faster, queued as in a modem. 0 lifts the limit.
    void limit(int kbps);

private:
    void linkDirectly();
    void linkThroughDelay(const FarLine& line);
    void loseOnTheFarSide(int percent);

    const QString m_name;
    const QString m_nearAddress;
    const QString m_farAddress;
    const QString m_folder = scratchFolder();
    std::unique_ptr<ChildProcess> m_namespace;
    std::vector<std::unique_ptr<QProcess>> m_relays; // carry the delayed line
    QString m_nearDevice; // where the limit applies
};

} // namespace vellmore::test
