#include "captions/LiveCaptions.h"

#include "base/Log.h"
#include "base/Text.h"
#include "captions/SpeechModels.h"
#include "platform/language/Speech.h"

#include <QSet>

#include <cmath>

namespace vellmore {
namespace {

constexpr double tickInterval = 0.15;
constexpr double shortLivedTask = 2;
constexpr double retryDelay = 3;
constexpr double soundLogInterval = 5;
// The number by which the log has always said that recognition is authorised.
constexpr int authorizedStatus = 3;

constexpr std::size_t framesPerStep = AudioBlock::sampleRate / 10;
constexpr int mostWaitingFrames = 5 * AudioBlock::sampleRate;
// Over music the decoder may never hear a silence, and its memory grows with the utterance.
constexpr std::size_t longestUtterance = 50 * AudioBlock::sampleRate;

// The user's words, for a model that can be given a word list. Such a list is all that the decoder can then hear, so
// the user's words alone would make it deaf to everything else, and the usual "[unk]" beside them would only turn the
// rest of the speech into unknown words, which captions leave out. The list therefore holds every word of the model as
// well, the user's words and phrases counting once more: everything that the model knows is still heard, and the
// user's words are preferred. The price is the model's own language model, which the list replaces, so that there is no
// list unless one of the user's words is known to the model: an unknown word can be in no list, and is left to the
// correction.
QStringList phrases(const SpeechModel* model, const QStringList& vocabulary)
{
    if (!model || !model->takesWordList() || vocabulary.isEmpty())
        return {};
    const QSet<QString> known(model->words().begin(), model->words().end());
    QStringList list = model->words();
    for (const QString& phrase : vocabulary) {
        QStringList words = phrase.toLower().split(u' ', Qt::SkipEmptyParts);
        words.removeIf([&](const QString& word) { return !known.contains(word); });
        if (!words.isEmpty())
            list << words.join(u' ');
    }
    return list.size() > model->words().size() ? list : QStringList();
}

} // namespace

// One run of the decoder. It works on the queue, but for `admit`.
class LiveCaptions::Task {
public:
    std::function<void(QString transcription, bool isFinal)> onResult;
    std::function<void(QString reason)> onUnavailable;
    std::function<void()> onOpened;
    std::function<void()> onError;

    explicit Task(const LiveCaptions& owner)
        : m_owner(owner)
    {
    }

    // Looking for the model and loading it read the disk, which is why they happen here.
    void open(const QString& language, const QStringList& vocabulary)
    {
        const std::optional<QString> folder = SpeechModels::installed(language);
        m_owner.logStart(language, folder);
        if (!folder)
            return onUnavailable(SpeechModels::howToInstall(language));
        const std::shared_ptr<SpeechModel> model = SpeechModel::load(*folder);
        const QStringList list = phrases(model.get(), vocabulary);
        m_decoder = SpeechDecoder::open(model, AudioBlock::sampleRate, list);
        if (!m_decoder)
            return onUnavailable(SpeechModels::whyUnusable(*folder));
        if (!vocabulary.isEmpty() && !model->takesWordList())
            m_owner.log("vocabulary: this model takes no word list");
        else if (!vocabulary.isEmpty())
            m_owner.log(formatText("vocabulary: %d of %d phrases known to the model",
                int(list.isEmpty() ? 0 : list.size() - model->words().size()), int(vocabulary.size())));
        onOpened();
    }

    // False when too much sound is waiting already.
    bool admit(const AudioBlock& block)
    {
        if (m_waitingFrames >= mostWaitingFrames) {
            ++m_dropped;
            return false;
        }
        m_waitingFrames += block.frames();
        return true;
    }

