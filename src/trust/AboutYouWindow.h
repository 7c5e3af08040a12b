#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QString>

#include <optional>

class BackendEndpoint;
class PythonBackend;
class ThemeController;
class AboutYouViewModel;
class AboutYouSectionView;
class MightBeTheSameView;
class NotAboutMeView;
class RawMarkdownEditor;
class RecentlyLearnedStrip;
class SetStraightView;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class TrustPlate;

// Set by the main window's hand-over; the About You window is built on them.
extern QPointer<PythonBackend> aboutYouBackend;
extern QPointer<ThemeController> aboutYouThemeController;

// Re-shows an open About You window, or builds one on `aboutYouBackend`; beeps without it.
void showAboutYouWindow();
// The open About You window, if any.
QWidget* openAboutYouWindow();

// The lock screen: the lock, the explanation, "Unlock" (Return presses it) or a small progress
// indicator while unlocking, and the last failure in orange.
class AboutYouLockScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AboutYouLockScreen(QWidget* parent = nullptr);
    void setState(bool isWorking, const std::optional<QString>& message);
    QPushButton* unlockButton() const { return m_unlock; }
    QLabel* messageLabel() const { return m_message; }

signals:
    void unlockRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();

    QLabel* m_symbol;
    QPushButton* m_unlock;
    QProgressBar* m_working;
    QLabel* m_message;
};

// The content of the About You window: the lock screen until the owner unlocks, "Opening…"
// while loading, then the header (Raw, Save, Lock), the scrolling body and the status banner.
// Clicks in the ready layout count as activity; closing the window locks the profile.
class AboutYouWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutYouWindow(BackendEndpoint* backend, QWidget* parent = nullptr);
    ~AboutYouWindow() override;

    AboutYouViewModel* model() const { return m_model; }
    AboutYouLockScreen* lockScreen() const { return m_lockScreen; }
    QWidget* loadingView() const { return m_loading; }
    QWidget* readyView() const { return m_ready; }
    QPushButton* rawButton() const { return m_raw; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* lockButton() const { return m_lock; }
    QWidget* banner() const;
    QLabel* bannerText() const { return m_bannerText; }
    QScrollArea* scrollArea() const { return m_scroll; }
    RecentlyLearnedStrip* recentStrip() const { return m_strip; }
    MightBeTheSameView* overlapView() const { return m_overlaps; }
    RawMarkdownEditor* rawEditor() const { return m_rawEditor; }
    SetStraightView* setStraightView() const { return m_setStraight; }
    NotAboutMeView* notAboutMeView() const { return m_notAboutMe; }
    QList<AboutYouSectionView*> sectionViews() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildReady();
    void showPhase();
    void updateBody();
    void scheduleSections();
    void rebuildSections();
    void updateBanner();
    void restyle();

    AboutYouViewModel* m_model;
    QStackedLayout* m_stack;
    AboutYouLockScreen* m_lockScreen;
    QWidget* m_loading;
    QWidget* m_ready = nullptr;
    QPushButton* m_raw = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_lock = nullptr;
    QWidget* m_divider = nullptr;
    QScrollArea* m_scroll = nullptr;
    RecentlyLearnedStrip* m_strip = nullptr;
    MightBeTheSameView* m_overlaps = nullptr;
    RawMarkdownEditor* m_rawEditor = nullptr;
    QWidget* m_sections = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    SetStraightView* m_setStraight = nullptr;
    NotAboutMeView* m_notAboutMe = nullptr;
    TrustPlate* m_banner = nullptr;
    QLabel* m_bannerSymbol = nullptr;
    QLabel* m_bannerText = nullptr;
    bool m_sectionsPending = false;
};
