// The user's files that the settings name: the stinger video of the transition, colour tables and scene packs. Main thread;
// whatever reads or copies a file runs on the file queue, so that a slow disk never holds the window during a live.
#include "engine/StudioEngine.h"

#include "audio/AudioCapture.h"
#include "base/AppPaths.h"
#include "base/Text.h"
#include "capture/CameraCapture.h"
#include "compositor/Compositor.h"
#include "compositor/CubeLUT.h"
#include "compositor/StingerPlayer.h"
#include "engine/Dialogs.h"
#include "platform/desktop/Workspace.h"
#include "platform/media/MediaFile.h"
#include "scenes/MediaFiles.h"
#include "scenes/PackSettings.h"
#include "scenes/ScenePack.h"

#include <QFileInfo>

namespace vellmore {
namespace {

const QString packExtension = "vellmore";

// Copies the files that really are tables into the LUT folder.
std::vector<LUTEntry> copyLUTs(const QStringList& paths)
{
    std::vector<LUTEntry> entries;
    for (const QString& path : paths) {
        const QString file = MediaFiles::freshName("cube");
        if (CubeLUT::read(path) && !MediaFiles::copy(path, safeFile(AppPaths::luts(), file)))
            entries.push_back({file, QFileInfo(path).completeBaseName()});
    }
    return entries;
}

void setTable(CameraLook& look, const std::optional<LUTEntry>& entry)
{
    look.lutFile = entry ? std::optional(entry->file) : std::nullopt;
    look.lutName = entry ? std::optional(entry->name) : std::nullopt;
}

ScenePack::Devices connectedDevices()
{
    ScenePack::Devices devices{
        .isSoundAppSource = AudioCapture::isSoundAppSource, .anyCaptureCard = CameraCapture::anyCaptureCard};
    for (const auto& input : AudioCapture::inputDevices())
        devices.soundInputs << input.id;
    for (const CameraInfo& camera : CameraCapture::cameras())
        devices.cameras << camera.id;
    return devices;
}

} // namespace

void StudioEngine::applyTransition()
{
    const TransitionStyle style = settings().transition;
    const bool stingerChosen = isStinger(style);
    const double duration = settings().transitionDuration;
    const double cut = settings().stingerCut;
    stinger->load(stingerChosen ? settings().stingerFile : std::nullopt, m_lifetime.guard([=, this](double length) {
        stingerDuration = length;
        if (length > 0)
            compositor->setTransition(TransitionStyle::stinger, length, std::min(length, cut));
        else
            compositor->setTransition(stingerChosen ? TransitionStyle::fade : style, duration);
    }));
}

void StudioEngine::chooseStinger()
{
    const auto adopt = m_lifetime.onMain([this](const QString& file, const Failure& failure, double length) {
        if (failure) {
            alert = L("Impossible d'utiliser cette vidéo : %@", *failure);
            return;
        }
        updateSettings([&](AppSettings& record) {
            record.stingerFile = file;
            record.transition = TransitionStyle::stinger;
            if (length > 0)
                record.stingerCut = std::round(length / 2 * 10) / 10;
        });
    });
    const auto copy = [adopt](const QString& path) {
        const QString file = MediaFiles::freshName(QFileInfo(path).suffix());
        const Failure failure = MediaFiles::copy(path, safeFile(StingerPlayer::folder(), file));
        adopt(file, failure, probeMedia(path).value_or(MediaInfo()).duration);
    };
    dialogs->openFiles(
        {L("Une courte vidéo (1 à 3 s). Avec transparence (ProRes 4444 / HEVC alpha), on voit les scènes à travers."),
            OverlayItem::videoExtensions() + QStringList{"webm", "mkv"}},
        m_lifetime.guard([=, this](const QStringList& paths) { m_fileQueue.post([=] { copy(paths.first()); }); }));
}

std::optional<LUTEntry> StudioEngine::faceLUT() const
{
    const std::optional<QString>& file = settings().look(faceCameraSlot()).lutFile;
    for (const std::vector<LUTEntry>* entries : {&LUTEntry::builtins(), &settings().luts}) {
        if (const auto found = std::ranges::find_if(*entries, [&](const LUTEntry& entry) { return entry.file == file; });
            found != entries->end())
            return *found;
    }
    return std::nullopt;
}

double StudioEngine::faceLUTStrength() const
{
    return settings().look(faceCameraSlot()).lutStrength;
}

void StudioEngine::setFaceLUTStrength(double strength)
{
    updateSettings([&](AppSettings& record) { record.look(faceCameraSlot()).lutStrength = strength; });
}

void StudioEngine::applyLUT(const std::optional<LUTEntry>& entry, std::optional<int> slot)
{
    updateSettings([&](AppSettings& record) { setTable(record.look(slot.value_or(faceCameraSlot())), entry); });
}

void StudioEngine::importLUT(int slot)
{
    const auto adopt = m_lifetime.onMain([this, slot](const std::vector<LUTEntry>& entries) {
        if (entries.empty()) {
            alert = L("Impossible de lire ce fichier LUT.");
            return;
        }
        updateSettings([&](AppSettings& record) {
            record.luts.insert(record.luts.end(), entries.begin(), entries.end());
            setTable(record.look(slot), entries.front());
        });
    });
    dialogs->openFiles({.message = L("Choisis un ou plusieurs fichiers LUT (.cube)"), .extensions = {"cube"}, .multiple = true},
        m_lifetime.guard([=, this](const QStringList& paths) { m_fileQueue.post([=] { adopt(copyLUTs(paths)); }); }));
}

void StudioEngine::removeLUT(LUTEntry entry)
{
    updateSettings([&](AppSettings& record) {
        for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
            if (record.look(slot).lutFile == entry.file)
                setTable(record.look(slot), std::nullopt);
        }
        std::erase_if(record.luts, [&](const LUTEntry& listed) { return listed.file == entry.file; });
    });
    QFile::remove(safeFile(AppPaths::luts(), entry.file));
}

