// Speech recognition on the device, by Vosk. Loading and decoding take time: keep them off the main thread and the sound's.
#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <span>

namespace vellmore {

// One language. Any number of decoders, on any threads, share it.
class SpeechModel {
public:
    // Whether the recognition library is there and fits this processor.
    static bool isSupported();
    // A quick look, which does not prove that the model loads.
    static bool isModelFolder(const QString& folder);
    // Gives the model already in use for this folder, if there is one. Null for a broken model.
    static std::shared_ptr<SpeechModel> load(const QString& folder);

    // Whether a decoder can be given a word list of its own. Only models whose language model is kept apart from the
    // lexicon (a dynamic graph) can: one whose graph was compiled whole cannot.
    bool takesWordList() const { return m_takesWordList; }
    // Every word that the model can hear; a word list can name no other. Empty for a model that takes no word list.
    const QStringList& words() const { return m_words; }

private:
    friend class SpeechDecoder;
    std::shared_ptr<void> m_handle;
    bool m_takesWordList = false;
    QStringList m_words;
};

// Follows one voice. One thread at a time.
class SpeechDecoder {
public:
    struct Transcript {
        QString text; // all of the utterance so far, in lower case and without punctuation
        bool isFinal = false; // what comes next is another utterance
    };

    // `phrases` (lower case, words split by spaces) become the only ones that it can hear, for a model that takes a word
    // list; any other model ignores them.
    static std::optional<SpeechDecoder> open(std::shared_ptr<SpeechModel> model, int sampleRate, const QStringList& phrases = {});

    // Mono, full scale at 1. Nothing after an error, and the decoder is then of no more use.
    std::optional<Transcript> decode(std::span<const float> samples);
    // Ends the utterance without waiting for a silence.
    Transcript finish();

private:
    std::shared_ptr<SpeechModel> m_model;
    std::shared_ptr<void> m_handle;
};

} // namespace vellmore
