// The end-of-live report: what the engine counts while a live runs, and its plain-text form. A plain value.
#pragma once

#include "model/ChatMessage.h"

#include <QDateTime>

#include <map>
#include <set>

namespace vellmore {

struct LiveSummary {
    // A shorter live was a trial, and gets no report.
    static constexpr double shortestShown = 60;

    struct RateSamples {
        qint64 sum = 0;
        qint64 count = 0;
        bool operator==(const RateSamples&) const = default;
    };

    QDateTime started;
    QDateTime ended;
    std::vector<Platform> platforms;
    std::map<Platform, qint64> chatMessages;
    // "twitch:ana": one name on two platforms is two people.
    std::set<QString> chatters;
    qint64 follows = 0;
    qint64 subs = 0;
    qint64 gifts = 0;
    qint64 bits = 0;
    qint64 raids = 0;
    qint64 superChats = 0;
    int reconnections = 0;
    std::map<Platform, RateSamples> kbps;
    std::map<Platform, int> dropped;
    // The destinations that were on air at some moment, and why the others were not, as last told.
    std::set<Platform> onAir;
    std::map<Platform, QString> problems;
    bool recorded = false;

    void count(const ChatMessage& message);
    void count(const TwitchAlert& alert);
    // One destination's figures at one statistics poll.
    void sample(Platform platform, int currentKbps, int droppedFrames);
    // One change of a destination's connection; `problem` is what the user was told of it, if anything.
    void note(Platform platform, bool live, const QString& problem);

    double duration() const;
    QString durationText() const;
    qint64 totalMessages() const;
    qint64 messagesOn(Platform platform) const;
    int droppedOn(Platform platform) const;
    std::optional<int> averageKbps(Platform platform) const;
    // False for a destination that never got on air: a refused key, a server that never answered.
    bool sent(Platform platform) const;
    // "rien envoyé", with the last reason known, for a destination that did not send.
    std::optional<QString> failure(Platform platform) const;
    bool hasAlerts() const;
    QString text() const;

    bool operator==(const LiveSummary&) const = default;
};

} // namespace vellmore
