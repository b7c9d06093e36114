#include "platform/language/Speech.h"

#include "base/AppInfo.h"
#include "base/Json.h"

#include <QFile>

#include <cmath>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace vellmore {
namespace {

constexpr float sixteenBitScale = 32768;

// The library is large and holds its own copies of common ones, so it is loaded at first need and keeps its symbols to itself.
struct Vosk {
    void (*setLogLevel)(int);
    void* (*newModel)(const char* folder);
    void (*freeModel)(void*);
    void* (*newRecognizer)(void* model, float sampleRate);
    void* (*newGrammarRecognizer)(void* model, float sampleRate, const char* phrases); // a JSON array of texts
    void (*freeRecognizer)(void*);
    int (*acceptWaveform)(void*, const float*, int count); // 1 at the end of an utterance, negative on error
    const char* (*partialResult)(void*);
    const char* (*result)(void*);
    const char* (*finalResult)(void*);
};

std::optional<Vosk> loadVosk()
{
    void* library = dlopen(QFile::encodeName(resourcePath("assets/speech/libvosk.so")).constData(), RTLD_NOW | RTLD_LOCAL);
    const auto find = [library]<typename Function>(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(library, name));
        return function != nullptr;
    };
    Vosk calls{};
    const bool isWhole = library && find(calls.setLogLevel, "vosk_set_log_level") && find(calls.newModel, "vosk_model_new")
        && find(calls.freeModel, "vosk_model_free") && find(calls.newRecognizer, "vosk_recognizer_new")
        && find(calls.newGrammarRecognizer, "vosk_recognizer_new_grm") && find(calls.freeRecognizer, "vosk_recognizer_free")
        && find(calls.acceptWaveform, "vosk_recognizer_accept_waveform_f")
        && find(calls.partialResult, "vosk_recognizer_partial_result") && find(calls.result, "vosk_recognizer_result")
        && find(calls.finalResult, "vosk_recognizer_final_result");
    if (!isWhole)
        return std::nullopt;
    calls.setLogLevel(-1);
    return calls;
}

const std::optional<Vosk>& vosk()
{
    static const std::optional<Vosk> library = loadVosk();
    return library;
}

// Without the marks that models put for a word that they do not know.
QString wordsOf(const char* result, std::string_view key)
{
    const std::optional<Json> json = parseJson(result);
    QString text = json ? asString(member(*json, key)).value_or("") : QString();
    return text.remove("[unk]", Qt::CaseInsensitive).remove("<unk>", Qt::CaseInsensitive).simplified();
}

// The library reads a whole graph when there is one, and else the lexicon and the language model apart.
bool hasDynamicGraph(const QString& folder)
{
    const QString graph = QFile::exists(folder + "/am/final.mdl") ? folder + "/graph/" : folder + '/';
    return !QFile::exists(graph + "HCLG.fst") && QFile::exists(graph + "HCLr.fst");
}

// Without the markers that a lexicon holds beside its words: silence, disambiguation, sentence ends.
QStringList wordsOfLexicon(const QString& folder)
{
    QFile file((QFile::exists(folder + "/am/final.mdl") ? folder + "/graph/" : folder + '/') + "words.txt");
    QStringList words;
    if (!file.open(QIODevice::ReadOnly))
        return words;
    while (!file.atEnd()) {
        const QString word = QString::fromUtf8(file.readLine()).section(u' ', 0, 0).trimmed();
        if (!word.isEmpty() && !word.startsWith(u'#') && !word.startsWith(u'<'))
            words << word;
    }
    return words;
}

} // namespace

bool SpeechModel::isSupported()
{
    return vosk().has_value();
}

bool SpeechModel::isModelFolder(const QString& folder)
{
    return QFile::exists(folder + "/am/final.mdl") || QFile::exists(folder + "/final.mdl");
}

std::shared_ptr<SpeechModel> SpeechModel::load(const QString& folder)
{
    static std::mutex lock;
    static std::map<QString, std::weak_ptr<SpeechModel>> inUse;

    const std::lock_guard guard(lock);
    if (auto model = inUse[folder].lock())
        return model;
    void* handle = isSupported() ? vosk()->newModel(QFile::encodeName(folder).constData()) : nullptr;
    if (!handle)
        return nullptr;
    auto model = std::make_shared<SpeechModel>();
    model->m_handle = {handle, vosk()->freeModel};
    model->m_takesWordList = hasDynamicGraph(folder);
    if (model->m_takesWordList)
        model->m_words = wordsOfLexicon(folder);
    inUse[folder] = model;
    return model;
}

std::optional<SpeechDecoder> SpeechDecoder::open(std::shared_ptr<SpeechModel> model, int sampleRate, const QStringList& phrases)
{
    void* handle = nullptr;
    if (model && model->m_takesWordList && !phrases.isEmpty()) {
        const QByteArray list = dumpJson(Json(phrases));
        handle = vosk()->newGrammarRecognizer(model->m_handle.get(), float(sampleRate), list.constData());
    } else if (model) {
        handle = vosk()->newRecognizer(model->m_handle.get(), float(sampleRate));
    }
    if (!handle)
        return std::nullopt;
    SpeechDecoder decoder;
    decoder.m_model = std::move(model);
    decoder.m_handle = {handle, vosk()->freeRecognizer};
    return decoder;
}

std::optional<SpeechDecoder::Transcript> SpeechDecoder::decode(std::span<const float> samples)
{
    // The library aborts on a number that is not finite.
    std::vector<float> scaled(samples.size());
    std::ranges::transform(samples, scaled.begin(),
        [](float sample) { return std::isnan(sample) ? 0.f : std::clamp(sample, -1.f, 1.f) * sixteenBitScale; });

    const int status = vosk()->acceptWaveform(m_handle.get(), scaled.data(), int(scaled.size()));
    if (status < 0)
        return std::nullopt;
    if (status > 0)
        return Transcript{wordsOf(vosk()->result(m_handle.get()), "text"), true};
    return Transcript{wordsOf(vosk()->partialResult(m_handle.get()), "partial"), false};
}

SpeechDecoder::Transcript SpeechDecoder::finish()
{
    return {wordsOf(vosk()->finalResult(m_handle.get()), "text"), true};
}

} // namespace vellmore
