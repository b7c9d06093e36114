// The plug-ins of the two tracks: which there are, the ready-made chains, and the loaded instances. Main thread.
#pragma once

#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"
#include "model/AudioSettings.h"

#include <QStringList>

namespace vellmore {

class Plugin;
namespace lv2 {
class FolderWatch;
}

// A ready-made chain of built-in units. Show `name` and `detail` through L().
struct PluginRecipe {
    struct Step {
        QString unit;
        std::map<QString, float> params;
    };

    QString id;
    QString name;
    QString symbol;
    QString detail;
    std::vector<Step> steps;

    static const std::vector<PluginRecipe>& all();
    // New plug-ins, each marked with this recipe.
    std::vector<PluginRef> refs() const;
};

class PluginHost {
public:
    using Chain = std::vector<std::shared_ptr<Plugin>>;

    // One effect that can be added to a chain.
    struct Available {
        struct Description {
            std::uint32_t type = 0;
            std::uint32_t subType = 0;
            std::uint32_t manufacturerCode = 0;
            std::optional<QString> uri;

            bool operator==(const Description&) const = default;
        };

        QString id;
        QString name;
        QString manufacturer;
        Description description;

        // A new chain entry for it.
        PluginRef ref() const;
        bool operator==(const Available&) const = default;
    };

    // The manufacturer of the units that come with the application; their group is listed first.
    static inline const QString builtInManufacturer = QStringLiteral("Vellmore");

    PluginHost();
    ~PluginHost();

    // The built-in units, sorted by name.
    static std::vector<Available> builtIn();
    // The built-in units and the installed LV2 effects, sorted by name. Reads every bundle: never on the main thread.
    static std::vector<Available> installed();
    // What `installed()` found last; nothing until it has been read once. Read away from the main thread, after
    // `watchInstalled()`, whenever a plug-in folder changes, and at each `refreshInstalled()`.
    Published<std::optional<std::vector<Available>>> installedUnits;
    void watchInstalled();
    // A request during a reading makes one more reading after it.
    void refreshInstalled();
    // The French name of a built-in unit; any other name as it is.
    static QString displayName(const QString& name, const QString& manufacturer);
    // A chain from another system may credit the built-in units to that system's maker.
    static QString displayManufacturer(const QString& manufacturer);
    // With its saved settings. Null when it cannot be loaded. Any thread.
    static std::shared_ptr<Plugin> instantiate(const PluginRef& ref);

    // Loads, away from the main thread, those of `refs` that the track does not have yet; the others go on as they are.
    // `done` gets the chain and the names of those that failed, unless a later load of the track has overtaken this one.
    void load(int track, const std::vector<PluginRef>& refs, std::function<void(const Chain&, const QStringList& failed)> done);
    // Null unless it is loaded.
    std::shared_ptr<Plugin> unit(const Uuid& id, int track) const;

private:
    using Units = std::map<Uuid, std::shared_ptr<Plugin>>;
    struct Track {
        Units units;
        Lifetime loading;
    };

    void installedRead(std::vector<Available> units);

    Track m_tracks[2];
    std::unique_ptr<lv2::FolderWatch> m_folderWatch;
    bool m_isReading = false;
    bool m_readsAgain = false;
    Lifetime m_lifetime;
    SerialQueue m_queue{"korvi.plugins"};
    // Apart from the loads, which find the last reading and do not wait for the next.
    SerialQueue m_readings{"korvi.lv2-list"};
};

} // namespace vellmore
