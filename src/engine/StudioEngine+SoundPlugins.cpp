// The plug-in chains of the two tracks, their presets, and which plug-in windows are open. Main thread.
#include "engine/StudioEngine.h"

#include "audio/AudioMixer.h"
#include "audio/VoiceEffects.h"
#include "base/Text.h"
#include "platform/plugins/Plugin.h"

namespace vellmore {
namespace {

constexpr double openAfterAdding = 0.8;

void takeState(PluginRef& ref, const std::shared_ptr<Plugin>& unit)
{
    if (const QByteArray state = unit ? unit->state() : QByteArray(); !state.isEmpty())
        ref.state = state;
}

} // namespace

std::vector<PluginRef> StudioEngine::plugins(int track) const
{
    return track == 1 ? settings().track1Plugins : settings().track2Plugins;
}

void StudioEngine::setPlugins(std::vector<PluginRef> chain, int track)
{
    updateSettings([&](AppSettings& record) { (track == 1 ? record.track1Plugins : record.track2Plugins) = chain; });
}

void StudioEngine::loadPlugins(int track)
{
    pluginHost->load(track, plugins(track), m_lifetime.guard(std::bind_front(&StudioEngine::chainLoaded, this, track)));
}

void StudioEngine::chainLoaded(int track, const PluginHost::Chain& chain, const QStringList& failed)
{
    // A switch may have been flipped, or a window asked for, while the chain was loading.
    for (const PluginRef& ref : plugins(track)) {
        if (const std::shared_ptr<Plugin> unit = pluginHost->unit(ref.id, track))
            unit->setBypassed(ref.bypassed.value_or(false));
        if (const auto waiting = m_pluginsToOpen.find(ref.id); waiting != m_pluginsToOpen.end() && !waiting->second.isActive()) {
            openPlugin(ref, track);
            m_pluginsToOpen.erase(ref.id);
        }
    }
    mixer->effects(track).setPlugins(chain);
    openPlugins.update([this](std::vector<OpenPlugin>& windows) {
        std::erase_if(windows, [this](const OpenPlugin& open) { return pluginHost->unit(open.id, open.track) != open.unit; });
    });
    if (!failed.isEmpty())
        alert =
            L("Plugin(s) impossible(s) à charger : %@. Il faut un plugin qui accepte la stéréo en 48 kHz.", failed.join(", "));
}

void StudioEngine::addPlugin(const PluginHost::Available& unit, int track)
{
    std::vector<PluginRef> chain = plugins(track);
    const PluginRef ref = chain.emplace_back(unit.ref());
    m_pluginsToOpen[ref.id] = scheduler.after(openAfterAdding, [=, this] { openPlugin(ref, track); });
    setPlugins(std::move(chain), track);
}

void StudioEngine::setPluginOn(PluginRef ref, int track, bool on)
{
    std::vector<PluginRef> chain = plugins(track);
    const auto found = std::ranges::find(chain, ref.id, &PluginRef::id);
    if (found == chain.end())
        return;
    found->bypassed = on ? std::nullopt : std::optional(true);
    setPlugins(std::move(chain), track);
    if (const std::shared_ptr<Plugin> unit = pluginHost->unit(ref.id, track))
        unit->setBypassed(!on);
}

void StudioEngine::movePlugin(PluginRef ref, int track, int offset)
{
    std::vector<PluginRef> chain = plugins(track);
    const auto found = std::ranges::find(chain, ref.id, &PluginRef::id);
    if (found == chain.end())
        return;
    const auto target = chain.begin() + std::clamp<std::ptrdiff_t>(found - chain.begin() + offset, 0, std::ssize(chain) - 1);
    if (target == found)
        return;
    std::iter_swap(found, target);
    setPlugins(std::move(chain), track);
}

void StudioEngine::removePlugin(PluginRef ref, int track)
{
    std::vector<PluginRef> chain = plugins(track);
    std::erase_if(chain, [&](const PluginRef& other) { return other.id == ref.id; });
    setPlugins(std::move(chain), track);
}

std::optional<QString> StudioEngine::activeRecipe(int track) const
{
    for (const PluginRef& ref : plugins(track)) {
        if (ref.recipe)
            return ref.recipe;
    }
    return std::nullopt;
}

void StudioEngine::addRecipe(const PluginRecipe& recipe, int track)
{
    std::vector<PluginRef> chain = plugins(track);
    std::erase_if(chain, [](const PluginRef& ref) { return ref.recipe.has_value(); });
    if (activeRecipe(track) != recipe.id)
        std::ranges::move(recipe.refs(), std::back_inserter(chain));
    setPlugins(std::move(chain), track);
}

void StudioEngine::applyPluginPreset(const PluginPreset& preset, int track)
{
    std::vector<PluginRef> chain = preset.plugins;
    for (PluginRef& ref : chain)
        ref.id = Uuid::create();
    setPlugins(std::move(chain), track);
}

void StudioEngine::savePluginPreset(const QString& name, int track)
{
    PluginPreset preset{.name = trimSpacesAndNewlines(name), .plugins = plugins(track)};
    if (preset.name.isEmpty() || preset.plugins.empty())
        return;
    for (PluginRef& ref : preset.plugins) {
        takeState(ref, pluginHost->unit(ref.id, track));
        ref.recipe.reset();
    }
    updateSettings([&](AppSettings& record) {
        std::erase_if(record.pluginPresets, [&](const PluginPreset& other) { return other.name == preset.name; });
        record.pluginPresets.push_back(preset);
    });
    showBanner(L("Preset « %@ » enregistré.", preset.name));
}

void StudioEngine::deletePluginPreset(Uuid id)
{
    updateSettings([id](AppSettings& record) {
        std::erase_if(record.pluginPresets, [id](const PluginPreset& preset) { return preset.id == id; });
    });
}

const std::optional<std::vector<PluginHost::Available>>& StudioEngine::installedPlugins() const
{
    return pluginHost->installedUnits();
}

void StudioEngine::refreshInstalledPlugins()
{
    pluginHost->refreshInstalled();
}

void StudioEngine::openPlugin(PluginRef ref, int track)
{
    const std::shared_ptr<Plugin> unit = pluginHost->unit(ref.id, track);
    if (!unit)
        return;
    m_pluginsToOpen.erase(ref.id);
    openPlugins.update([&](std::vector<OpenPlugin>& windows) {
        if (const auto open = std::ranges::find(windows, ref.id, &OpenPlugin::id); open != windows.end())
            ++open->requests;
        else
            windows.push_back({ref.id, track, PluginHost::displayName(ref.name, ref.manufacturer), unit});
    });
}

void StudioEngine::closePlugin(Uuid id)
{
    std::vector<OpenPlugin> windows = openPlugins();
    const auto open = std::ranges::find(windows, id, &OpenPlugin::id);
    if (open == windows.end())
        return;
    storePluginState(id, open->track);
    windows.erase(open);
    openPlugins = std::move(windows);
}

void StudioEngine::storePluginState(Uuid id, int track)
{
    std::vector<PluginRef> chain = plugins(track);
    if (const auto found = std::ranges::find(chain, id, &PluginRef::id); found != chain.end())
        takeState(*found, pluginHost->unit(id, track));
    setPlugins(std::move(chain), track);
}

} // namespace vellmore
