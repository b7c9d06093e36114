#include "platform/web/WebPage.h"

#include "base/MainThread.h"
#include "base/Uuid.h"

#include <QApplication>
#include <QChildEvent>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace vellmore {
namespace {

bool engineIsRunning = false;

void configureEngine()
{
    // Reading a page back from the graphics card costs thirty times more than copying it from memory.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && QQuickWindow::sceneGraphBackend() != "software")
        QQuickWindow::setSceneGraphBackend("software");
    // The engine's sandbox cannot run as root, and would end the program.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Messages travel as console lines, the one way out that every frame has from its very start. A random prefix, which only
// the injected script knows, tells them from the page's own lines.
class SilentPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    void inject(const QString& source, const QString& channel, std::function<void(const QString&)> receive)
    {
        m_receive = std::move(receive);
        QWebEngineScript script;
        script.setSourceCode("(function(" + channel + ") {\n" + source + "\n})((log => ({postMessage: text => {"
            + "if (typeof text === 'string') log('" + m_prefix
            + "' + encodeURIComponent(text)); }}))(console.debug.bind(console)));");
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(true);
        scripts().insert(script);
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& line, int, const QString&) override
    {
        if (m_receive && line.startsWith(m_prefix))
            m_receive(QUrl::fromPercentEncoding(line.mid(m_prefix.size()).toLatin1()));
    }

    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    const QString m_prefix = Uuid::create().toString();
    std::function<void(const QString&)> m_receive;
};

// The engine paints into a child widget, which it replaces when the page moves to another process.
class HiddenView final : public QWebEngineView {
public:
    HiddenView()
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    }

    void renderInto(QImage& image)
    {
        m_isRendering = true;
        render(&image, {}, {}, QWidget::DrawChildren);
        m_isRendering = false;
    }

    std::function<void()> onPainted;

protected:
    void childEvent(QChildEvent* event) override
    {
        if (event->added())
            event->child()->installEventFilter(this);
        QWebEngineView::childEvent(event);
    }

    bool eventFilter(QObject* child, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_isRendering && onPainted)
            onPainted();
        return QWebEngineView::eventFilter(child, event);
    }

private:
    bool m_isRendering = false;
};

void restrict(QWebEnginePage& page, bool playsMedia)
{
    QWebEngineSettings& settings = *page.settings();
    settings.setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !playsMedia);
    for (const auto attribute : {QWebEngineSettings::JavascriptCanOpenWindows, QWebEngineSettings::ErrorPageEnabled,
             QWebEngineSettings::ShowScrollBars, QWebEngineSettings::FocusOnNavigationEnabled,
             QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::LocalContentCanAccessFileUrls})
        settings.setAttribute(attribute, false);
    settings.setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QObject::connect(
        &page, &QWebEnginePage::featurePermissionRequested, &page, [&page](const QUrl& origin, QWebEnginePage::Feature feature) {
            page.setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
}

} // namespace

struct WebPage::Parts {
    QWebEngineProfile profile; // nameless, so kept in memory; it cancels the downloads that nobody accepts
    SilentPage page{&profile};
    HiddenView view;
    Lifetime lifetime;
};

void WebPage::startEngine()
{
    if (std::exchange(engineIsRunning, true))
        return;
    configureEngine();
    // The engine starts with the first profile, and outlives it.
    const QWebEngineProfile profile;
}

bool WebPage::isEngineRunning()
{
    return engineIsRunning;
}

WebPage::WebPage(const Options& options)
{
    startEngine();
    m_parts = std::make_unique<Parts>();
    auto& [profile, page, view, lifetime] = *m_parts;
    // Posted, since the engine does not survive the end of a page from inside one of that page's signals.
    const auto reporter = [&](auto handler) {
        return m_parts->lifetime.onMain([this, handler](const auto&... arguments) {
            if (const auto call = this->*handler)
                call(arguments...);
        });
    };

    if (!options.userAgent.isEmpty())
        profile.setHttpUserAgent(options.userAgent);
    restrict(page, options.playsMedia);
    if (!options.script.isEmpty())
        page.inject(options.script, options.channel, reporter(&WebPage::onMessage));
    QObject::connect(&page, &QWebEnginePage::loadingChanged, &page,
        [loaded = reporter(&WebPage::onLoaded), failed = reporter(&WebPage::onLoadFailed)](const QWebEngineLoadingInfo& load) {
            if (load.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                loaded();
            else if (load.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                failed();
        });
    QObject::connect(
        &page, &QWebEnginePage::renderProcessTerminated, &page, [crashed = reporter(&WebPage::onCrashed)] { crashed(); });

    view.onPainted = reporter(&WebPage::onRepainted);
    view.setPage(&page);
    page.setBackgroundColor(Qt::transparent);
    view.resize(options.size);
    view.show();
}

WebPage::~WebPage() = default;

void WebPage::load(const QUrl& address)
{
    m_parts->page.load(address);
    // A process that replaces a dead one starts on white, and only a change of colour reaches it.
    m_parts->page.setBackgroundColor(QColor(255, 255, 255, 0));
    m_parts->page.setBackgroundColor(Qt::transparent);
}

void WebPage::resize(QSize size)
{
    m_parts->view.resize(size);
}

Frame WebPage::snapshot()
{
    const auto frame = VideoFrame::make(m_parts->view.width(), m_parts->view.height());
    if (!frame)
        return nullptr;
    QImage image(frame->data(), frame->width(), frame->height(), frame->stride(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    m_parts->view.renderInto(image);
    frame->time = hostTime();
    return frame;
}

} // namespace vellmore
