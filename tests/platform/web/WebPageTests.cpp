// Hidden pages in the real browser engine, served over loopback.
#include "platform/web/WebPage.h"
#include "support/Support.h"

#include <QApplication>

namespace vellmore::test {
namespace {

TEST(WebPage, InjectedScriptRunsFirstInEveryFrameAndAloneIsHeard)
{
    WebPage page({.userAgent = "Probe/1",
        .script =
            "probe.postMessage((window === top ? 'top ' : 'inner ') + typeof window.ready + ' é%\\n' + navigator.userAgent);",
        .channel = "probe"});
    QStringList messages;
    bool isLoaded = false;
    page.onMessage = [&](const QString& text) { messages << text; };
    page.onLoaded = [&] { isLoaded = true; };
    page.load(QUrl("data:text/html,<script>ready = 1; console.debug('noise'); alert('stuck'); open('about:blank')</script>"
                   "<iframe src='data:text/html,inner'></iframe>"));

    ASSERT_TRUE(waitUntil([&] { return isLoaded && messages.size() >= 2; }, 90));
    messages.removeDuplicates();
    EXPECT_EQ(messages.join('|'), "top undefined é%\nProbe/1|inner undefined é%\nProbe/1");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 1);
}

} // namespace
} // namespace vellmore::test
