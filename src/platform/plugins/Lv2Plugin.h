// One loaded LV2 effect. A mono plug-in runs twice, once for each side.
#pragma once

#include "platform/plugins/Lv2World.h"
#include "platform/plugins/Plugin.h"

namespace vellmore::lv2 {

/// A plug-in's ports by role, as port numbers.
struct PortLayout {
    std::vector<uint32_t> audioInputs;
    std::vector<uint32_t> sideInputs; ///< Side chains and control voltages: fed silence.
    std::vector<uint32_t> audioOutputs;
    std::vector<uint32_t> sideOutputs; ///< Thrown away.
    std::vector<uint32_t> controlInputs;
    std::vector<uint32_t> controlOutputs;
    std::vector<uint32_t> eventInputs;
    std::vector<uint32_t> eventOutputs;
    bool hasUnknownPort = false;

    static PortLayout of(World& world, const LilvPlugin* plugin);
    bool fitsStereoTrack() const;
};

/// The features that every plug-in and every interface gets.
std::vector<const LV2_Feature*> hostFeatures();

class Lv2Plugin final : public Plugin {
public:
    /// With the world's lock held. Check `isLoaded()` afterwards.
    Lv2Plugin(std::shared_ptr<World> world, const LilvPlugin* plugin, PortLayout layout);
    ~Lv2Plugin() override;

    bool isLoaded() const { return !m_instances.empty(); }

    void process(float* left, float* right, int frames) override;
    QByteArray state() override;
    void restore(const QByteArray& state) override;
    std::unique_ptr<PluginEditor> openEditor(quintptr parent, std::function<void(QSize)> onResize) override;

private:
    class Instance;
    class Editor;
    LilvInstance* firstInstance() const;

    std::shared_ptr<World> m_world;
    const LilvPlugin* m_plugin;
    PortLayout m_layout;
    std::vector<std::unique_ptr<Instance>> m_instances;

    std::vector<std::atomic<float>> m_readings; ///< Of the control outputs, for the editor's meters.
    std::atomic<bool> m_hasEditor = false;
    MessageQueue m_fromEditor;
    MessageQueue m_toEditor;
};

} // namespace vellmore::lv2
