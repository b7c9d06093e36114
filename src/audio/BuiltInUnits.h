// The effects that come with the application, so that the recipes need nothing installed.
#pragma once

#include "platform/plugins/Plugin.h"

namespace vellmore {

struct BuiltInUnit {
    QString name; // as saved chains have it
    QString label;
    std::shared_ptr<Plugin> (*make)();
};

const std::vector<BuiltInUnit>& builtInUnits();

} // namespace vellmore