    void feed(const AudioBlock& block)
    {
        m_waitingFrames -= block.frames();
        if (!m_decoder)
            return;
        const std::span<const float> stereo = block.samples();
        for (std::size_t index = 0; index < stereo.size(); index += AudioBlock::channels)
            m_mono.push_back((stereo[index] + stereo[index + 1]) / AudioBlock::channels);
        ++m_appended;
        logSound();
        if (m_mono.size() >= framesPerStep)
            decode();
        if (m_utteranceFrames > longestUtterance)
            finishUtterance();
    }

    void finishUtterance()
    {
        if (m_decoder && !m_mono.empty())
            decode();
        if (m_decoder)
            report(m_decoder->finish());
    }

private:
    void decode()
    {
        const std::optional<SpeechDecoder::Transcript> transcript = m_decoder->decode(m_mono);
        m_utteranceFrames += m_mono.size();
        m_mono.clear();
        if (transcript)
            return report(*transcript);
        m_decoder.reset();
        m_owner.log("task error: the decoder failed");
        onError();
    }

    // The decoder repeats itself during a silence, which must count as a pause.
    void report(const SpeechDecoder::Transcript& transcript)
    {
        if (transcript.text != m_reported || (transcript.isFinal && !m_reported.isEmpty()))
            onResult(transcript.text, transcript.isFinal);
        m_reported = transcript.isFinal ? QString() : transcript.text;
        if (transcript.isFinal)
            m_utteranceFrames = 0;
    }

    void logSound()
    {
        if (m_lastAppendLog && hostSeconds() - *m_lastAppendLog <= soundLogInterval)
            return;
        m_lastAppendLog = hostSeconds();
        float peak = 0;
        for (const float sample : m_mono)
            peak = std::max(peak, std::abs(sample));
        m_owner.log(formatText("audio ok: %d buffers, %d Hz, peak %.3f", m_appended, AudioBlock::sampleRate, peak));
        if (const int dropped = m_dropped.exchange(0))
            m_owner.log(formatText("decoder too slow: %d buffers dropped", dropped));
    }