void StudioEngine::exportScenePack()
{
    dialogs->saveFile({.message = L("Tes scènes, onglets, images et réglages visuels. Tes clés, tes comptes, tes adresses de "
                                    "serveur et de pages d'alertes ne sont pas dedans."),
                          .extensions = {packExtension},
                          .suggestedName = L("Vellmore Live - mes scènes.vellmore")},
        m_lifetime.guard([this](const QString& path) { writeScenePack(path); }));
}

void StudioEngine::writeScenePack(const QString& path)
{
    const auto report = m_lifetime.onMain([this, path](const Failure& failure) {
        if (failure)
            alert = L("Export impossible : %@", *failure);
        else
            desktop::revealFile(path);
    });
    m_fileQueue.post([report, path, record = settings()] { report(ScenePack::write(record, path)); });
}

bool StudioEngine::mayImportScenes()
{
    const bool busy = isLive() || isRecording();
    if (busy)
        alert = L("Arrête le live et l'enregistrement avant d'importer des scènes.");
    return !busy;
}

void StudioEngine::importScenePack()
{
    if (!mayImportScenes())
        return;
    const auto confirm = [this](const QStringList& paths) {
        const QString path = paths.first();
        dialogs->ask({L("Remplacer tes scènes par celles de « %@ » ?", QFileInfo(path).completeBaseName()),
                         L("Tes caméras, tes entrées son, tes destinations et tes comptes restent les tiens. Une copie de tes "
                           "réglages actuels est gardée (et Réglages → Sauvegardes automatiques permet de revenir en arrière)."),
                         {L("Importer"), L("Annuler")}},
            m_lifetime.guard([this, path](int button) {
                if (button == 0)
                    readScenePack(path);
            }));
    };
    dialogs->openFiles(
        {L("Choisis un fichier .vellmore (exporté depuis Vellmore Live)."), {packExtension, "zip"}}, m_lifetime.guard(confirm));
}

void StudioEngine::readScenePack(const QString& path)
{
    const auto install = m_lifetime.onMain([this](const ScenePack::Unpacked& pack) {
        // A hot key may have started a live since the user was asked.
        if (!mayImportScenes())
            return;
        if (!pack.failure && !pack.settings)
            alert = L("Ce fichier n'est pas un pack de scènes Vellmore Live.");
        else if (const Failure failure = pack.failure ? pack.failure : ScenePack::install(pack, settings()))
            alert = L("Import impossible : %@", *failure);
        else
            replaceSettings(ScenePack::adopt(*pack.settings, settings(), connectedDevices()));
    });
    m_fileQueue.post([install, path] { install(ScenePack::unpack(path)); });
}

} // namespace vellmore
