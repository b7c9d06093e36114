#include "audio/AudioPlugins.h"

#include "audio/BuiltInUnits.h"
#include "base/Text.h"
#include "platform/plugins/Lv2.h"
#include "platform/plugins/Lv2Folders.h"

namespace vellmore {
namespace {

// Saved chains identify a plug-in by three numbers. Ours come from hashes that never change.
constexpr std::uint32_t effectType = 0x61756678;

std::uint32_t codeOf(const QString& text)
{
    std::uint32_t hash = 2166136261;
    for (const char byte : text.toUtf8())
        hash = (hash ^ std::uint8_t(byte)) * 16777619;
    return hash;
}

PluginHost::Available available(const QString& name, const QString& manufacturer, const std::optional<QString>& uri = {})
{
    const PluginHost::Available::Description codes{effectType, codeOf(uri.value_or(name)), codeOf(manufacturer), uri};
    return {formatText("%d-%d-%d", codes.type, codes.subType, codes.manufacturerCode), name, manufacturer, codes};
}

bool isBuiltIn(const QString& manufacturer)
{
    return manufacturer == PluginHost::builtInManufacturer || manufacturer == "Apple";
}

const BuiltInUnit* builtInUnit(const QString& name, const QString& manufacturer)
{
    const auto found = std::ranges::find(builtInUnits(), name, &BuiltInUnit::name);
    return isBuiltIn(manufacturer) && found != builtInUnits().end() ? &*found : nullptr;
}

} // namespace

const std::vector<PluginRecipe>& PluginRecipe::all()
{
    static const std::vector<PluginRecipe> recipes = {
        {"radio", "Voix radio", "mic.fill", "Voix pleine et posée : graves propres, présence, compresseur, limiteur",
            {{"AUHipass", {{"frequency", 80}}}, {"AUParametricEQ", {{"frequency", 160}, {"q", 0.9f}, {"gain", 2.5f}}},
                {"AUParametricEQ", {{"frequency", 3500}, {"q", 0.9f}, {"gain", 3.5f}}},
                {"AUDynamicsProcessor", {{"threshold", -24}, {"ratio", 3}, {"makeup", 6}}}, {"AUPeakLimiter", {}}}},
        {"claire", "Voix claire", "waveform", "Enlève les basses inutiles, ajoute de la clarté",
            {{"AUHipass", {{"frequency", 110}}}, {"AUParametricEQ", {{"frequency", 4500}, {"q", 0.8f}, {"gain", 4}}}}},
        {"studio", "Réverbe studio", "music.mic", "Une petite pièce : la voix respire sans s'éloigner",
            {{"AUReverb2", {{"decay", 0.6f}, {"damping", 55}, {"mix", 15}}}}},
        {"salle", "Réverbe salle", "building.columns", "Une grande salle, pour chanter",
            {{"AUReverb2", {{"decay", 2.4f}, {"damping", 35}, {"mix", 28}}}}},
        {"isoler", "Isoler la voix", "person.wave.2", "Garde la voix, enlève le bruit autour (IA d'Apple)",
            {{"AUSoundIsolation", {{"amount", 100}}}}},
    };
    return recipes;
}

std::vector<PluginRef> PluginRecipe::refs() const
{
    std::vector<PluginRef> chain;
    for (const Step& step : steps) {
        PluginRef& ref = chain.emplace_back(available(step.unit, PluginHost::builtInManufacturer).ref());
        ref.params = step.params;
        ref.recipe = id;
    }
    return chain;
}

PluginRef PluginHost::Available::ref() const
{
    return {.name = name,
        .manufacturer = manufacturer,
        .type = description.type,
        .subType = description.subType,
        .manufacturerCode = description.manufacturerCode,
        .uri = description.uri};
}

PluginHost::PluginHost() = default;
PluginHost::~PluginHost() = default;

std::vector<PluginHost::Available> PluginHost::builtIn()
{
    std::vector<Available> units;
    for (const BuiltInUnit& unit : builtInUnits())
        units.push_back(available(unit.name, builtInManufacturer));
    std::ranges::stable_sort(units, {}, &Available::name);
    return units;
}

std::vector<PluginHost::Available> PluginHost::installed()
{
    std::vector<Available> units = builtIn();
    for (const lv2::Description& effect : lv2::installedEffects())
        units.push_back(available(effect.name, effect.author, effect.uri));
    std::ranges::stable_sort(units, {}, &Available::name);
    return units;
}

void PluginHost::watchInstalled()
{
    m_folderWatch = std::make_unique<lv2::FolderWatch>([this] { refreshInstalled(); });
    refreshInstalled();
}

void PluginHost::refreshInstalled()
{
    if (std::exchange(m_isReading, true)) {
        m_readsAgain = true;
        return;
    }
    m_readings.post([read = m_lifetime.onMain(std::bind_front(&PluginHost::installedRead, this))] { read(installed()); });
}

void PluginHost::installedRead(std::vector<Available> units)
{
    m_isReading = false;
    installedUnits = std::move(units);
    if (std::exchange(m_readsAgain, false))
        refreshInstalled();
}

QString PluginHost::displayName(const QString& name, const QString& manufacturer)
{
    const BuiltInUnit* unit = builtInUnit(name, manufacturer);
    return unit ? L(unit->label) : isBuiltIn(manufacturer) ? L(name) : name;
}

QString PluginHost::displayManufacturer(const QString& manufacturer)
{
    return isBuiltIn(manufacturer) ? builtInManufacturer : manufacturer;
}

std::shared_ptr<Plugin> PluginHost::instantiate(const PluginRef& ref)
{
    const BuiltInUnit* builtIn = builtInUnit(ref.name, ref.manufacturer);
    const std::shared_ptr<Plugin> plugin = ref.uri ? lv2::load(*ref.uri) : builtIn ? builtIn->make() : nullptr;
    if (!plugin)
        return nullptr;
    for (const auto& [address, value] : ref.params.value_or(std::map<QString, float>()))
        plugin->setValue(address, value);
    // The state comes last: it holds what the user has changed since a recipe set the parameters.
    if (ref.state)
        plugin->restore(*ref.state);
    plugin->setBypassed(ref.bypassed.value_or(false));
    return plugin;
}

void PluginHost::load(int track, const std::vector<PluginRef>& refs, std::function<void(const Chain&, const QStringList&)> done)
{
    Track& target = m_tracks[track != 1];
    target.loading.renew();
    const auto finish = target.loading.onMain([&target, refs, done = std::move(done)](const Units& units) {
        Chain chain;
        QStringList failed;
        for (const PluginRef& ref : refs) {
            const std::shared_ptr<Plugin>& unit = units.at(ref.id);
            if (!unit)
                failed << displayName(ref.name, ref.manufacturer);
            else if (std::ranges::count(chain, unit) == 0)
                chain.push_back(unit);
        }
        target.units = units;
        done(chain, failed);
    });
    m_queue.post([refs, loaded = target.units, finish] {
        Units units;
        for (const PluginRef& ref : refs) {
            const auto kept = loaded.find(ref.id);
            units[ref.id] = kept != loaded.end() && kept->second ? kept->second : instantiate(ref);
        }
        finish(units);
    });
}

std::shared_ptr<Plugin> PluginHost::unit(const Uuid& id, int track) const
{
    const Units& units = m_tracks[track != 1].units;
    const auto found = units.find(id);
    return found == units.end() ? nullptr : found->second;
}

} // namespace vellmore
