#pragma once

#include <QString>

#include <optional>

// What tapping a starter prompt does.
class StarterTapAction
{
public:
    enum class Kind { grantFolder, fillComposer, requireFileAttachment, sendWhenReady };

    // First obtain a folder (`defaultSubpath` names the proposed folder inside home), then fill.
    static StarterTapAction grantFolder(std::optional<QString> defaultSubpath = std::nullopt)
    {
        return StarterTapAction(Kind::grantFolder, std::move(defaultSubpath));
    }
    static StarterTapAction fillComposer() { return StarterTapAction(Kind::fillComposer, std::nullopt); }
    static StarterTapAction requireFileAttachment()
    {
        return StarterTapAction(Kind::requireFileAttachment, std::nullopt);
    }
    static StarterTapAction sendWhenReady() { return StarterTapAction(Kind::sendWhenReady, std::nullopt); }

    Kind kind() const { return m_kind; }
    // Only a grantFolder action carries one.
    const std::optional<QString>& defaultSubpath() const { return m_defaultSubpath; }

    bool operator==(const StarterTapAction&) const = default;

private:
    StarterTapAction(Kind kind, std::optional<QString> defaultSubpath)
        : m_kind(kind), m_defaultSubpath(std::move(defaultSubpath))
    {
    }

    Kind m_kind;
    std::optional<QString> m_defaultSubpath;
};
