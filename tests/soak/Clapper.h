// A camera and a microphone that watch the same clapperboard: on every second of the host clock the middle of the one's
// moving picture flashes and the other hears a beep. Both are PipeWire sources with threads of their own, plugged in for as
// long as they live.
#pragma once

#include <QByteArray>
#include <QSize>

#include <memory>
#include <vector>

namespace vellmore::test {

class ClapperSource;

class ClapperCamera {
public:
    static constexpr QSize size{1920, 1080};
    // What it shows in a loop, the flash aside. YUY2.
    static const std::vector<QByteArray>& pictures();

    explicit ClapperCamera(int fps);
    ~ClapperCamera();

private:
    std::unique_ptr<ClapperSource> m_source;
};

class ClapperMicrophone {
public:
    static constexpr const char* name = "clapper-microphone";

    ClapperMicrophone();
    ~ClapperMicrophone();

private:
    std::unique_ptr<ClapperSource> m_source;
};

} // namespace vellmore::test
