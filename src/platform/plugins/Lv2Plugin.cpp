// Finds, loads and runs LV2 effects through lilv. Loading may happen on any thread.
#include "platform/plugins/Lv2Plugin.h"

#include "base/SerialQueue.h"
#include "platform/plugins/Lv2.h"

#include <QUrl>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vellmore::lv2 {
namespace {

constexpr int32_t eventBufferBytes = 1 << 17;
constexpr const char* stateURI = "urn:vellmore:state";

using OwnedState = std::unique_ptr<LilvState, Releaser<lilv_state_free>>;

bool hasAllFeatures(const LilvPlugin* plugin)
{
    std::vector<std::string_view> offered = {
        LV2_WORKER__schedule, LV2_STATE__loadDefaultState, LV2_CORE__isLive, LV2_CORE__inPlaceBroken, LV2_CORE__hardRTCapable};
    for (const LV2_Feature* feature : hostFeatures())
        offered.emplace_back(feature->URI);
    const OwnedNodes required(lilv_plugin_get_required_features(plugin));
    LILV_FOREACH(nodes, i, required.get())
    {
        if (std::ranges::count(offered, lilv_node_as_uri(lilv_nodes_get(required.get(), i))) == 0)
            return false;
    }
    return true;
}

QString authorOf(const LilvPlugin* plugin)
{
    const QString name = textOf(OwnedNode(lilv_plugin_get_author_name(plugin)).get());
    const QString host = QUrl(textOf(lilv_plugin_get_uri(plugin))).host();
    return !name.isEmpty() ? name : !host.isEmpty() ? host : QString("LV2");
}

QString unitOf(World& world, const LilvPlugin* plugin, const LilvPort* port)
{
    const OwnedNode unit(lilv_port_get(plugin, port, world.uri(LV2_UNITS__unit)));
    if (!unit)
        return {};
    static const std::map<QString, QString> usual = {
        {LV2_UNITS__db, "dB"}, {LV2_UNITS__hz, "Hz"}, {LV2_UNITS__ms, "ms"}, {LV2_UNITS__s, "s"}, {LV2_UNITS__pc, "%"}};
    if (const auto found = usual.find(textOf(unit.get())); found != usual.end())
        return found->second;
    return textOf(OwnedNode(lilv_world_get(world.handle(), unit.get(), world.uri(LV2_UNITS__symbol), nullptr)).get());
}

std::vector<PluginParameter> parametersOf(World& world, const LilvPlugin* plugin, const PortLayout& layout)
{
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> minima(count), maxima(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minima.data(), maxima.data(), defaults.data());

    std::vector<PluginParameter> parameters;
    for (const uint32_t index : layout.controlInputs) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const auto has = [&](const char* property) { return lilv_port_has_property(plugin, port, world.uri(property)); };
        const auto given = [](float value, float otherwise) { return std::isnan(value) ? otherwise : value; };
        const float factor = has(LV2_CORE__sampleRate) ? Plugin::sampleRate : 1;

        PluginParameter& parameter = parameters.emplace_back();
        parameter.address = textOf(lilv_port_get_symbol(plugin, port));
        parameter.name = textOf(OwnedNode(lilv_port_get_name(plugin, port)).get());
        parameter.unit = unitOf(world, plugin, port);
        parameter.initial = given(defaults[index], 0);
        // By the book only the bounds are fractions of the rate, but many plug-ins mean the default too.
        if (parameter.initial <= maxima[index])
            parameter.initial *= factor;
        parameter.minimum = given(minima[index] * factor, std::min(parameter.initial, 0.f));
        parameter.maximum = std::max(given(maxima[index] * factor, std::max(parameter.initial, 1.f)), parameter.minimum);
        if (has(LV2_CORE__toggled))
            parameter.scale = PluginParameter::Scale::toggle;
        else if (has(LV2_CORE__integer) || has(LV2_CORE__enumeration))
            parameter.scale = PluginParameter::Scale::integer;
        else if (has(LV2_PORT_PROPS__logarithmic) && parameter.minimum > 0)
            parameter.scale = PluginParameter::Scale::logarithmic;
    }
    return parameters;
}

/// The events that enter or leave one port during one block.
class EventBuffer {
public:
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(m_words.data()); }

    void prepareInput()
    {
        static const LV2_URID type = urid(LV2_ATOM__Sequence);
        *sequence() = {{sizeof(LV2_Atom_Sequence_Body), type}, {0, 0}};
    }

    void prepareOutput()
    {
        static const LV2_URID type = urid(LV2_ATOM__Chunk);
        sequence()->atom = {capacity, type};
    }

    void append(const void* atom, uint32_t size)
    {
        const uint32_t needed = lv2_atom_pad_size(sizeof(int64_t) + size);
        if (size < sizeof(LV2_Atom) || sequence()->atom.size + needed > capacity)
            return;
        LV2_Atom_Event* event = lv2_atom_sequence_end(&sequence()->body, sequence()->atom.size);
        event->time.frames = 0;
        std::memcpy(reinterpret_cast<char*>(event) + sizeof(int64_t), atom, size);
        sequence()->atom.size += needed;
    }

    void forward(uint32_t port, MessageQueue& queue)
    {
        static const LV2_URID type = urid(LV2_ATOM__Sequence);
        if (sequence()->atom.type != type)
            return;
        LV2_ATOM_SEQUENCE_FOREACH(sequence(), event)
        queue.push(port, &event->body, lv2_atom_total_size(&event->body));
    }

