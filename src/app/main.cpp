// The studio's entry: one instance, one engine, one main window.
#include "app/AppDelegate.h"
#include "app/CrashHandler.h"
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/LeakReports.h"
#include "base/Memory.h"
#include "base/Termination.h"
#include "platform/desktop/SingleInstance.h"
#include "ui/help/ProblemReport.h"

#include <QApplication>

namespace {

// Nothing in the studio draws with OpenGL, web pages included: they are composed in software. Left alone, the browser
// engine would still make a context at start, which brings the software renderer and its threads into every launch.
void drawWithoutOpenGL()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

} // namespace

int main(int count, char** arguments)
{
    using namespace vellmore;

    giveLargeBlocksBackWhenFreed();
    drawWithoutOpenGL();
    QApplication::setApplicationName("vellmore-live");
    QApplication::setApplicationVersion(AppInfo::version());
    QApplication::setDesktopFileName("com.vellmore.live");
    QApplication::setQuitOnLastWindowClosed(false);
    const QApplication application(count, arguments);

    desktop::SingleInstance instance(AppPaths::support());
    if (!instance.isFirst()) {
        keepLibrariesForLeakReport();
        return 0;
    }
    installCrashHandler(
        ProblemReport::crashFolder(), ProblemReport::crashPrefix(), ProblemReport::crashExtension, AppInfo::version());

    std::optional<AppDelegate> delegate;
    onTerminationSignal([&] { delegate->terminate(); });
    instance.onLaunchedAgain = [&] { delegate->showMainWindow(); };
    delegate.emplace();
    const int status = QApplication::exec();
    keepLibrariesForLeakReport();
    return status;
}
