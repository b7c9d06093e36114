// The camera program, started by the test, with the studio's installer pointed at it as if it had installed it.
#pragma once

#include "recording/CameraExtensionInstaller.h"
#include "support/CameraViewer.h"
#include "support/Support.h"

#include <QCoreApplication>

namespace vellmore::test {

class InstalledCameraProgram : public CameraProgram {
public:
    InstalledCameraProgram()
    {
        CameraExtensionInstaller::shared().setPaths(
            {.program = path(), .sender = QCoreApplication::applicationFilePath(), .autostartFolder = scratchFolder()});
        EXPECT_TRUE(waitUntil([this] { return isReady(); }));
    }
};

} // namespace vellmore::test
