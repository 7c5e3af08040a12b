#include "design/WindowFrameAutosaveModifier.h"

#include "app/BootWindowController.h"
#include "platform/UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointF>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <optional>

WindowFrameAutosaveModifier::WindowFrameAutosaveModifier(const QString& key, QWidget* view, UserDefaults& defaults,
    const SystemInputs& inputs)
    : QObject(view)
    , m_key(key)
    , m_defaults(defaults)
    , m_view(view)
    , m_hiddenForBoot(inputs.hiddenForBoot ? inputs.hiddenForBoot : std::function<bool()>(&isMainWindowHiddenForBoot))
{
    setScreens(inputs.visibleFrames, inputs.mainVisibleFrame);
    m_defaults.remove(QString::fromLatin1(legacyAutosaveKey));
    discardStaleFrame();
    // Content already in its window attaches at once, so the restored frame is in place before
    // the window is first shown; otherwise wait for it a few turns.
    if (view && (view->parentWidget() || view->windowHandle()))
        attach(0);
    else
        scheduleAttach(0);
}

WindowFrameAutosaveModifier::~WindowFrameAutosaveModifier()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowFrameAutosaveModifier::setScreens(std::function<QList<QRect>()> visibleFrames,
    std::function<std::optional<QRect>()> mainVisibleFrame)
{
    m_visibleFrames = visibleFrames ? std::move(visibleFrames) : &WindowFrameAutosaveModifier::availableScreenFrames;
    m_mainVisibleFrame = mainVisibleFrame ? std::move(mainVisibleFrame) : &WindowFrameAutosaveModifier::primaryAvailableFrame;
}

QList<QRect> WindowFrameAutosaveModifier::availableScreenFrames()
{
    QList<QRect> frames;
    for (QScreen* screen : QGuiApplication::screens())
        frames << screen->availableGeometry();
    return frames;
}

std::optional<QRect> WindowFrameAutosaveModifier::primaryAvailableFrame()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

QString WindowFrameAutosaveModifier::frameString(const QRect& frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

namespace {

// Reads "{{x, y}, {width, height}}" with spaces anywhere between the marks. Read by hand: the one
// pattern a start would otherwise compile brings the whole expression engine into memory.
class FrameTextReader
{
public:
    explicit FrameTextReader(QStringView text)
        : m_text(text)
    {
    }

    bool mark(QChar expected)
    {
        skipSpaces();
        if (m_at >= m_text.size() || m_text[m_at] != expected)
            return false;
        ++m_at;
        return true;
    }

    // An optional minus and digits or dots, as the stored form has always been written.
    std::optional<double> number()
    {
        skipSpaces();
        const qsizetype start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == QLatin1Char('-'))
            ++m_at;
        const qsizetype digits = m_at;
        while (m_at < m_text.size() && (m_text[m_at].isDigit() || m_text[m_at] == QLatin1Char('.')))
            ++m_at;
        if (m_at == digits)
            return std::nullopt;
        bool ok = false;
        const double value = m_text.sliced(start, m_at - start).toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::abs(value) > 1e6)
            return std::nullopt;
        return value;
    }

    bool atEnd()
    {
        skipSpaces();
        return m_at == m_text.size();
    }

private:
    void skipSpaces()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

std::optional<QPointF> numberPair(FrameTextReader& reader)
{
    if (!reader.mark(QLatin1Char('{')))
        return std::nullopt;
    const std::optional<double> first = reader.number();
    if (!first || !reader.mark(QLatin1Char(',')))
        return std::nullopt;
    const std::optional<double> second = reader.number();
    if (!second || !reader.mark(QLatin1Char('}')))
        return std::nullopt;
    return QPointF(*first, *second);
}

} // namespace

