#include "support/FarHost.h"

#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vellmore::test {
namespace {

// Set aside for testing networks and routed nowhere, so that nothing outside could answer even if it were reached.
QString addressOf(int number, int side)
{
    return QString("198.18.%1.%2").arg(number).arg(side);
}

QString withPrefix(const QString& address)
{
    return address + "/24";
}

QByteArray networkOf(qint64 pid)
{
    char target[64]{};
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/ns/net";
    return readlink(link.constData(), target, sizeof target - 1) > 0 ? QByteArray(target) : QByteArray();
}

// What `ip` says of a device of this network, or nothing when it has none by that name. (The sysfs mounted here shows
// another network's.)
QByteArray linkState(const QString& device)
{
    ChildProcess ip("ip", {"-oneline", "link", "show", "dev", device});
    return ip.wait() == 0 ? ip.output() : QByteArray();
}

bool hasCarrier(const QString& device)
{
    const QByteArray state = linkState(device);
    return state.contains("LOWER_UP") && !state.contains("NO-CARRIER");
}

// The switch and the filter read commands from their standard input and stop when it ends, so theirs stays open.
std::unique_ptr<QProcess> startRelay(const QString& program, const QStringList& arguments, const QString& log)
{
    auto relay = std::make_unique<QProcess>();
    relay->setProcessChannelMode(QProcess::MergedChannels);
    relay->setStandardOutputFile(log);
    relay->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    relay->start(program, arguments);
    EXPECT_TRUE(relay->waitForStarted()) << "Cannot start " << program;
    return relay;
}

} // namespace

FarHost::FarHost(int number, const FarLine& line)
    : m_name("far" + QString::number(number))
    , m_nearAddress(addressOf(number, 1))
    , m_farAddress(addressOf(number, 2))
    , m_namespace(std::make_unique<ChildProcess>("unshare", QStringList{"--net", "sleep", "infinity"}))
{
    const qint64 pid = m_namespace->pid();
    EXPECT_TRUE(waitUntil([&] { return !networkOf(pid).isEmpty() && networkOf(pid) != networkOf(getpid()); }));
    const QString farDevice = m_name + "x";
    run("ip", {"link", "add", m_name, "type", "veth", "peer", "name", farDevice, "netns", QString::number(pid)});
    for (const QStringList& command : {QStringList{"link", "set", "lo", "up"},
             {"address", "add", withPrefix(m_farAddress), "dev", farDevice}, {"link", "set", farDevice, "up"}})
        run("nsenter", inside("ip", command));
    if (line.delayMs > 0)
        linkThroughDelay(line);
    else
        linkDirectly();
    if (line.lossPercent > 0)
        loseOnTheFarSide(line.lossPercent);
}

FarHost::~FarHost()
{
    for (const std::unique_ptr<QProcess>& relay : m_relays) {
        relay->kill();
        relay->waitForFinished();
    }
    m_namespace.reset(); // the far end of the line goes with it, and so does the near end
    for (const char* suffix : {"a", "b", "br"}) {
        if (!linkState(m_name + suffix).isEmpty())
            run("ip", {"link", "delete", m_name + suffix});
    }
}

QStringList FarHost::inside(const QString& program, const QStringList& arguments) const
{
    return QStringList{"--net=/proc/" + QString::number(m_namespace->pid()) + "/ns/net", program} + arguments;
}

void FarHost::limit(int kbps)
{
    if (kbps > 0) {
        run("tc",
            {"qdisc", "replace", "dev", m_nearDevice, "root", "tbf", "rate", QString("%1kbit").arg(kbps), "burst", "16kb",
                "latency", "300ms"});
    } else if (run("tc", {"qdisc", "show", "dev", m_nearDevice}).contains("tbf")) {
        run("tc", {"qdisc", "delete", "dev", m_nearDevice, "root"});
    }
}

void FarHost::linkDirectly()
{
    m_nearDevice = m_name;
    run("ip", {"address", "add", withPrefix(m_nearAddress), "dev", m_name});
    run("ip", {"link", "set", m_name, "up"});
}

// The test's side of the line is a tap whose frames go through a hub, then a filter that holds them, then a second tap
// that is bridged with the line to the host. The filter holds both ways.
void FarHost::linkThroughDelay(const FarLine& line)
{
    const QString near = m_name + "a", bridged = m_name + "b", bridge = m_name + "br";
    m_nearDevice = near;
    for (const QString& tap : {near, bridged})
        run("ip", {"tuntap", "add", "dev", tap, "mode", "tap"});
    run("ip", {"link", "add", bridge, "type", "bridge"});
    for (const QString& port : {bridged, m_name})
        run("ip", {"link", "set", port, "master", bridge});
    for (const QString& device : {bridge, m_name, bridged, near})
        run("ip", {"link", "set", device, "up"});
    run("ip", {"address", "add", withPrefix(m_nearAddress), "dev", near});

    const QString hub = m_folder + "/hub";
    m_relays.push_back(startRelay("vde_switch", {"--hub", "--tap", near, "--sock", hub}, m_folder + "/hub.log"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(hub + "/ctl") && hasCarrier(near); }));
    const QString delay = QString("%1+%2").arg(line.delayMs).arg(line.jitterMs);
    m_relays.push_back(startRelay("wirefilter", {"-v", hub + ":tap://" + bridged, "-d", delay}, m_folder + "/filter.log"));
    EXPECT_TRUE(waitUntil([&] { return hasCarrier(bridged); }));
}

void FarHost::loseOnTheFarSide(int percent)
{
    const QString table = "lossy";
    run("nsenter", inside("nft", {"add", "table", "inet", table}));
    for (const auto& [chain, hook] : {std::pair{"in", "input"}, {"out", "output"}}) {
        run("nsenter",
            inside("nft", {"add", "chain", "inet", table, chain, QString("{ type filter hook %1 priority 0; }").arg(hook)}));
        run("nsenter",
            inside("nft",
                {"add", "rule", "inet", table, chain, "numgen", "random", "mod", "100", "lt", QString::number(percent), "drop"}));
    }
}

} // namespace vellmore::test
