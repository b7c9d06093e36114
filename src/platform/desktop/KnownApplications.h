// The applications that the studio knows by heart, with every name they go by on Linux. Any thread.
#pragma once

#include "platform/desktop/Applications.h"

namespace vellmore {

struct KnownApplication {
    QString id;
    QString name;
    AppKind kind = AppKind::other;
    QStringList aliases; // Lower case: desktop-file ids, window classes and program names.
};

const std::vector<KnownApplication>& knownApplications();

// Looks up an identifier or an alias, ignoring case and a version suffix ("ardour-7.3.0").
const KnownApplication* findKnownApplication(const QString& name);

} // namespace vellmore
