#include "engine/ProgramOutput.h"

#include "capture/CameraCapture.h"
#include "capture/MediaSources.h"
#include "capture/ScreenCaptures.h"
#include "compositor/Compositor.h"
#include "live/StreamSession.h"
#include "platform/gfx/Rasteriser.h"
#include "recording/Recorder.h"
#include "recording/ReplayBuffer.h"
#include "recording/VirtualCamera.h"

namespace vellmore {
namespace {

using State = StudioEngine::Shared::State;

bool isRecorded(CanvasFormat format, const State& state)
{
    return std::ranges::count(state.recordFormats, format) > 0;
}

bool isNeeded(CanvasFormat format, const State& state)
{
    return format == state.previewFormat || format == state.replayFormat || format == state.replayOtherFormat
        || format == state.virtualCamera || isRecorded(format, state)
        || std::ranges::count(state.sessions, format, &StreamSession::format) > 0;
}

// A picture's pixels at each scale that is asked for, computed once however many outputs share it.
class Renditions {
public:
    Renditions(gfx::Picture picture, CanvasFormat format, HostTime pts)
        : m_picture(std::move(picture))
        , m_format(format)
        , m_pts(pts)
    {
    }

    Frame at(double scale = 1)
    {
        constexpr double aboveCanvas = 1.001;
        if (scale <= aboveCanvas)
            scale = 1;
        Frame& frame = m_frames[scale];
        if (!frame)
            frame = Compositor::makeSampleBuffer(m_picture, m_format, m_pts, scale);
        return frame || scale == 1 ? frame : at(1);
    }

private:
    gfx::Picture m_picture;
    CanvasFormat m_format;
    HostTime m_pts;
    std::map<double, Frame> m_frames;
};

} // namespace

Frame ProgramOutput::renderFrame() const
{
    const State state = m_engine.shared->snapshot();
    const FrameInputs inputs = latestInputs(state.cameraHidden);
    const HostTime pts = hostTime();
    Frame program;
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        if (!isNeeded(format, state))
            continue;
        const Frame main = renderFormat(format, state, inputs, pts);
        if (format == state.previewFormat)
            program = main;
    }
    Frame prepared;
    if (state.previewScene) {
        const gfx::Picture picture = m_engine.compositor->render(*state.previewScene, state.previewFormat, inputs);
        prepared = Compositor::makeSampleBuffer(picture, state.previewFormat, pts);
    }

    // The windows come last, so that no output waits while their pictures are made.
    if (program) {
        show(m_engine.programLayer, program);
        if (!state.previewScene)
            show(m_engine.previewLayer, program);
        if (state.fullscreen)
            show(m_engine.fullscreenLayer, program);
    }
    if (!state.fullscreen)
        m_fittings->erase(&m_engine.fullscreenLayer);
    if (prepared)
        show(m_engine.previewLayer, prepared);
    return inputs.camera;
}

FrameInputs ProgramOutput::latestInputs(bool cameraHidden) const
{
    return {.camera = m_engine.camera->latestFrame(),
        .camera2 = m_engine.camera2->latestFrame(),
        .camera3 = m_engine.camera3->latestFrame(),
        .screen = [this](const ScreenSource& source) { return m_engine.screens->frame(source); },
        .cameraHidden = cameraHidden,
        .videoFrame = [this](const QString& file) { return m_engine.videos->frame(file); },
        .browserImage = [this](const Uuid& id) { return m_engine.browsers->image(id); }};
}

Frame ProgramOutput::renderFormat(CanvasFormat format, const State& state, const FrameInputs& inputs, HostTime pts) const
{
    const gfx::Picture plain = m_engine.compositor->renderProgram(format, inputs);
    const gfx::Picture captioned = m_engine.compositor->addCaptions(plain, format);
    Renditions program(captioned, format, pts);
    const Frame main = program.at();
    if (!main)
        return nullptr;

    for (const auto& session : state.sessions) {
        if (session->format() == format)
            session->push(program.at(session->pictureScale()));
    }
    if (isRecorded(format, state)) {
        m_engine.recorder->append(program.at(state.recordScale), format, false);
        if (state.recordClean) {
            const bool hasCaption = captioned.layers().size() != plain.layers().size();
            const Frame clean = hasCaption ? Renditions(plain, format, pts).at(state.recordScale) : program.at(state.recordScale);
            if (clean)
                m_engine.recorder->append(clean, format, true);
        }
    }
    if (format == state.replayFormat)
        m_engine.replay->append(main);
    if (format == state.replayOtherFormat)
        m_engine.replayOther->append(main);
    if (format == state.virtualCamera) {
        // The outside camera takes landscape frames only.
        const bool isPillarboxed = format == CanvasFormat::vertical && m_engine.virtualCamera->usesOBS();
        m_engine.virtualCamera->send(isPillarboxed ? VirtualCamera::pillarbox(main) : main);
    }
    return main;
}

void ProgramOutput::show(DisplayLayer& layer, const Frame& frame) const
{
    // A view that is hidden costs nothing, and a picture drawn again is not made again: it keeps its serial. Nor is one
    // made for a main thread that has not yet taken the one before, which it would only drop.
    const QSize size = layer.viewSize();
    Fitting& last = (*m_fittings)[&layer];
    if (size.isEmpty())
        last = {};
    else if (layer.isWaiting())
        return;
    else if (!last.fitted || last.serial != frame->serial() || last.fitted->size() != size)
        last = {frame->serial(), gfx::fitted(frame, size)};
    layer.enqueue(frame, last.fitted);
}

} // namespace vellmore