    const LiveCaptions& m_owner;
    std::optional<SpeechDecoder> m_decoder;
    std::vector<float> m_mono;
    std::size_t m_utteranceFrames = 0;
    QString m_reported;
    qint64 m_appended = 0;
    std::optional<double> m_lastAppendLog;
    std::atomic<int> m_waitingFrames = 0;
    std::atomic<int> m_dropped = 0;
};

LiveCaptions::LiveCaptions(QString name, bool hearsMicrophone, Scheduler& scheduler)
    : m_name(std::move(name))
    , m_hearsMicrophone(hearsMicrophone)
    , m_scheduler(scheduler)
{
}

LiveCaptions::~LiveCaptions()
{
    m_queue.discardPending();
}

void LiveCaptions::start(const QString& language, const QStringList& vocabulary)
{
    const bool isNewVocabulary = std::exchange(m_vocabulary, vocabulary) != vocabulary;
    if (m_requestedLanguage == language) {
        if (isNewVocabulary) {
            m_retry.cancel();
            stopTask();
            startTask();
        }
        return;
    }
    halt();
    m_requestedLanguage = language;
    m_hasToldUnavailable = false;
    m_ticker = m_scheduler.every(tickInterval, [this] {
        if (const std::optional<QString> sentence = m_cutter.commitIfSettled(m_scheduler.now()))
            emitSentence(*sentence);
    });
    startTask();
}

void LiveCaptions::stop()
{
    halt();
    if (onPending)
        onPending({});
}

void LiveCaptions::setMuted(bool muted)
{
    // What was said just before must not wait for the track to be heard again.
    const bool wasMuted = m_isMuted.exchange(muted);
    if (const std::shared_ptr<Task> task = currentTask(); task && muted && !wasMuted)
        m_queue.post([task] { task->finishUtterance(); });
}

void LiveCaptions::append(const Sound& sound)
{
    if (const std::shared_ptr<Task> task = currentTask(); task && !m_isMuted && task->admit(*sound))
        m_queue.post([task, sound] { task->feed(*sound); });
}

void LiveCaptions::log(const QString& message) const
{
    appendLog("captions-debug.log", '[' + m_name + "] " + message);
}

void LiveCaptions::halt()
{
    m_ticker.cancel();
    m_retry.cancel();
    m_requestedLanguage.reset();
    stopTask();
}

// Every start line has the same fields, which support reads. Recognition here needs no permission, and always runs on
// this computer.
void LiveCaptions::logStart(const QString& language, const std::optional<QString>& modelFolder) const
{
    const bool hasRecognizer = modelFolder.has_value();
    const bool isAvailable = hasRecognizer && SpeechModel::isSupported() && SpeechModel::isModelFolder(*modelFolder);
    const auto flag = [](bool value) { return QString(value ? "true" : "false"); };
    log(QString("start %1 → %2 mic=%3 auth=%4 recognizer=%5 available=%6 onDevice=%7")
            .arg(language, modelFolder.value_or("-").section(u'/', -1), flag(m_hearsMicrophone))
            .arg(authorizedStatus)
            .arg(flag(hasRecognizer), flag(isAvailable), flag(hasRecognizer)));
}

void LiveCaptions::startTask()
{
    const auto task = std::make_shared<Task>(*this);
    task->onResult = m_generation.onMain([this](const QString& transcription, bool isFinal) { show(transcription, isFinal); });
    task->onUnavailable = m_generation.onMain([this](const QString& reason) { recognizerUnavailable(reason); });
    task->onOpened = m_generation.onMain([this] { m_hasToldUnavailable = false; });
    task->onError = m_generation.onMain([this, startedAt = m_scheduler.now()] { taskFailed(startedAt); });
    m_queue.post([task, language = *m_requestedLanguage, vocabulary = m_vocabulary] { task->open(language, vocabulary); });
    const std::lock_guard guard(m_lock);
    m_task = task;
}

void LiveCaptions::stopTask()
{
    m_generation.renew();
    if (const std::optional<QString> sentence = m_cutter.finish())
        m_lifetime.post([this, sentence] { emitSentence(*sentence); });

    std::unique_lock guard(m_lock);
    std::shared_ptr<Task> task = std::move(m_task);
    guard.unlock();
    if (task) {
        m_queue.discardPending();
        m_queue.post([task = std::move(task)] {}); // unloading a model takes a while
    }
}

std::shared_ptr<LiveCaptions::Task> LiveCaptions::currentTask() const
{
    const std::lock_guard guard(m_lock);
    return m_task;
}

void LiveCaptions::taskFailed(double startedAt)
{
    stopTask();
    if (m_scheduler.now() - startedAt < shortLivedTask)
        retryLater();
    else
        startTask();
}

void LiveCaptions::retryLater()
{
    m_retry = m_scheduler.after(retryDelay, [this] { startTask(); });
}

// A model may be put in place, or mended, at any time: recognition keeps trying, and says so only once.
void LiveCaptions::recognizerUnavailable(const QString& reason)
{
    log("recognizer unavailable (running=true exists=false)");
    stopTask();
    retryLater();
    if (!std::exchange(m_hasToldUnavailable, true) && onUnavailable)
        onUnavailable(reason);
}

void LiveCaptions::show(const QString& transcription, bool isFinal)
{
    const bool hadPending = !m_cutter.pending().isEmpty();
    std::optional<QString> sentence = m_cutter.show(transcription, m_scheduler.now());
    if (isFinal) {
        if (std::optional<QString> rest = m_cutter.finish())
            sentence = std::move(rest);
    }
    if (sentence)
        emitSentence(*sentence);
    else if (onPending && (hadPending || !isFinal)) // the end of an utterance already delivered must not clear it
        onPending(m_cutter.pending());
}

void LiveCaptions::emitSentence(const QString& sentence)
{
    log("phrase: " + sentence);
    if (onPending)
        onPending({});
    if (onSentence)
        onSentence(sentence);
}

} // namespace vellmore
