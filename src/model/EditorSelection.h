// The scene element that the user has selected in the edited format. It is never stored, and it may
// outlive its element: look the element up at each use. A plain value: any thread.
#pragma once

#include "base/Uuid.h"

namespace vellmore {

struct EditorSelection {
    // clang-format off
    enum class Kind {
        camera, camera2, camera3, screen, chat, captions, drawing, guest, match,
        nested, overlay, text, browser,
    };
    // clang-format on

    Kind kind = Kind::camera;
    Uuid id{}; // The item's identifier, for the four kinds that a format holds a list of.

    static EditorSelection camera() { return {Kind::camera}; }
    static EditorSelection camera2() { return {Kind::camera2}; }
    static EditorSelection camera3() { return {Kind::camera3}; }
    static EditorSelection screen() { return {Kind::screen}; }
    static EditorSelection chat() { return {Kind::chat}; }
    static EditorSelection captions() { return {Kind::captions}; }
    static EditorSelection drawing() { return {Kind::drawing}; }
    static EditorSelection guest() { return {Kind::guest}; }
    static EditorSelection match() { return {Kind::match}; }
    static EditorSelection nested(const Uuid& id) { return {Kind::nested, id}; }
    static EditorSelection overlay(const Uuid& id) { return {Kind::overlay, id}; }
    static EditorSelection text(const Uuid& id) { return {Kind::text, id}; }
    static EditorSelection browser(const Uuid& id) { return {Kind::browser, id}; }

    bool hasInspector() const
    {
        return kind != Kind::chat && kind != Kind::nested && kind != Kind::overlay && kind != Kind::browser;
    }
    auto operator<=>(const EditorSelection&) const = default;
};

} // namespace vellmore