private:
    static constexpr uint32_t capacity = eventBufferBytes - sizeof(LV2_Atom);
    std::vector<uint64_t> m_words = std::vector<uint64_t>(eventBufferBytes / 8);
};

} // namespace

PortLayout PortLayout::of(World& world, const LilvPlugin* plugin)
{
    PortLayout layout;
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        const auto is = [&](const char* type) { return lilv_port_is_a(plugin, port, world.uri(type)); };
        const auto has = [&](const char* property) { return lilv_port_has_property(plugin, port, world.uri(property)); };
        const bool isInput = is(LV2_CORE__InputPort);
        if (is(LV2_CORE__CVPort) || (is(LV2_CORE__AudioPort) && has(LV2_CORE_PREFIX "isSideChain")))
            (isInput ? layout.sideInputs : layout.sideOutputs).push_back(index);
        else if (is(LV2_CORE__AudioPort))
            (isInput ? layout.audioInputs : layout.audioOutputs).push_back(index);
        else if (is(LV2_CORE__ControlPort))
            (isInput ? layout.controlInputs : layout.controlOutputs).push_back(index);
        else if (is(LV2_ATOM__AtomPort))
            (isInput ? layout.eventInputs : layout.eventOutputs).push_back(index);
        else if (!has(LV2_CORE__connectionOptional))
            layout.hasUnknownPort = true;
    }
    return layout;
}

bool PortLayout::fitsStereoTrack() const
{
    const auto isMonoOrStereo = [](const std::vector<uint32_t>& ports) { return ports.size() == 1 || ports.size() == 2; };
    return !hasUnknownPort && isMonoOrStereo(audioInputs) && isMonoOrStereo(audioOutputs);
}

