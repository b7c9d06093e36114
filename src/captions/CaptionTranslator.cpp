#include "captions/CaptionTranslator.h"

#include "base/Text.h"
#include "platform/language/Translation.h"

namespace vellmore {
namespace {

constexpr double longestWait = 4;

} // namespace

bool CaptionTranslator::isSupported()
{
    return TranslationSession::isSupported();
}

CaptionTranslator::CaptionTranslator(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

CaptionTranslator::~CaptionTranslator()
{
    closeSession();
}

void CaptionTranslator::configure(const QString& from, const QString& to)
{
    const std::optional<Languages> wanted =
        to.isEmpty() || !isSupported() ? std::nullopt : std::optional(Languages{from.left(2), to});
    if (wanted == languages() && m_session)
        return;
    closeSession();
    languages = wanted;
    if (wanted)
        openSession();
    else
        problem = std::nullopt;
}

void CaptionTranslator::warmUp()
{
    if (m_session && !m_isWarm)
        translate(".", [](const std::optional<QString>&) {});
}

void CaptionTranslator::translate(const QString& sentence, Completion done)
{
    if (!m_session)
        return done(std::nullopt);
    const auto entry = m_pending.insert(m_pending.end(), {sentence, std::move(done)});
    entry->timeOut = m_scheduler.after(longestWait, [this, entry] {
        const Completion giveUp = std::move(entry->done);
        m_pending.erase(entry);
        giveUp(std::nullopt);
    });
    m_isWarm = true;
    translateNext();
}

void CaptionTranslator::openSession()
{
    const auto [from, to] = *languages();
    const std::optional<TranslationRoute> route = TranslationRoute::find(from, to);
    if (from == to) {
        problem = L("C'est déjà la langue parlée : il n'y a rien à traduire.");
    } else if (!route) {
        problem = L("Cette traduction n'existe pas sur l'ordinateur : les phrases restent dans la langue parlée.");
    } else if (!route->isInstalled()) {
        problem = L("Cette traduction n'est pas installée (%@) : les phrases restent dans la langue parlée.",
            route->missingPackages.join(", "));
    } else {
        problem = std::nullopt;
        m_session = std::make_shared<TranslationSession>(*route);
    }
}

void CaptionTranslator::closeSession()
{
    std::exchange(m_sessionEnd, {}).request_stop();
    m_isWarm = false;
    if (m_session)
        m_queue.post([session = std::move(m_session)] {});
}

void CaptionTranslator::translateNext()
{
    if (m_isBusy || m_pending.empty() || !m_session)
        return;
    m_isBusy = true;
    const Entry entry = std::move(m_pending.front());
    m_pending.pop_front();
    const auto deliver = m_lifetime.onMain([this, done = entry.done](const std::optional<QString>& translation) {
        m_isBusy = false;
        done(translation);
        translateNext();
    });
    m_queue.post([deliver, text = entry.text, session = m_session, stop = m_sessionEnd.get_token()] {
        deliver(session->translate(text, stop));
    });
}

} // namespace vellmore
