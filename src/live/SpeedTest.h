// How fast this computer can send: two posts of a fixed body to a public upload test, and the quality that the better of
// them allows each enabled destination. Main thread only.
#pragma once

#include "model/Destination.h"
#include "platform/net/Async.h"

#include <QByteArray>

#include <vector>

namespace vellmore::SpeedTest {

struct State {
    enum class Kind { idle, running, done, failed };

    Kind kind = Kind::idle;
    double uploadMbps = 0; // when done, in 10^6 bits per second
    QString message = {}; // when failed, for the user

    bool operator==(const State&) const = default;
};

inline constexpr qsizetype bodyBytes = 8 * 1024 * 1024;

// Zeros, with a random byte in every eighth place.
QByteArray testBody();

// Posts the body twice, one after the other, to the service that application.json names as "speedTest", and keeps the
// faster. Gives `done` or `failed`; throws only `Cancelled`.
Task<State> measureUpload(std::stop_token stop);

// Gives the live outputs 70 % of the link, shared evenly between the enabled destinations, within each platform's limits.
// Without an enabled destination, changes nothing.
void applyQuality(std::vector<DestinationConfig>& destinations, double uploadMbps);

// "Twitch : 720p, 3340 kbps · YouTube : …" for the enabled destinations, or a hint when there is none.
QString qualitySummary(const std::vector<DestinationConfig>& destinations);

} // namespace vellmore::SpeedTest
