#include "support/ThemedRender.h"

#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"

RowAppearance::RowAppearance()
    : m_look(KavoAppearance(*static_cast<int*>(QTest::qData("appearance", qMetaTypeId<int>()))))
    , m_loader(std::make_unique<ThemePackLoader>())
    , m_effective(std::make_unique<EffectiveAppearance>(false))
{
    m_effective->setSystemAppearance(m_look);
    m_controller = std::make_unique<ThemeController>(*m_loader, nullptr, m_effective.get());
}

RowAppearance::~RowAppearance() = default;