std::vector<const LV2_Feature*> hostFeatures()
{
    static const int32_t noFrames = 0;
    static const float rate = Plugin::sampleRate;
    const auto integer = [](const char* key, const int32_t& value) {
        return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urid(key), sizeof value, urid(LV2_ATOM__Int), &value};
    };
    static LV2_Options_Option options[] = {integer(LV2_BUF_SIZE__minBlockLength, noFrames),
        integer(LV2_BUF_SIZE__maxBlockLength, Plugin::maximumFrames), integer(LV2_BUF_SIZE__sequenceSize, eventBufferBytes),
        {LV2_OPTIONS_INSTANCE, 0, urid(LV2_PARAMETERS__sampleRate), sizeof rate, urid(LV2_ATOM__Float), &rate}, {}};
    static const LV2_Feature features[] = {{LV2_URID__map, uridMap()}, {LV2_URID__unmap, uridUnmap()},
        {LV2_OPTIONS__options, options}, {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    return {&features[0], &features[1], &features[2], &features[3]};
}

/// One running copy of the plug-in, with its buffers and the thread for its slow work.
class Lv2Plugin::Instance {
public:
    using Samples = std::array<float, maximumFrames>;

    Instance(const LilvPlugin* plugin, const PortLayout& layout)
        : controls(lilv_plugin_get_num_ports(plugin))
        , m_layout(layout)
    {
        features.push_back(&m_scheduleFeature);
        features.push_back(nullptr);
        handle = lilv_plugin_instantiate(plugin, sampleRate, features.data());
        if (!handle)
            return;
        m_worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(handle, LV2_WORKER__interface));
        if (m_worker)
            m_workQueue = std::make_unique<SerialQueue>("korvi.plugin.work");
        connectPorts();
    }

    ~Instance()
    {
        m_workQueue.reset();
        if (m_isActive)
            lilv_instance_deactivate(handle);
        lilv_instance_free(handle);
    }

    void activate()
    {
        lilv_instance_activate(handle);
        m_isActive = true;
    }

    /// Waits for the slow work asked for so far.
    void finishWork()
    {
        if (m_workQueue)
            m_workQueue->sync();
    }

    void run(int frames)
    {
        for (const uint32_t port : m_layout.eventOutputs)
            events[port].prepareOutput();
        lilv_instance_run(handle, static_cast<uint32_t>(frames));
        for (const uint32_t port : m_layout.eventInputs)
            events[port].prepareInput();
        if (!m_worker)
            return;
        m_responses.drain([this](uint32_t, const void* data, uint32_t size) {
            m_worker->work_response(lilv_instance_get_handle(handle), size, data);
        });
        if (m_worker->end_run)
            m_worker->end_run(lilv_instance_get_handle(handle));
    }

    LilvInstance* handle = nullptr;
    std::vector<const LV2_Feature*> features = hostFeatures();
    std::vector<float> controls; ///< By port number.
    std::map<uint32_t, EventBuffer> events;
    Samples inputs[2] = {};
    Samples outputs[2] = {};

private:
    void connectPorts()
    {
        const auto connect = [this](const std::vector<uint32_t>& ports, const auto& bufferFor) {
            for (size_t i = 0; i < ports.size(); ++i)
                lilv_instance_connect_port(handle, ports[i], bufferFor(i, ports[i]));
        };
        connect(m_layout.audioInputs, [this](size_t i, uint32_t) { return inputs[i].data(); });
        connect(m_layout.audioOutputs, [this](size_t i, uint32_t) { return outputs[i].data(); });
        connect(m_layout.sideInputs, [this](size_t, uint32_t) { return m_silence.data(); });
        connect(m_layout.sideOutputs, [this](size_t, uint32_t) { return m_discarded.data(); });
        for (const auto* ports : {&m_layout.controlInputs, &m_layout.controlOutputs})
            connect(*ports, [this](size_t, uint32_t port) { return &controls[port]; });
        for (const auto* ports : {&m_layout.eventInputs, &m_layout.eventOutputs})
            connect(*ports, [this](size_t, uint32_t port) { return events[port].sequence(); });
        for (const uint32_t port : m_layout.eventInputs)
            events[port].prepareInput();
    }

    static LV2_Worker_Status schedule(void* instance, uint32_t size, const void* data)
    {
        auto* self = static_cast<Instance*>(instance);
        if (!self->m_workQueue || !self->m_requests.push(0, data, size))
            return LV2_WORKER_ERR_NO_SPACE;
        self->m_workQueue->post([self] {
            self->m_requests.drain([self](uint32_t, const void* request, uint32_t bytes) {
                self->m_worker->work(lilv_instance_get_handle(self->handle), respond, self, bytes, request);
            });
        });
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond(void* instance, uint32_t size, const void* data)
    {
        return static_cast<Instance*>(instance)->m_responses.push(0, data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    }

    const PortLayout& m_layout;
    Samples m_silence = {};
    Samples m_discarded = {};
    bool m_isActive = false;
    LV2_Worker_Schedule m_schedule{this, schedule};
    LV2_Feature m_scheduleFeature{LV2_WORKER__schedule, &m_schedule};
    const LV2_Worker_Interface* m_worker = nullptr;
    MessageQueue m_requests;
    MessageQueue m_responses;
    std::unique_ptr<SerialQueue> m_workQueue;
};

Lv2Plugin::Lv2Plugin(std::shared_ptr<World> world, const LilvPlugin* plugin, PortLayout layout)
    : Plugin(parametersOf(*world, plugin, layout))
    , m_world(std::move(world))
    , m_plugin(plugin)
    , m_layout(std::move(layout))
    , m_readings(m_layout.controlOutputs.size())
{
    const bool isMono = m_layout.audioInputs.size() == 1 && m_layout.audioOutputs.size() == 1;
    const OwnedState defaults(lilv_plugin_has_feature(plugin, m_world->uri(LV2_STATE__loadDefaultState))
            ? lilv_state_new_from_world(m_world->handle(), uridMap(), lilv_plugin_get_uri(plugin))
            : nullptr);
    for (int copy = 0; copy < (isMono ? 2 : 1); ++copy) {
        Instance& instance = *m_instances.emplace_back(std::make_unique<Instance>(plugin, m_layout));
        if (!instance.handle) {
            m_instances.clear();
            return;
        }
        for (size_t i = 0; i < m_layout.controlInputs.size(); ++i)
            instance.controls[m_layout.controlInputs[i]] = value(i);
        if (defaults)
            lilv_state_restore(defaults.get(), instance.handle, nullptr, nullptr, 0, instance.features.data());
        instance.finishWork();
        instance.activate();
    }
}

Lv2Plugin::~Lv2Plugin()
{
    {
        const std::scoped_lock lock(m_world->mutex);
        m_instances.clear();
    }
    // The last plug-in of an earlier scan frees it, and a plug-in may go on the main thread.
    World::release(std::move(m_world));
}

LilvInstance* Lv2Plugin::firstInstance() const
{
    return m_instances.front()->handle;
}

void Lv2Plugin::process(float* left, float* right, int frames)
{
    m_fromEditor.drain([this](uint32_t port, const void* atom, uint32_t size) {
        for (const auto& instance : m_instances)
            instance->events[port].append(atom, size);
    });

    Instance& first = *m_instances.front();
    Instance& last = *m_instances.back();
    if (&first != &last || m_layout.audioInputs.size() == 2) {
        std::copy_n(left, frames, first.inputs[0].data());
        std::copy_n(right, frames, last.inputs[m_layout.audioInputs.size() - 1].data());
    } else {
        std::transform(left, left + frames, right, first.inputs[0].data(), [](float l, float r) { return (l + r) / 2; });
    }
    for (const auto& instance : m_instances) {
        for (size_t i = 0; i < m_layout.controlInputs.size(); ++i)
            instance->controls[m_layout.controlInputs[i]] = value(i);
        instance->run(frames);
    }
    std::copy_n(first.outputs[0].data(), frames, left);
    std::copy_n(last.outputs[m_layout.audioOutputs.size() - 1].data(), frames, right);

    if (!m_hasEditor)
        return;
    for (size_t i = 0; i < m_readings.size(); ++i)
        m_readings[i] = first.controls[m_layout.controlOutputs[i]];
    for (const uint32_t port : m_layout.eventOutputs)
        first.events[port].forward(port, m_toEditor);
}

QByteArray Lv2Plugin::state()
{
    struct Reader {
        Lv2Plugin* plugin;
        float value;
    } reader{this, 0};
    const auto read = [](const char* symbol, void* data, uint32_t* size, uint32_t* type) -> const void* {
        auto* self = static_cast<Reader*>(data);
        const auto& all = self->plugin->parameters();
        const auto found = std::ranges::find(all, QString::fromUtf8(symbol), &PluginParameter::address);
        self->value = found == all.end() ? 0 : self->plugin->value(static_cast<size_t>(found - all.begin()));
        *size = sizeof(float);
        *type = urid(LV2_ATOM__Float);
        return &self->value;
    };
    const std::scoped_lock lock(m_world->mutex);
    const OwnedState state(lilv_state_new_from_instance(m_plugin, firstInstance(), uridMap(), nullptr, nullptr, nullptr, nullptr,
        read, &reader, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr));
    if (!state)
        return {};
    const std::unique_ptr<char, Releaser<lilv_free>> text(
        lilv_state_to_string(m_world->handle(), uridMap(), uridUnmap(), state.get(), stateURI, nullptr));
    return text.get();
}

void Lv2Plugin::restore(const QByteArray& text)
{
    const auto write = [](const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        if (type == urid(LV2_ATOM__Float) && size == sizeof(float))
            static_cast<Lv2Plugin*>(self)->setValue(QString::fromUtf8(symbol), *static_cast<const float*>(value));
    };
    // lilv does not survive every text that is not a state, so ours is recognised first.
    if (!text.contains(stateURI) || !text.contains("pset:Preset"))
        return;
    const std::scoped_lock lock(m_world->mutex);
    const OwnedState state(lilv_state_new_from_string(m_world->handle(), uridMap(), text.constData()));
    if (!state || !lilv_node_equals(lilv_state_get_plugin_uri(state.get()), lilv_plugin_get_uri(m_plugin)))
        return;
    for (const auto& instance : m_instances) {
        lilv_state_restore(state.get(), instance->handle, write, this, 0, instance->features.data());
        instance->finishWork();
    }
}

std::vector<Description> installedEffects()
{
    // Nobody else has this scan until it is published, so no load or plug-in waits for its lock meanwhile.
    const auto world = std::make_shared<World>();
    std::vector<Description> effects;
    {
        const std::scoped_lock lock(world->mutex);
        const LilvPlugins* plugins = lilv_world_get_all_plugins(world->handle());
        LILV_FOREACH(plugins, i, plugins)
        {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
            if (PortLayout::of(*world, plugin).fitsStereoTrack() && hasAllFeatures(plugin)) {
                effects.push_back({textOf(lilv_plugin_get_uri(plugin)), textOf(OwnedNode(lilv_plugin_get_name(plugin)).get()),
                    authorOf(plugin)});
            }
        }
    }
    World::publish(world);
    return effects;
}

std::shared_ptr<Plugin> load(const QString& uri)
{
    const std::shared_ptr<World> world = World::current();
    const std::scoped_lock lock(world->mutex);
    const OwnedNode name(lilv_new_uri(world->handle(), uri.toUtf8().constData()));
    const LilvPlugin* plugin = name ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world->handle()), name.get()) : nullptr;
    if (!plugin || !hasAllFeatures(plugin))
        return nullptr;
    PortLayout layout = PortLayout::of(*world, plugin);
    if (!layout.fitsStereoTrack())
        return nullptr;
    auto loaded = std::make_shared<Lv2Plugin>(world, plugin, std::move(layout));
    return loaded->isLoaded() ? loaded : nullptr;
}

} // namespace vellmore::lv2
