// The way of a caption: from the recognisers, through correction and translation, onto the picture. Main thread.
#include "engine/StudioEngine.h"

#include "base/Text.h"
#include "captions/CaptionCorrector.h"
#include "captions/CaptionTranslator.h"
#include "captions/LiveCaptions.h"
#include "captions/SpeechModels.h"
#include "compositor/Compositor.h"
#include "engine/Dialogs.h"

namespace vellmore {
namespace {

bool isCaptioned(const AppSettings& settings, int track)
{
    return settings.captions.enabled(track) && (track == 1 || settings.micSource);
}

bool wantsCaptions(const AppSettings& settings)
{
    return isCaptioned(settings, 1) || isCaptioned(settings, 2);
}

} // namespace

void StudioEngine::createCaptions()
{
    const auto recogniser = [this](int track) {
        auto captions = std::make_shared<LiveCaptions>(formatText("piste %d", track), track == 2, scheduler);
        captions->onPending = m_lifetime.guard([this, track](const QString& text) {
            if (!text.isEmpty())
                compositor->setCaption(text, track);
            setCaptionText(text, track);
        });
        captions->onSentence = m_lifetime.guard([this, track](const QString& sentence) { captionSentence(sentence, track); });
        // Both tracks hear through the same model, and each says so.
        captions->onUnavailable = m_lifetime.guard([this](const QString& advice) {
            if (alert() != advice)
                alert = advice;
        });
        return captions;
    };
    captions1 = recogniser(1);
    captions2 = recogniser(2);
    m_translator = std::make_shared<CaptionTranslator>(scheduler);
    m_corrector = std::make_shared<CaptionCorrector>();
    m_modelDownload = std::make_shared<SpeechModelDownload>();
}

void StudioEngine::stopCaptions()
{
    m_modelDownload->cancel();
    captions1->stop();
    captions2->stop();
}

void StudioEngine::applyCaptions()
{
    const CaptionSettings captions = settings().captions;
    const bool isWanted = wantsCaptions(settings());
    const bool hasModel = isWanted && SpeechModels::installed(captions.language);
    m_translator->configure(captions.language, captions.translateTo);
    for (const auto& [track, recogniser] : {std::pair(1, captions1), std::pair(2, captions2)}) {
        if (hasModel && isCaptioned(settings(), track))
            recogniser->start(captions.language, captions.vocabularyList());
        else
            recogniser->stop();
    }

    if (!isWanted || hasModel || m_modelDownload->name() != SpeechModels::offered(captions.language)) {
        m_modelDownload->cancel();
        speechModelProgress = std::nullopt;
    }
    if (hasModel) {
        m_translator->warmUp();
        if (captions.correct)
            m_corrector->warmUp(captions.language);
    } else if (isWanted && !m_modelDownload->name()) {
        offerSpeechModel();
    }
}

void StudioEngine::applyCaptionMutes()
{
    captions1->setMuted(audioMuted() || logicMuted());
    captions2->setMuted(audioMuted() || micMuted());
}

void StudioEngine::setCaptionText(const QString& text, int track)
{
    (track == 1 ? captionText1 : captionText2) = text;
}

// ---- The speech model ----

void StudioEngine::offerSpeechModel()
{
    const QString language = settings().captions.language;
    const std::optional<QString> name = SpeechModels::offered(language);
    if (!name)
        return turnCaptionsOff(SpeechModels::howToInstall(language));
    if (!dialogs || std::exchange(m_isOfferingModel, true))
        return;

    captions1->log("no model for " + language + " yet: asking");
    const Dialogs::Question question{L("Télécharger la reconnaissance vocale ?"),
        L("Les sous-titres ont besoin du modèle de cette langue (environ 40 Mo), à télécharger une seule fois depuis %@. "
          "Ta voix est ensuite reconnue sur l'ordinateur, sans passer par Internet.",
            SpeechModels::address(*name).host()),
        {L("Télécharger"), L("Annuler")}};
    dialogs->ask(question, m_lifetime.onMain([this, name](int button) {
        m_isOfferingModel = false;
        const QString spoken = settings().captions.language;
        if (!wantsCaptions(settings()) || SpeechModels::installed(spoken) || SpeechModels::offered(spoken) != name)
            applyCaptions(); // the question is out of date
        else if (button == 0)
            downloadSpeechModel(*name);
        else
            turnCaptionsOff(SpeechModels::howToInstall(spoken));
    }));
}

void StudioEngine::downloadSpeechModel(const QString& name)
{
    speechModelProgress = 0.0;
    showBanner(L("Sous-titres : téléchargement de la reconnaissance vocale…"));
    m_modelDownload->start(
        name, [this](double fraction) { speechModelProgress = fraction; },
        [this](const Failure& failure) {
            speechModelProgress = std::nullopt;
            if (failure) {
                captions1->log("model download failed: " + *failure);
                return turnCaptionsOff(L("Le téléchargement a échoué : %@.", *failure) + "\n\n"
                    + SpeechModels::howToInstall(settings().captions.language));
            }
            showBanner(L("Sous-titres : la reconnaissance vocale est prête."));
            applyCaptions();
        });
}

// In one write: with one track still on, the question would come again.
void StudioEngine::turnCaptionsOff(const QString& advice)
{
    updateSettings([](AppSettings& record) { record.captions.track1 = record.captions.track2 = false; });
    alert = advice;
}

// ---- Finished sentences ----

void StudioEngine::captionSentence(const QString& sentence, int track)
{
    const CaptionSettings captions = settings().captions;
    const auto display = [this, track](const QString& text) {
        compositor->setCaption(text, track, captionHold(text));
        setCaptionText(text, track);
    };
    const auto translate = [this, display, both = captions.translateBoth](const QString& text) {
        m_translator->translate(text, [=](const std::optional<QString>& translation) {
            if (!translation || translation->isEmpty())
                display(text);
            else
                display(both ? text + '\n' + *translation : *translation);
        });
    };
    if (captions.correct)
        m_corrector->correct(sentence, captions.language, captions.vocabularyList(), translate);
    else
        translate(sentence);
}

std::optional<QString> StudioEngine::translationProblem() const
{
    return m_translator->problem();
}

} // namespace vellmore
