#include "platform/language/Translation.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vellmore {
namespace {

constexpr double translationPatience = 8;

struct Pair {
    const char* first;
    const char* second;
    const char* forwardMode;
    const char* backwardMode;
    const char* package;
};
constexpr Pair pairs[] = {
    {"fr", "es", "fr-es", "es-fr", "apertium-fr-es"},
    {"fr", "ca", "fra-cat", "cat-fra", "apertium-fra-cat"},
    {"en", "ca", "eng-cat", "cat-eng", "apertium-eng-cat"},
    {"en", "es", "eng-spa", "spa-eng", "apertium-eng-spa"},
    {"es", "it", "spa-ita", "ita-spa", "apertium-spa-ita"},
    {"es", "pt", "es-pt", "pt-es", "apertium-es-pt"},
};

// Joins the modes given as arguments into one pipeline that flushes at each null byte and does not mark unknown words.
const QString pipelineProgram = QStringLiteral(R"sh(
pipeline=
for mode; do pipeline="${pipeline:+$pipeline | }$(apertium-wblank-mode -z "$mode")" || exit; done
set -- -n ''
eval "$pipeline"
)sh");
// A blank after the last word, without which the stages would wait to see whether more belongs to it.
const QString closingBlank = QStringLiteral("[\n]");

bool addStep(TranslationRoute& route, const QString& from, const QString& to)
{
    for (const Pair& pair : pairs) {
        const bool isForward = from == pair.first && to == pair.second;
        if (!isForward && !(from == pair.second && to == pair.first))
            continue;
        route.modeFiles << qEnvironmentVariable("APERTIUM_DATADIR", "/usr/share/apertium") + "/modes/"
                + (isForward ? pair.forwardMode : pair.backwardMode) + ".mode";
        if (!QFile::exists(route.modeFiles.last()))
            route.missingPackages << pair.package;
        return true;
    }
    return false;
}

// One unescaped mark of the stream format, and the pipeline waits for ever for its counterpart.
QString escaped(QString text)
{
    static const QRegularExpression control("\\p{Cc}");
    static const QRegularExpression reserved(R"(([\\\[\]^$/@<>{}]))");
    return text.replace(control, " ").replace(reserved, R"(\\1)");
}

QString unescaped(QString text)
{
    static const QRegularExpression escape(R"(\\(.))");
    return text.remove(closingBlank).replace(escape, R"(\1)").simplified();
}

} // namespace

std::optional<TranslationRoute> TranslationRoute::find(const QString& from, const QString& to)
{
    if (from == to)
        return std::nullopt;
    std::optional<TranslationRoute> best;
    for (const QString between : {"", "ca", "es"}) {
        TranslationRoute route;
        const bool exists =
            between.isEmpty() ? addStep(route, from, to) : addStep(route, from, between) && addStep(route, between, to);
        if (exists && (!best || (route.isInstalled() && !best->isInstalled())))
            best = route;
    }
    return best;
}

bool TranslationSession::isSupported()
{
    return !QStandardPaths::findExecutable("apertium-wblank-mode").isEmpty();
}

TranslationSession::TranslationSession(const TranslationRoute& route)
    : m_pipeline(QStringList{"/bin/sh", "-c", pipelineProgram, "apertium"} + route.modeFiles, '\0', translationPatience)
{
}

std::optional<QString> TranslationSession::translate(const QString& sentence, const std::stop_token& stop)
{
    const std::optional<QByteArray> reply = m_pipeline.ask(QString(escaped(sentence) + closingBlank).toUtf8(), stop);
    return reply ? std::optional(unescaped(QString::fromUtf8(*reply))) : std::nullopt;
}

} // namespace vellmore
