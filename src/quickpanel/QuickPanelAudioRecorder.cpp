#include "quickpanel/QuickPanelAudioRecorder.h"

namespace {

// This build has no audio capture module: starting always reports that it cannot record.
class QuickPanelNoAudioRecorder final : public QuickPanelAudioRecorder
{
public:
    std::optional<QString> start() override { return QStringLiteral("Could not start recording"); }
    std::optional<QUrl> stop() override { return std::nullopt; }
    void cancel() override {}
    bool isRecording() const override { return false; }
};

} // namespace

std::unique_ptr<QuickPanelAudioRecorder> QuickPanelAudioRecorder::makeDefault()
{
    return std::make_unique<QuickPanelNoAudioRecorder>();
}
