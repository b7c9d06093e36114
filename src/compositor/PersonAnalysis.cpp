#include "compositor/PersonAnalysis.h"

#include <algorithm>

namespace vellmore {
namespace {

/// In pixels of the camera.
constexpr double outlineSoftness = 2.5;
/// Seconds between two searches for a face: faces move slowly, and the framing glides anyway.
constexpr double faceInterval = 0.16;

} // namespace

Frame PersonSegmenter::mask(int slot, const Frame& frame)
{
    const std::lock_guard guard(m_lock);
    Slot& state = m_slots[slot];
    if (!state.busy && state.lastSerial != frame->serial()) {
        state.busy = true;
        state.lastSerial = frame->serial();
        m_queue.post([this, slot, frame] { segment(slot, *frame); });
    }
    return state.mask;
}

void PersonSegmenter::reset(int slot)
{
    const std::lock_guard guard(m_lock);
    m_slots[slot].mask.reset();
    m_slots[slot].lastSerial = 0;
}

void PersonSegmenter::segment(int slot, const VideoFrame& frame)
{
    if (!m_model)
        m_model.emplace();
    const Frame mask = m_model->mask(frame, outlineSoftness, m_histories[slot]);

    const std::lock_guard guard(m_lock);
    if (mask)
        m_slots[slot].mask = mask;
    m_slots[slot].busy = false;
}

std::optional<QRectF> FaceLocator::face(int slot, const Frame& frame)
{
    const std::lock_guard guard(m_lock);
    Slot& state = m_slots[slot];
    if (!state.busy && hostSeconds() - state.lastRun > faceInterval) {
        state.busy = true;
        state.lastRun = hostSeconds();
        m_queue.post([this, slot, frame] { detect(slot, *frame); });
    }
    return state.box;
}

void FaceLocator::detect(int slot, const VideoFrame& frame)
{
    if (!m_model)
        m_model.emplace();
    const std::vector<QRectF> faces = m_model->faces(frame);

    const std::lock_guard guard(m_lock);
    m_slots[slot].box = faces.empty() ? std::nullopt : std::optional(*std::ranges::max_element(faces, {}, &QRectF::width));
    m_slots[slot].busy = false;
}

} // namespace vellmore
