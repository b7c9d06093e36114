// Editing what the edited scene shows on the previewed canvas: drags, layouts and elements. Main thread; imported media is
// copied and measured, and media that nothing names any more deleted, on the file queue.
#include "engine/StudioEngine.h"

#include "base/Text.h"
#include "compositor/Compositor.h"
#include "engine/Dialogs.h"
#include "scenes/FormatEdits.h"
#include "scenes/MediaFiles.h"
#include "scenes/SceneEdits.h"

namespace vellmore {

void StudioEngine::beginDrag()
{
    if (!draftScenes()) {
        m_scenesBeforeDrafts = settings().scenes;
        draftScenes = m_scenesBeforeDrafts;
    }
    compositor->textAnimationsPaused = true;
}

void StudioEngine::endDrag()
{
    compositor->textAnimationsPaused = false;
    if (!draftScenes())
        return;
    const auto scenes = SceneEdits::mergeDrafts(std::exchange(m_scenesBeforeDrafts, {}), *draftScenes(), settings().scenes);
    // The drafts close last, or the views would see the element jump back until the settings have it.
    draftScenes = scenes;
    if (scenes != settings().scenes)
        updateSettings([&](AppSettings& record) { record.scenes = scenes; });
    draftScenes = std::nullopt;
}

const SceneFormat& StudioEngine::editedFormat() const
{
    return editingScene()[settings().previewFormat];
}

void StudioEngine::editFormat(const std::function<void(SceneFormat&)>& edit)
{
    const Uuid id = editingSceneID();
    const CanvasFormat format = settings().previewFormat;
    if (!draftScenes() || !settings().scene(id)) {
        updateSettings([&](AppSettings& record) { record.updateScene(id, [&](StudioScene& scene) { edit(scene[format]); }); });
        return;
    }

    // The drafts follow whatever else changed the scenes during the gesture, such as an import that finished.
    auto drafts = SceneEdits::mergeDrafts(m_scenesBeforeDrafts, *draftScenes(), settings().scenes);
    m_scenesBeforeDrafts = settings().scenes;
    StudioScene& draft = *std::ranges::find(drafts, id, &StudioScene::id);
    edit(draft[format]);
    compositor->setScenes(drafts);
    if (liveScene().id == id)
        compositor->setProgram(draft, false);
    draftScenes = std::move(drafts);
    applyShared();
}

double StudioEngine::screenAspectOf(const ScreenSource& source) const
{
    const auto measured = screenAspects().find(source);
    return measured == screenAspects().end() ? defaultScreenAspect : measured->second;
}

void StudioEngine::applyLayout(SceneLayout layout, SceneFormat& content) const
{
    FormatEdits::applyLayout(
        content, layout, settings().previewFormat, screenAspectOf(content.screenSource), settings().camera2ID.has_value());
}

void StudioEngine::selectLayout(SceneLayout layout)
{
    editFormat([&](SceneFormat& content) { applyLayout(layout, content); });
}

void StudioEngine::selectGameLayout(GameLayout layout)
{
    editFormat([&](SceneFormat& content) { applyGameLayout(layout, content, settings().previewFormat); });
    if (layout != GameLayout::camera)
        putCaptureCardFirst();
}

void StudioEngine::swapSplit()
{
    editFormat([&](SceneFormat& content) {
        content.splitSwap = !content.splitSwap;
        applyLayout(content.layout, content);
    });
}

void StudioEngine::resetFraming()
{
    if (!isGameScene(editingScene()))
        return selectLayout(editedFormat().layout);
    const CanvasFormat format = settings().previewFormat;
    editFormat([&](SceneFormat& content) {
        applyGameLayout(currentGameLayout(content, format).value_or(GameLayout::gameCamera), content, format);
    });
}

void StudioEngine::setScreenSource(const ScreenSource& source)
{
    editFormat([&](SceneFormat& content) {
        content.screenSource = source;
        if (!usesScreen(content.layout))
            applyLayout(SceneLayout::pip, content);
    });
}

void StudioEngine::importMedia(bool cover)
{
    const Uuid sceneID = editingScene().id;
    const CanvasFormat format = settings().previewFormat;
    dialogs->openFiles(
        {.message = L("Images ou vidéos pour « %@ » en %@ (%@)", editingScene().name, label(format).toLower(), ratio(format)),
            .extensions = MediaFiles::imageExtensions + OverlayItem::videoExtensions(),
            .multiple = true},
        m_lifetime.guard([=, this](const QStringList& paths) { addMedia(paths, sceneID, format, cover); }));
}

void StudioEngine::addMedia(const QStringList& paths, Uuid sceneID, CanvasFormat format, bool cover)
{
    if (paths.isEmpty())
        return;
    const auto place = m_lifetime.onMain([=, this](const std::vector<FormatEdits::Media>& media) {
        updateSettings([&](AppSettings& record) {
            record.updateScene(
                sceneID, [&](StudioScene& scene) { FormatEdits::addOverlays(scene[format], media, format, cover); });
        });
        // The scene may have been deleted during the copy.
        std::set<QString> files;
        for (const FormatEdits::Media& one : media)
            files.insert(one.file);
        discardMedia(std::move(files));
    });
    m_fileQueue.post([=] { place(MediaFiles::importOverlays(paths)); });
}

void StudioEngine::removeOverlay(Uuid id)
{
    std::optional<QString> file;
    editFormat([&](SceneFormat& content) { file = FormatEdits::removeOverlay(content, id); });
    if (file)
        discardMedia({*file});
}

void StudioEngine::moveOverlay(Uuid id, bool toFront)
{
    editFormat([&](SceneFormat& content) { FormatEdits::moveOverlay(content, id, toFront); });
}

void StudioEngine::addText()
{
    editFormat([&](SceneFormat& content) { content.texts.push_back(FormatEdits::newText(settings().previewFormat)); });
}

void StudioEngine::addAnimatedTitle()
{
    const TextItem title = FormatEdits::newAnimatedTitle(settings().previewFormat);
    editFormat([&](SceneFormat& content) { content.texts.push_back(title); });
    selection = EditorSelection::text(title.id);
}

void StudioEngine::removeText(Uuid id)
{
    editFormat([&](SceneFormat& content) { FormatEdits::remove(content.texts, id); });
}

void StudioEngine::addBrowser(const QString& url)
{
    editFormat([&](SceneFormat& content) { content.browsers.push_back(FormatEdits::newBrowser(url, settings().previewFormat)); });
}

void StudioEngine::removeBrowser(Uuid id)
{
    editFormat([&](SceneFormat& content) { FormatEdits::remove(content.browsers, id); });
}

void StudioEngine::addNestedScene(Uuid sceneID)
{
    const NestedScene nested = FormatEdits::newNestedScene(sceneID);
    editFormat([&](SceneFormat& content) { content.nested.push_back(nested); });
    selection = EditorSelection::nested(nested.id);
}

void StudioEngine::removeNestedScene(Uuid id)
{
    editFormat([&](SceneFormat& content) { FormatEdits::remove(content.nested, id); });
    if (selection() == EditorSelection::nested(id))
        selection = std::nullopt;
}

void StudioEngine::addMatch()
{
    editFormat([](SceneFormat& content) { content.showMatch = true; });
    selection = EditorSelection::match();
}

void StudioEngine::changeScore(bool home, int step)
{
    updateSettings([&](AppSettings& record) {
        int& score = home ? record.match.homeScore : record.match.awayScore;
        score = static_cast<int>(std::clamp<qint64>(qint64{score} + step, 0, std::numeric_limits<int>::max()));
    });
}

void StudioEngine::addDrawing()
{
    editFormat([](SceneFormat& content) { content.showDrawing = true; });
    selection = EditorSelection::drawing();
}

void StudioEngine::clearDrawing()
{
    compositor->airDrawing.clear();
}

void StudioEngine::addCaptions()
{
    editFormat([](SceneFormat& content) { content.showCaptions = true; });
    if (!settings().captions.anyEnabled())
        updateSettings([](AppSettings& record) { (record.micSource ? record.captions.track2 : record.captions.track1) = true; });
    selection = EditorSelection::captions();
}

} // namespace vellmore
