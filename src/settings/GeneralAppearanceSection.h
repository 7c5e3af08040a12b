#pragma once

#include <QGroupBox>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

class DeclaredPreferences;
class PreferencesViewModel;
class QComboBox;
class QLabel;
class QPushButton;
class SegmentedPicker;
class ThemeController;
struct ThemePackSummary;

// The General pane's "Appearance" section: window layout (a user default the main window
// follows), the light/dark/system theme and the theme pack of each appearance.
class GeneralAppearanceSection : public QGroupBox
{
    Q_OBJECT
public:
    GeneralAppearanceSection(PreferencesViewModel* viewModel, ThemeController* themeController, QWidget* parent = nullptr);

    // The pack picker's options: each pack (" (user)" after a user pack's name), then the held
    // id followed by " (missing)" when no pack has it.
    static QList<QPair<QString, QString>> packOptions(const QList<ThemePackSummary>& packs, const QString& selected);

    // Shows the stored theme and packs (no save) and hands them to the theme controller; the
    // controls that write the backend work only once the store has loaded.
    void load();

    SegmentedPicker* themePicker() const { return m_theme; }
    QPushButton* resetButton() const { return m_reset; }

private:
    void fillPackPicker(QComboBox* picker, const QString& selected);
    void refreshPackPickers();
    void refreshPackError();
    void pickPack(bool light, const QString& id);
    void resetPacks();
    void refreshEnabled();

    QPointer<ThemeController> m_themeController;
    QString m_themeValue;
    QString m_lightPackID;
    QString m_darkPackID;
    QString m_layoutValue;
    DeclaredPreferences* m_preferences = nullptr;
    SegmentedPicker* m_layout = nullptr;
    SegmentedPicker* m_theme = nullptr;
    QComboBox* m_lightPack = nullptr;
    QComboBox* m_darkPack = nullptr;
    QWidget* m_packErrorRow = nullptr;
    QLabel* m_packError = nullptr;
    QPushButton* m_reset = nullptr;
};
