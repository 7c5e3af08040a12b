#include "platform/SpeechDecoderPlugin.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

class PocketSphinxDecoder final : public SpeechDecoder
{
public:
    PocketSphinxDecoder(cmd_ln_t* config, ps_decoder_t* decoder) : m_config(config), m_decoder(decoder) {}
    ~PocketSphinxDecoder() override
    {
        ps_free(m_decoder);
        cmd_ln_free_r(m_config);
    }
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    bool startUtterance() override { return ps_start_utt(m_decoder) >= 0; }
    void process(const qint16* samples, qsizetype count) override
    {
        ps_process_raw(m_decoder, samples, size_t(count), FALSE, FALSE);
    }
    bool inSpeech() const override { return ps_get_in_speech(m_decoder) != 0; }
    QString hypothesis() override
    {
        int32 score = 0;
        const char* text = ps_get_hyp(m_decoder, &score);
        return text ? QString::fromUtf8(text).simplified() : QString();
    }
    void endUtterance() override { ps_end_utt(m_decoder); }

private:
    cmd_ln_t* m_config;
    ps_decoder_t* m_decoder;
};

std::unique_ptr<SpeechDecoder> openPocketSphinxDecoder(const SpeechDecoderModel& model)
{
    err_set_logfp(nullptr);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.constData(), "-lm",
                                   model.languageModel.constData(), "-dict", model.dictionary.constData(), "-logfn",
                                   "/dev/null", static_cast<char*>(nullptr));
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        return nullptr;
    }
    return std::make_unique<PocketSphinxDecoder>(config, decoder);
}

} // namespace

extern "C" Q_DECL_EXPORT void kavoSpeechPlugin(SpeechPluginFunctions* functions)
{
    functions->openDecoder = &openPocketSphinxDecoder;
}
