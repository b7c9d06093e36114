// A remote interface on its real ports (the test has a network of its own), over a studio that only takes notes.
#pragma once

#include "remote/RemoteAPI.h"
#include "support/Support.h"

namespace vellmore::test {

struct RemoteFixture : testing::Test {
    RemoteFixture() { remote.update({.token = "secret", .local = true, .phone = true}); }

    ManualScheduler time;
    RemoteStatus status;
    Failure refusal;
    QStringList done;
    QStringList reported;
    RemoteAPI remote{{.state = [this] { return status; },
                         .perform = [this](StudioAction action) { done << rawValue(action); },
                         .toggleLive =
                             [this] {
                                 done << "live";
                                 return refusal;
                             },
                         .onFailure = [this](const QString& message) { reported << message; }},
        time};
};

} // namespace vellmore::test
