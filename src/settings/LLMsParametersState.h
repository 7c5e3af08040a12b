#pragma once

#include <QMap>
#include <QString>

#include <functional>

// The Models pane's generation parameters, the sampling the local server resolved and the
// research limits.
struct LLMsParametersState
{
    // Steps, rounds half away from zero and bounds `proposed`; writes `state` only when it
    // differs; calls `commit` with the result every time. Returns the result.
    static double commitSteppedSliderValue(double proposed, double step, double lower, double upper, double& state,
                                           const std::function<void(double)>& commit);
    static QString compactCount(qint64 n);

    double contextLength = 32768;
    double temperature = 0.7;
    bool automaticSampling = true;
    double topP = 0.95;
    double topK = 20;
    double presencePenalty = 0;
    QString resolvedSamplingText;
    QString resolvedSamplingSource;
    QMap<QString, double> resolvedSamplingValues;
    double maxTokens = 8192;
    double researchMaxSearchRounds = 8;
    double researchMaxReadURLs = 8;
    double researchMinScratchAppends = 2;
    double researchMinScratchFileSize = 2000;
    bool researchStrictCycle = false;
    bool researchLLMFollowups = false;
    bool researchReportQualityGate = true;
};
