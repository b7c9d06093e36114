// An LV2 plug-in's own X11 interface, hosted through suil. Main thread.
#include "base/LeakReports.h"
#include "platform/plugins/Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <algorithm>
#include <utility>

namespace vellmore::lv2 {
namespace {

constexpr uint32_t floatProtocol = 0;

using OwnedPath = std::unique_ptr<char, Releaser<lilv_free>>;

OwnedPath pathOf(const LilvNode* uri)
{
    return OwnedPath(lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr));
}

} // namespace

class Lv2Plugin::Editor final : public PluginEditor {
public:
    Editor(std::shared_ptr<Lv2Plugin> plugin, const LilvUI* ui, quintptr parent, std::function<void(QSize)> onResize)
        : m_plugin(std::move(plugin))
        , m_onResize(std::move(onResize))
        , m_dataAccess{lilv_instance_get_descriptor(m_plugin->firstInstance())->extension_data}
        , m_ownFeatures{{LV2_UI__parent, reinterpret_cast<void*>(parent)}, {LV2_UI__resize, &m_resize},
              {LV2_UI__idleInterface, nullptr}, {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(m_plugin->firstInstance())},
              {LV2_DATA_ACCESS_URI, &m_dataAccess}}
    {
        for (const LV2_Feature& feature : m_ownFeatures)
            m_features.push_back(&feature);
        m_features.push_back(nullptr);
        m_instance.reset(suil_instance_new(m_host.get(), this, LV2_UI__X11UI,
            lilv_node_as_uri(lilv_plugin_get_uri(m_plugin->m_plugin)), lilv_node_as_uri(lilv_ui_get_uri(ui)), LV2_UI__X11UI,
            pathOf(lilv_ui_get_bundle_uri(ui)).get(), pathOf(lilv_ui_get_binary_uri(ui)).get(), m_features.data()));
        if (!m_instance)
            return;
        m_idle = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(m_instance.get(), LV2_UI__idleInterface));
        m_plugin->m_hasEditor = true;
        showValues();
    }

    ~Editor() override
    {
        m_plugin->m_hasEditor = false;
        // The interface takes its libraries with it, the OpenGL ones that it may have brought in too, and with them the
        // only trace of what they still hold.
        keepLibrariesForLeakReport();
        m_instance.reset();
    }

    bool isOpen() const { return m_instance != nullptr; }

    quintptr window() const override { return reinterpret_cast<quintptr>(suil_instance_get_widget(m_instance.get())); }

    bool idle() override
    {
        static const LV2_URID eventProtocol = urid(LV2_ATOM__eventTransfer);
        showValues();
        m_plugin->m_toEditor.drain([this](uint32_t port, const void* atom, uint32_t size) {
            suil_instance_port_event(m_instance.get(), port, size, eventProtocol, atom);
        });
        return !m_idle || m_idle->idle(suil_instance_get_handle(m_instance.get())) == 0;
    }

private:
    void showValues()
    {
        const auto show = [this](uint32_t port, float value) {
            const auto [shown, isNew] = m_shown.try_emplace(port, value);
            if (isNew || std::exchange(shown->second, value) != value)
                suil_instance_port_event(m_instance.get(), port, sizeof value, floatProtocol, &value);
        };
        const PortLayout& layout = m_plugin->m_layout;
        for (size_t i = 0; i < layout.controlInputs.size(); ++i)
            show(layout.controlInputs[i], m_plugin->value(i));
        for (size_t i = 0; i < layout.controlOutputs.size(); ++i)
            show(layout.controlOutputs[i], m_plugin->m_readings[i]);
    }

    static void write(void* editor, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        auto* self = static_cast<Editor*>(editor);
        const PortLayout& layout = self->m_plugin->m_layout;
        const auto control = std::ranges::find(layout.controlInputs, port);
        if (protocol == floatProtocol && size == sizeof(float) && control != layout.controlInputs.end()) {
            const float value = self->m_shown[port] = *static_cast<const float*>(data);
            self->m_plugin->setValue(static_cast<size_t>(control - layout.controlInputs.begin()), value);
        } else if (protocol == urid(LV2_ATOM__eventTransfer) && std::ranges::count(layout.eventInputs, port) > 0) {
            self->m_plugin->m_fromEditor.push(port, data, size);
        }
    }

    static uint32_t portNumber(void* editor, const char* symbol)
    {
        Lv2Plugin& plugin = *static_cast<Editor*>(editor)->m_plugin;
        const std::scoped_lock lock(plugin.m_world->mutex);
        const OwnedNode name(lilv_new_string(plugin.m_world->handle(), symbol));
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin.m_plugin, name.get());
        return port ? lilv_port_get_index(plugin.m_plugin, port) : LV2UI_INVALID_PORT_INDEX;
    }

    static int resize(void* editor, int width, int height)
    {
        static_cast<Editor*>(editor)->m_onResize({width, height});
        return 0;
    }

    std::shared_ptr<Lv2Plugin> m_plugin;
    std::function<void(QSize)> m_onResize;
    LV2UI_Resize m_resize{this, resize};
    LV2_Extension_Data_Feature m_dataAccess;
    std::vector<LV2_Feature> m_ownFeatures;
    std::vector<const LV2_Feature*> m_features = hostFeatures();
    std::map<uint32_t, float> m_shown;
    std::unique_ptr<SuilHost, Releaser<suil_host_free>> m_host{suil_host_new(write, portNumber, nullptr, nullptr)};
    std::unique_ptr<SuilInstance, Releaser<suil_instance_free>> m_instance;
    const LV2UI_Idle_Interface* m_idle = nullptr;
};

std::unique_ptr<PluginEditor> Lv2Plugin::openEditor(quintptr parent, std::function<void(QSize)> onResize)
{
    const std::scoped_lock lock(m_world->mutex);
    const std::unique_ptr<LilvUIs, Releaser<lilv_uis_free>> interfaces(lilv_plugin_get_uis(m_plugin));
    LILV_FOREACH(uis, i, interfaces.get())
    {
        const LilvUI* ui = lilv_uis_get(interfaces.get(), i);
        if (!lilv_ui_is_a(ui, m_world->uri(LV2_UI__X11UI)))
            continue;
        auto editor = std::make_unique<Editor>(std::static_pointer_cast<Lv2Plugin>(shared_from_this()), ui, parent, onResize);
        if (editor->isOpen())
            return editor;
    }
    return nullptr;
}

} // namespace vellmore::lv2