QRect WindowFrameAutosaveModifier::frameFromString(const QString& text)
{
    FrameTextReader reader(text);
    if (!reader.mark(QLatin1Char('{')))
        return QRect();
    const std::optional<QPointF> origin = numberPair(reader);
    if (!origin || !reader.mark(QLatin1Char(',')))
        return QRect();
    const std::optional<QPointF> size = numberPair(reader);
    if (!size || !reader.mark(QLatin1Char('}')) || !reader.atEnd())
        return QRect();
    return QRect(int(std::lround(origin->x())), int(std::lround(origin->y())), int(std::lround(size->x())),
        int(std::lround(size->y())));
}

bool WindowFrameAutosaveModifier::passesSizeRule(const QRect& frame)
{
    return frame.width() >= 600 && frame.height() >= 400;
}

bool WindowFrameAutosaveModifier::isStaleSize(const QRect& frame)
{
    // The boot panel's 440 by 480 size, give or take, saved by a window that was still the panel.
    return std::abs(frame.width() - 440) < 40 && std::abs(frame.height() - 480) < 40;
}

QRect WindowFrameAutosaveModifier::clampToScreens(const QRect& frame, const QList<QRect>& visibleFrames,
    const std::optional<QRect>& mainVisibleFrame)
{
    for (const QRect& visible : visibleFrames) {
        if (visible.intersects(frame))
            return frame;
    }
    if (!mainVisibleFrame)
        return frame;
    const QRect& main = *mainVisibleFrame;
    const QPoint centre(main.x() + main.width() / 2, main.y() + main.height() / 2);
    return QRect(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2, frame.width(), frame.height());
}

void WindowFrameAutosaveModifier::discardStaleFrame()
{
    if (!m_defaults.contains(m_key))
        return;
    if (isStaleSize(frameFromString(m_defaults.stringValue(m_key))))
        m_defaults.remove(m_key);
}

void WindowFrameAutosaveModifier::scheduleAttach(int attempt)
{
    QPointer<QWidget> view = m_view;
    QTimer::singleShot(0, this, [this, view, attempt] {
        if (view)
            attach(attempt);
    });
}

void WindowFrameAutosaveModifier::attach(int attempt)
{
    ++m_attachRuns;
    emit attachAttempted(attempt);
    QWidget* view = m_view.data();
    if (!view)
        return;
    // A content widget is in its window once it has a parent; a window given itself counts too.
    const bool inWindow = view->parentWidget() || view->windowHandle();
    if (!inWindow) {
        if (attempt < maxAttachAttempts)
            scheduleAttach(attempt + 1);
        return;
    }
    if (m_window)
        return;
    QWidget* window = view->window();
    m_window = window;
    if (const std::optional<QRect> saved = loadSavedFrame())
        window->setGeometry(clampToScreens(*saved, m_visibleFrames(), m_mainVisibleFrame()));
    installObservers(window);
    emit attached();
}

void WindowFrameAutosaveModifier::installObservers(QWidget* window)
{
    window->installEventFilter(this);
}

std::optional<QRect> WindowFrameAutosaveModifier::loadSavedFrame() const
{
    if (!m_defaults.contains(m_key))
        return std::nullopt;
    const QRect frame = frameFromString(m_defaults.stringValue(m_key));
    if (!passesSizeRule(frame))
        return std::nullopt;
    return frame;
}

void WindowFrameAutosaveModifier::saveFrame()
{
    if (!m_window)
        return;
    const QRect frame = m_window->geometry();
    if (!passesSizeRule(frame) || m_hiddenForBoot())
        return;
    const QString text = frameString(frame);
    if (m_defaults.stringValue(m_key) != text)
        m_defaults.setValue(m_key, text);
}

bool WindowFrameAutosaveModifier::eventFilter(QObject* watched, QEvent* event)
{
    // Only a window on the screen is where the user put it: moves before it is mapped are its
    // placement, and an unmapped one is being given back by the window manager.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        && m_window->testAttribute(Qt::WA_Mapped))
        saveFrame();
    return QObject::eventFilter(watched, event);
}
